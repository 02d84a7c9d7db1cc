#pragma once
// One running language server: the child process with its standard streams, the JSON-RPC
// connection over them, and one operation per request or notification the workbench uses.
// Thread contract: every operation may be called from any thread at once (the connection
// orders the frames). OnDiagnostics runs on the connection's reader thread and OnExit on
// the process waiter; both must only hand work on. Close blocks for up to 3 s + 2 s.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lsp/protocol.h"
#include "lsp/rpc.h"

namespace kestrava::lsp {

struct Options {
  std::string Root;  // the workspace folder: the process runs there, the handshake's root
  LogFn Logf;        // every log line of this server; none drops them
  std::function<void(const std::string& uri, int64_t version, const std::vector<Diagnostic>&)> OnDiagnostics;
  std::function<void()> OnExit;  // once, when the process has ended
  std::string Command;           // empty: "gopls"
  std::vector<std::string> Args;
  // "NAME=value" entries over the workbench's own environment (the last one given for a name
  // wins); empty: the environment unchanged.
  std::vector<std::string> Env;
  ConfigFn Configuration;  // none: the connection's fixed answer
  std::map<std::string, std::string> InitOptions;  // name -> raw JSON
  std::string Name;                                // log label; empty: the command's base name
  ApplyEditFn OnApplyEdit;                         // none: the connection's refusal
};

inline constexpr std::string_view serverNotFoundKind = "ServerNotFound";
// "找不到语言服务器可执行文件：" and the command, of kind ServerNotFound.
Error ServerNotFound(std::string_view command);

class Client {
 public:
  // Starts the server and performs the handshake (within 90 s inside ctx).
  static Result<std::unique_ptr<Client>> Start(const Context& ctx, Options opts);
  // Closes the client when that has not happened yet.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string& Root() const { return root_; }

  Result<std::vector<CompletionItem>> Completion(const Context& ctx, std::string_view uri, Position p);
  Result<std::optional<lsp::Hover>> Hover(const Context& ctx, std::string_view uri, Position p);
  Result<std::vector<Location>> Definition(const Context& ctx, std::string_view uri, Position p);
  Result<std::vector<Location>> References(const Context& ctx, std::string_view uri, Position p,
                                           bool includeDeclaration);
  Result<WorkspaceEdit> Rename(const Context& ctx, std::string_view uri, Position p, std::string_view newName);
  Result<std::vector<CodeAction>> CodeActionsOnly(const Context& ctx, std::string_view uri, Position start,
                                                  Position end, const std::vector<Diagnostic>& diagnostics,
                                                  const std::vector<std::string>& only);
  Result<std::vector<TextEdit>> OrganizeImports(const Context& ctx, std::string_view uri);
  Result<std::vector<TextEdit>> Format(const Context& ctx, std::string_view uri, int64_t tabSize, bool insertSpaces);
  Result<std::vector<InlayHint>> InlayHints(const Context& ctx, std::string_view uri, Position start, Position end);
  Result<std::vector<lsp::DocumentSymbol>> DocumentSymbol(const Context& ctx, std::string_view uri);
  Result<std::vector<SymbolInformation>> WorkspaceSymbols(const Context& ctx, std::string_view query);
  // arguments: a raw JSON array, empty for none.
  Result<void> ExecuteCommand(const Context& ctx, std::string_view command, std::string_view arguments);
  // "codeAction/resolve" of an action given as the raw JSON the server sent it in.
  Result<CodeAction> ResolveCodeAction(const Context& ctx, std::string_view action);

  Result<void> DidOpen(const TextDocumentItem& doc);
  // The same for a text held as a rope; its JSON is made on the connection's writer thread,
  // so a large document costs the caller no copy and no encoding.
  Result<void> DidOpen(std::string uri, std::string languageID, int64_t version, rope::Text text);
  Result<void> DidChange(std::string_view uri, int64_t version, const std::vector<ContentChange>& changes);
  // An empty text is left out.
  Result<void> DidSave(std::string_view uri, std::string_view text);
  Result<void> DidClose(std::string_view uri);

  // Shutdown (3 s), exit, the connection closed, then the process group killed unless the
  // process has ended within 2 s. Safe to call any number of times.
  void Close();

  class impl;

 private:
  explicit Client(std::unique_ptr<impl> p);
  std::unique_ptr<impl> p_;
  std::string root_;
};

// Closes every client at once, each on a thread of its own, and returns when all are closed
// or their common bound has passed (at most about 5.5 s, however many there are). Any thread.
void CloseAll(std::vector<std::shared_ptr<Client>> clients);

}  // namespace kestrava::lsp
