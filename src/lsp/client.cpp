/*
 * Runs a language server as a child process and speaks JSON-RPC to it over its standard streams.
 * Start spawns the process, connects the pipes, starts one thread for the error output and one
 * that waits for the exit, and then performs the handshake. A request method builds its JSON
 * parameters, calls the connection and decodes the raw answer. Closing runs once, whichever of
 * Close, the destructor or a failed handshake asks first; the two threads are joined later, when
 * the impl is destroyed.
 */
#include "lsp/client.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/close_all.h"
#include "base/format.h"
#include "base/utf8.h"
#include "lsp/trim.h"
#include "lsp/uri.h"
#include "sys/path.h"
#include "sys/line_reader.h"
#include "sys/process.h"

extern char** environ;

namespace kestrava::lsp {

using namespace std::chrono_literals;

namespace {

constexpr auto handshakeLimit = 90s;
constexpr auto shutdownLimit = 3s;
constexpr auto exitWait = 2s;
// Both the size given to the line reader and the length at which readErrors stops logging.
constexpr size_t errLineMax = 1 << 20;

// The first n bytes and "…" when longer; the cut steps back to a character boundary.
std::string shorten(std::string_view s, size_t n) {
  if (s.size() <= n) return std::string(s);
  // s[cut] is the first byte dropped: if it continues a character, that character would be split.
  // For "aé" (3 bytes) and n = 2, s[2] is a continuation byte, so the cut moves to 1 and the
  // result is "a…". The ellipsis comes on top of n.
  size_t cut = n;
  while (cut > 0 && utf8::IsContinuation(static_cast<unsigned char>(s[cut]))) --cut;
  return std::string(s.substr(0, cut)) + "…";
}

// The workbench's environment with the given entries over it, one entry per name.
std::vector<std::string> mergedEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  // An entry without "=" is its own name, since find then gives npos and substr takes the whole
  // text.
  auto nameOf = [](std::string_view e) { return e.substr(0, e.find('=')); };
  auto put = [&](std::string_view e) {
    auto n = nameOf(e);
    // A name already present is replaced in place: A=1, B=2 with an extra A=3 gives A=3, B=2.
    auto it = std::find_if(out.begin(), out.end(), [&](const std::string& o) { return nameOf(o) == n; });
    if (it != out.end()) {
      *it = e;
    } else {
      out.emplace_back(e);
    }
  };
  // environ itself may be null, for example after clearenv.
  for (char** e = environ; e && *e; ++e) put(*e);
  for (const auto& e : extra) put(e);
  return out;
}

std::string textDocument(std::string_view uri) { return jsonObject().Str("uri", uri).Done(); }

std::string positionParams(std::string_view uri, Position p) {
  return jsonObject().Raw("position", Encode(p)).Raw("textDocument", textDocument(uri)).Done();
}

// The empty result of a request that got none, or the decoded one.
template <class T>
Result<T> decodeOrEmpty(Result<std::string> raw) {
  if (!raw) return Fail(raw.error());
  // Only a blank answer stops here; a JSON null goes on to Decode.
  if (trimSpace(*raw).empty()) return T{};
  return Decode<T>(*raw);
}

// One definition element: a location, or a location link's target.
std::optional<Location> oneLocation(std::string_view raw) {
  // The URI tells the two forms apart: an element that yields no location URI is tried as a link.
  if (auto l = Decode<Location>(raw); l && !l->URI.empty()) return *l;
  auto link = Decode<LocationLink>(raw);
  if (!link || link->TargetURI.empty()) return std::nullopt;
  // A selection range equal to the default counts as absent, and the whole target range takes its
  // place.
  bool zero = link->TargetSelectionRange == Range{};
  return Location{link->TargetURI, zero ? link->TargetRange : link->TargetSelectionRange};
}

}  // namespace

Error ServerNotFound(std::string_view command) {
  return Error("找不到语言服务器可执行文件：" + std::string(command), std::string(serverNotFoundKind));
}

// The state shared by the client, the connection's callbacks and the two threads. They hold a
// plain pointer to it, so it must stay at one address and outlive them.
class Client::impl {
 public:
  std::string label;
  LogFn logf;
  std::unique_ptr<sys::Process> proc;
  std::unique_ptr<conn> c;
  Options opts;

  std::mutex mu;  // lastErrLine, errDone, exited
  std::condition_variable cv;
  std::string lastErrLine;
  // Set when the error output has ended, after which lastErrLine no longer changes.
  bool errDone = false;
  bool exited = false;  // waitDone
  std::unique_ptr<sys::LineReader> errLines;
  std::jthread errThread;
  std::jthread waiter;
  std::once_flag closeOnce;

  // Cancelling lets the error thread leave its read; the waiter returns only once the process has
  // ended, which is why close must come first for a started server. Both are joined before any
  // member they use goes away. This must not run on either thread, so OnExit must not destroy the
  // client: a thread cannot join itself. When Start fails before the threads exist, the joinable
  // tests skip them.
  ~impl() {
    if (errLines) errLines->Cancel();
    if (errThread.joinable()) errThread.join();
    if (waiter.joinable()) waiter.join();
    c.reset();
  }

  // Handles two notifications and ignores the others; one whose parameters do not decode is
  // dropped without a log line.
  void onNotify(std::string_view method, std::string_view params) {
    if (method == "window/showMessage") {
      if (auto m = Decode<ShowMessageParams>(params)) logf(Sprintf("%s 提示：%s", label, m->Message));
    } else if (method == "textDocument/publishDiagnostics") {
      auto p = Decode<PublishDiagnosticsParams>(params);
      if (p && opts.OnDiagnostics) opts.OnDiagnostics(p->URI, p->Version, p->Diagnostics);
    }
  }

  // Lines of the error output, logged; a line of 1 MiB or more ends the logging and the rest
  // of the stream is drained, so the server never blocks on a full pipe.
  void readErrors() {
    bool logging = true;
    errLines->Run(
        [&](std::string_view line) {
          if (logging && line.size() >= errLineMax) logging = false;
          if (logging) errLine(line);
          return true;
        },
        [] { return true; });
    // Reached only after the last line has gone through errLine, so whoever sees errDone also sees
    // the final lastErrLine.
    std::lock_guard lock(mu);
    errDone = true;
    cv.notify_all();
  }

  void errLine(std::string_view line) {
    // Logged before the lock is taken, so a slow log function does not hold up the threads that
    // need mu.
    logf(Sprintf("%s: %s", label, line));
    auto t = trimSpace(line);
    // Blank lines are logged but not remembered: "panic: x" followed by an empty line keeps
    // "panic: x" as the last line.
    if (t.empty()) return;
    std::lock_guard lock(mu);
    lastErrLine.assign(t);
  }

  void waitForExit() {
    auto st = proc->WaitExit();
    if (!st.Success()) logf(Sprintf("%s 退出：%s", label, st.Text()));
    {
      // The lock ends with this block, before OnExit runs, so a close waiting for the exit goes on
      // without waiting for the callback.
      std::lock_guard lock(mu);
      exited = true;
    }
    cv.notify_all();
    if (opts.OnExit) opts.OnExit();
  }

  void close() {
    // A second caller arriving during the close blocks until the first has finished, so the server
    // is closed for every caller that returns. The results of shutdown and exit are ignored
    // because a server that is dead or hangs must still reach the kill below.
    std::call_once(closeOnce, [&] {
      if (!c) return;
      (void)c->call(Context::WithTimeout(shutdownLimit), "shutdown", "");
      (void)c->notify("exit", "");
      c->close();
      if (!proc) return;
      std::unique_lock lock(mu);
      // Returns at once when the process has already ended, because the predicate is tested before
      // any waiting.
      cv.wait_for(lock, exitWait, [&] { return exited; });
      // The waiter needs mu to record the exit that the kill brings about.
      lock.unlock();
      // The whole group, also when the server itself ended: helpers it started go with it.
      proc->KillGroup();
    });
  }

  // The last error line once the error output has ended (waited for briefly).
  std::string lastLine() {
    // When the stream is still open after 1 s, this gives the last line so far, or an empty text
    // when there was none.
    std::unique_lock lock(mu);
    cv.wait_for(lock, 1s, [&] { return errDone; });
    return lastErrLine;
  }
};

// root_ is read through p_ because p is already empty by then. This relies on p_ being declared
// before root_, as members are initialised in the order of their declaration.
Client::Client(std::unique_ptr<impl> p) : p_(std::move(p)), root_(p_->opts.Root) {}

Client::~Client() {
  // Only closes; the threads are joined afterwards, when p_ is destroyed.
  if (p_) p_->close();
}

Result<std::unique_ptr<Client>> Client::Start(const Context& ctx, Options opts) {
  // Done first, as the working directory, the handshake's root and Root() all take this value.
  if (!opts.Root.empty()) opts.Root = NormalizePath(opts.Root);
  std::string command = opts.Command.empty() ? "gopls" : opts.Command;
  auto p = std::make_unique<impl>();
  p->label = opts.Name.empty() ? sys::BaseName(command) : opts.Name;
  p->logf = opts.Logf ? opts.Logf : [](std::string_view) {};

  // Looked up before spawning so that a missing executable gets its own error kind, apart from
  // other start failures.
  auto found = sys::LookPath(command);
  if (!found) return Fail(ServerNotFound(command));

  sys::SpawnOptions so;
  so.program = *found;
  so.args = opts.Args;
  so.dir = opts.Root;
  if (!opts.Env.empty()) so.env = mergedEnv(opts.Env);
  so.in = so.out = so.err = sys::Stdio::Pipe;
  auto proc = sys::Process::Spawn(so);
  if (!proc) return Fail(Errorf("启动 %s 失败：%w", command, proc.error()));
  p->proc = std::move(*proc);
  // opts is empty from here on; later code reads the options through raw->opts.
  p->opts = std::move(opts);

  // Stays valid when p is moved into the client below, since moving a unique_ptr leaves the object
  // where it is.
  impl* raw = p.get();
  connHandlers h;
  h.onNotify = [raw](std::string_view m, std::string_view params) { raw->onNotify(m, params); };
  h.onConfig = raw->opts.Configuration;
  h.onApplyEdit = raw->opts.OnApplyEdit;
  h.logf = raw->logf;
  p->c = newConn(FdWriter(p->proc->TakeStdin().Release()), FdReader(p->proc->TakeStdout().Release()), std::move(h));
  auto errLines = sys::LineReader::Make(p->proc->TakeStderr(), errLineMax);
  if (!errLines) return Fail(Errorf("启动 %s 失败：%w", command, errLines.error()));
  p->errLines = std::move(*errLines);
  // Started only after errLines is set, because readErrors uses it without a lock. The failures
  // above return with no thread running.
  p->errThread = std::jthread([raw] { raw->readErrors(); });
  p->waiter = std::jthread([raw] { raw->waitForExit(); });

  // From here on any early return destroys the client, and with it closes the server. The
  // constructor is private, so make_unique cannot reach it.
  std::unique_ptr<Client> client(new Client(std::move(p)));
  const std::string& root = client->root_;
  InitializeParams ip;
  ip.ProcessID = getpid();
  ip.ClientInfo = ClientInfo{"Kestrava", "0.1.0"};
  ip.RootURI = PathToURI(root);
  ip.RootPath = root;
  ip.WorkspaceFolders = {{PathToURI(root), sys::BaseName(root)}};
  ip.Capabilities = defaultCapabilities();
  ip.InitializationOptions = raw->opts.InitOptions;
  auto res = raw->c->call(ctx.Within(handshakeLimit), "initialize", Encode(ip));
  // A blank answer counts as a successful handshake with a default result.
  Result<InitializeResult> init = res ? decodeOrEmpty<InitializeResult>(std::move(res)) : Fail(res.error());
  if (!init) {
    // Closing before asking for the last line ends the server and so normally its error output,
    // which lets lastLine return the final line without using up its wait.
    client->Close();
    std::string line = raw->lastLine();
    if (line.empty()) return Fail(Errorf("初始化失败：%w", init.error()));
    // The server's own last words often name the cause, so up to 160 bytes of them are put after
    // the error.
    return Fail(Errorf("初始化失败：%w（%s）", init.error(), shorten(line, 160)));
  }
  if (init->ServerInfo) {
    raw->logf(Sprintf("语言服务器：%s %s", init->ServerInfo->Name, shorten(init->ServerInfo->Version, 60)));
  }
  // The protocol wants this notification before anything else the client sends after the
  // handshake, so the client is handed out only once it has been accepted.
  if (auto r = raw->c->notify("initialized", "{}"); !r) {
    client->Close();
    return Fail(r.error());
  }
  return client;
}

void Client::Close() {
  if (p_) p_->close();
}

void CloseAll(std::vector<std::shared_ptr<Client>> clients) {
  // A client's own close ends by 5 s with the kill; the margin lets that kill happen before
  // the wait gives up, so no stuck server outlives the workbench.
  constexpr Duration bound = std::chrono::milliseconds(5500);
  std::vector<std::function<void()>> closers;
  closers.reserve(clients.size());
  for (auto& c : clients) {
    // Null entries are skipped. Each closer holds a share of its client, so the client lives at
    // least as long as its closer.
    if (c) closers.push_back([c = std::move(c)] { c->Close(); });
  }
  // Qualified because the plain name would find this function, which hides the one in the outer
  // namespace.
  kestrava::CloseAll(std::move(closers), bound);
}

Result<std::vector<CompletionItem>> Client::Completion(const Context& ctx, std::string_view uri, Position p) {
  auto raw = p_->c->call(ctx, "textDocument/completion", positionParams(uri, p));
  if (!raw) return Fail(raw.error());
  auto t = trimSpace(*raw);
  // Null is the protocol's way of saying there is nothing to complete, so it becomes an empty list
  // and not an error.
  if (t.empty() || t == "null") return std::vector<CompletionItem>{};
  return DecodeCompletionItems(t);
}

Result<std::optional<lsp::Hover>> Client::Hover(const Context& ctx, std::string_view uri, Position p) {
  auto raw = p_->c->call(ctx, "textDocument/hover", positionParams(uri, p));
  if (!raw) return Fail(raw.error());
  // Nothing to show is a success holding an empty optional. Callers therefore test twice: the
  // result for an error, then the optional for a hover.
  if (raw->empty() || *raw == "null") return std::optional<lsp::Hover>{};
  auto h = Decode<lsp::Hover>(*raw);
  if (!h) return Fail(h.error());
  return std::optional<lsp::Hover>(std::move(*h));
}

Result<std::vector<Location>> Client::Definition(const Context& ctx, std::string_view uri, Position p) {
  auto raw = p_->c->call(ctx, "textDocument/definition", positionParams(uri, p));
  if (!raw) return Fail(raw.error());
  auto t = trimSpace(*raw);
  std::vector<Location> out;
  if (t.empty() || t == "null") return out;
  // The server may answer with one element or with an array of them. Elements that yield no
  // location are left out and do not fail the request.
  if (t[0] != '[') {
    if (auto l = oneLocation(t)) out.push_back(*l);
    return out;
  }
  auto elems = rawElements(t);
  // An array that cannot be split gives an empty list, not an error.
  if (!elems) return out;
  for (const auto& e : *elems) {
    if (auto l = oneLocation(e)) out.push_back(*l);
  }
  return out;
}

Result<std::vector<Location>> Client::References(const Context& ctx, std::string_view uri, Position p,
                                                 bool includeDeclaration) {
  auto params = jsonObject()
                    .Raw("context", jsonObject().Bool("includeDeclaration", includeDeclaration).Done())
                    .Raw("position", Encode(p))
                    .Raw("textDocument", textDocument(uri))
                    .Done();
  return decodeOrEmpty<std::vector<Location>>(p_->c->call(ctx, "textDocument/references", params));
}

// The server only computes the edit; nothing is applied here, and a rename may touch several
// files.
Result<WorkspaceEdit> Client::Rename(const Context& ctx, std::string_view uri, Position p, std::string_view newName) {
  auto params = jsonObject()
                    .Str("newName", newName)
                    .Raw("position", Encode(p))
                    .Raw("textDocument", textDocument(uri))
                    .Done();
  return decodeOrEmpty<WorkspaceEdit>(p_->c->call(ctx, "textDocument/rename", params));
}

Result<std::vector<CodeAction>> Client::CodeActionsOnly(const Context& ctx, std::string_view uri, Position start,
                                                        Position end, const std::vector<Diagnostic>& diagnostics,
                                                        const std::vector<std::string>& only) {
  jsonObject context;
  context.Raw("diagnostics", Encode(diagnostics));
  // Left out when empty, because a request without "only" is unfiltered.
  if (!only.empty()) context.Raw("only", jsonStrings(only));
  auto params = jsonObject()
                    .Raw("context", context.Done())
                    .Raw("range", Encode(Range{start, end}))
                    .Raw("textDocument", textDocument(uri))
                    .Done();
  return decodeOrEmpty<std::vector<CodeAction>>(p_->c->call(ctx, "textDocument/codeAction", params));
}

Result<std::vector<TextEdit>> Client::OrganizeImports(const Context& ctx, std::string_view uri) {
  // The action concerns the file as a whole, so an empty range at its start and no diagnostics are
  // sent.
  auto actions = CodeActionsOnly(ctx, uri, {}, {}, {}, {"source.organizeImports"});
  if (!actions) return Fail(actions.error());
  std::vector<TextEdit> out;
  for (const auto& a : *actions) {
    // The kind is checked again in case the server ignores the filter; the prefix test also
    // accepts sub-kinds such as "source.organizeImports.x". An action that carries no edit, only a
    // command for instance, adds nothing.
    if (!a.Kind.starts_with("source.organizeImports") || !a.Edit) continue;
    auto by = a.Edit->ByFile();
    // The key must equal uri exactly as text; edits to other files are dropped.
    auto it = by.find(std::string(uri));
    if (it != by.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

Result<std::vector<TextEdit>> Client::Format(const Context& ctx, std::string_view uri, int64_t tabSize,
                                             bool insertSpaces) {
  auto params = jsonObject()
                    .Raw("options", Encode(FormattingOptions{tabSize, insertSpaces}))
                    .Raw("textDocument", textDocument(uri))
                    .Done();
  return decodeOrEmpty<std::vector<TextEdit>>(p_->c->call(ctx, "textDocument/formatting", params));
}

Result<std::vector<InlayHint>> Client::InlayHints(const Context& ctx, std::string_view uri, Position start,
                                                  Position end) {
  auto params = jsonObject().Raw("range", Encode(Range{start, end})).Raw("textDocument", textDocument(uri)).Done();
  return decodeOrEmpty<std::vector<InlayHint>>(p_->c->call(ctx, "textDocument/inlayHint", params));
}

Result<std::vector<lsp::DocumentSymbol>> Client::DocumentSymbol(const Context& ctx, std::string_view uri) {
  auto raw = p_->c->call(ctx, "textDocument/documentSymbol", jsonObject().Raw("textDocument", textDocument(uri)).Done());
  if (!raw) return Fail(raw.error());
  auto t = trimSpace(*raw);
  std::vector<lsp::DocumentSymbol> out;
  if (t.empty() || t == "null") return out;
  // The flat form carries its place in "location"; read as the tree form it would decode
  // with no ranges at all.
  auto flat = Decode<std::vector<SymbolInformation>>(t);
  // The first element decides the form for the whole list.
  if (flat && !flat->empty() && !flat->front().Location.URI.empty()) {
    for (const auto& s : *flat) {
      // The flat form has a single range, which serves as both the full and the selection range,
      // and the entries get no children.
      out.push_back({s.Name, "", s.Kind, s.Location.Range, s.Location.Range, {}});
    }
    return out;
  }
  auto tree = Decode<std::vector<lsp::DocumentSymbol>>(t);
  // An answer that fits neither form gives an empty list, not an error.
  if (tree) return std::move(*tree);
  return out;
}

Result<std::vector<SymbolInformation>> Client::WorkspaceSymbols(const Context& ctx, std::string_view query) {
  return decodeOrEmpty<std::vector<SymbolInformation>>(
      p_->c->call(ctx, "workspace/symbol", jsonObject().Str("query", query).Done()));
}

Result<void> Client::ExecuteCommand(const Context& ctx, std::string_view command, std::string_view arguments) {
  // Raw takes JSON text as it is, so empty arguments need the word null to keep the object valid.
  auto params = jsonObject().Raw("arguments", arguments.empty() ? "null" : arguments).Str("command", command).Done();
  auto r = p_->c->call(ctx, "workspace/executeCommand", params);
  if (!r) return Fail(r.error());
  return Ok();
}

Result<CodeAction> Client::ResolveCodeAction(const Context& ctx, std::string_view action) {
  // The action goes back as the server's own text, so fields this client does not model survive
  // the round trip.
  return decodeOrEmpty<CodeAction>(p_->c->call(ctx, "codeAction/resolve", action));
}

Result<void> Client::DidOpen(const TextDocumentItem& doc) {
  return p_->c->notify("textDocument/didOpen", jsonObject().Raw("textDocument", Encode(doc)).Done());
}

Result<void> Client::DidOpen(std::string uri, std::string languageID, int64_t version, rope::Text text) {
  // The closure runs after this call has returned, so it owns the strings and the rope; a view
  // here would dangle.
  return p_->c->notifyLater("textDocument/didOpen", [uri = std::move(uri), id = std::move(languageID), version,
                                                     text = std::move(text)] {
    return didOpenParams(uri, id, version, text);
  });
}

// version is the document's number after the changes, which the server applies in the order given.
Result<void> Client::DidChange(std::string_view uri, int64_t version, const std::vector<ContentChange>& changes) {
  auto params = jsonObject()
                    .Raw("contentChanges", Encode(changes))
                    .Raw("textDocument", Encode(VersionedTextDocumentIdentifier{std::string(uri), version}))
                    .Done();
  return p_->c->notify("textDocument/didChange", params);
}

Result<void> Client::DidSave(std::string_view uri, std::string_view text) {
  jsonObject o;
  if (!text.empty()) o.Str("text", text);
  return p_->c->notify("textDocument/didSave", o.Raw("textDocument", textDocument(uri)).Done());
}

Result<void> Client::DidClose(std::string_view uri) {
  return p_->c->notify("textDocument/didClose", jsonObject().Raw("textDocument", textDocument(uri)).Done());
}

}  // namespace kestrava::lsp
