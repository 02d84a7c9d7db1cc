#pragma once
// The protocol's records as they travel in JSON, the client's fixed capabilities and the
// decoders of the either-or shapes. Members raw JSON on the wire are kept as the exact text
// received (empty = absent), so nothing is decoded twice and a server's own text goes back
// unchanged. Decode reads member names in any letter case and ignores unknown members;
// Encode writes members in declaration order, maps with sorted keys.
// Thread contract: plain values and pure functions, any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lsp/positions.h"
#include "rope/rope.h"

namespace kestrava::lsp {

struct Location {
  std::string URI;
  lsp::Range Range;
  bool operator==(const Location&) const = default;
};

struct TextEdit {
  lsp::Range Range;
  std::string NewText;
  bool operator==(const TextEdit&) const = default;
};

struct TextDocumentIdentifier {
  std::string URI;
};

struct VersionedTextDocumentIdentifier {
  std::string URI;
  int64_t Version = 0;
};

struct TextDocumentItem {
  std::string URI;
  std::string LanguageID;
  int64_t Version = 0;
  std::string Text;
};

struct ContentChange {
  std::optional<lsp::Range> Range;  // none: the whole text
  std::string Text;
};

struct FormattingOptions {
  int64_t TabSize = 0;
  bool InsertSpaces = false;
};

struct Diagnostic {
  lsp::Range Range;
  int64_t Severity = 0;  // 1 error, 2 warning, 3 information, 4 hint; 0 when absent
  std::string Source;
  std::string Message;
  std::string Data;  // raw; sent back with code-action requests
  bool operator==(const Diagnostic&) const = default;
};

struct PublishDiagnosticsParams {
  std::string URI;
  int64_t Version = 0;
  std::vector<Diagnostic> Diagnostics;
};

struct CompletionItem {
  std::string Label;
  int64_t Kind = 0;
  std::string Detail;
  std::string Documentation;  // raw
  std::string InsertText;
  int64_t InsertTextFormat = 0;  // 2: a snippet
  std::optional<lsp::TextEdit> TextEdit;
  std::string FilterText;
  std::string SortText;

  // The documentation as plain text; empty when there is none or it does not decode.
  std::string DocumentationText() const;
};

struct CompletionList {
  std::vector<CompletionItem> Items;
  bool IsIncomplete = false;
};

// A bare string decodes as plaintext; an object as its kind and value (other members, such
// as the older marked string's "language", are ignored).
struct MarkupContent {
  std::string Kind;
  std::string Value;
};

struct Hover {
  std::string Contents;  // raw
  std::optional<lsp::Range> Range;

  // The contents as one string: a markup value, or every element of a list followed by "\n\n".
  std::string Text() const;
};

struct Command {
  std::string Title;
  std::string Command;
  std::string Arguments;  // raw JSON array; empty when there are none
};

struct TextDocumentEdit {
  std::string URI;
  std::optional<int64_t> Version;  // of the text document; none when absent or null
  std::vector<lsp::TextEdit> Edits;
};

struct WorkspaceEdit {
  std::map<std::string, std::vector<lsp::TextEdit>> Changes;
  std::vector<TextDocumentEdit> DocumentChanges;

  // The edits per file URI: the changes map, then each document change appended in order.
  std::map<std::string, std::vector<lsp::TextEdit>> ByFile() const;
};

struct CodeAction {
  std::string Title;
  std::string Kind;
  std::optional<WorkspaceEdit> Edit;
  std::optional<lsp::Command> Command;
  std::vector<Diagnostic> Diagnostics;
  bool IsPreferred = false;
  std::string Data;  // raw
  std::string Raw;   // the whole action as received, for a resolve request
};

struct InlayLabel {
  std::vector<std::string> Parts;

  std::string Text() const;
};

struct InlayHint {
  lsp::Position Position;
  InlayLabel Label;
  int64_t Kind = 0;
  bool PaddingLeft = false;
  bool PaddingRight = false;
};

struct DocumentSymbol {
  std::string Name;
  std::string Detail;
  int64_t Kind = 0;
  lsp::Range Range;
  lsp::Range SelectionRange;
  std::vector<DocumentSymbol> Children;
};

struct SymbolInformation {
  std::string Name;
  int64_t Kind = 0;
  std::string ContainerName;
  lsp::Location Location;
  std::string TargetURI;
};

struct ClientInfo {
  std::string Name;
  std::string Version;
};
using ServerInfo = ClientInfo;

struct WorkspaceFolder {
  std::string URI;
  std::string Name;
};

// Maps of arbitrary JSON are kept as raw object texts, keys sorted; empty means left out.
struct WorkspaceCapabilities {
  bool WorkspaceFolders = false;
  bool Configuration = false;
  std::string WorkspaceEdit;
  bool ApplyEdit = false;
};

struct SynchronizationCapabilities {
  bool DynamicRegistration = false;
  bool DidSave = false;
  bool WillSave = false;
};

struct TextDocumentCapabilities {
  SynchronizationCapabilities Synchronization;
  std::string Completion, Hover, Definition, PublishDiagnostics, Formatting, DocumentSymbol,
      CodeAction, Rename, InlayHint;
};

struct ClientCapabilities {
  WorkspaceCapabilities Workspace;
  TextDocumentCapabilities TextDocument;
  std::string Window;
};

struct InitializeParams {
  int64_t ProcessID = 0;
  std::optional<lsp::ClientInfo> ClientInfo;
  std::string RootURI;
  std::string RootPath;
  std::vector<WorkspaceFolder> WorkspaceFolders;
  ClientCapabilities Capabilities;
  std::map<std::string, std::string> InitializationOptions;  // name -> raw JSON value
};

// A definition answer in the link form.
struct LocationLink {
  std::string TargetURI;
  lsp::Range TargetRange;
  lsp::Range TargetSelectionRange;
};

struct ShowMessageParams {
  int64_t Type = 0;
  std::string Message;
};

struct InitializeResult {
  std::string Capabilities;  // raw, not used
  std::optional<lsp::ServerInfo> ServerInfo;
};

// The capabilities announced at every handshake.
ClientCapabilities defaultCapabilities();

// Decodes a JSON text into one of the records above or a list of them.
template <class T>
Result<T> Decode(std::string_view json);
// The items of a completion answer, a bare array or a list object: every item that decodes,
// in order, those that do not left out; none when the text is neither form.
std::vector<CompletionItem> DecodeCompletionItems(std::string_view json);
// Writes a record as JSON.
template <class T>
std::string Encode(const T& v);

// The elements of a JSON array, each as its own text.
Result<std::vector<std::string>> rawElements(std::string_view json);

// Builds one JSON object member by member, in the order given (callers sort map keys).
class jsonObject {
 public:
  jsonObject& Str(std::string_view name, std::string_view v);
  jsonObject& Int(std::string_view name, int64_t v);
  jsonObject& Bool(std::string_view name, bool v);
  // A value that is already JSON text.
  jsonObject& Raw(std::string_view name, std::string_view json);
  std::string Done();

 private:
  void name(std::string_view n);
  std::string out_ = "{";
};

// The params of textDocument/didOpen for a text held as a rope, escaped leaf by leaf without
// a flat copy; the same JSON as the params of Client::DidOpen for the rope's String().
std::string didOpenParams(std::string_view uri, std::string_view languageID, int64_t version, const rope::Text& text);

// A list of texts as a JSON array.
std::string jsonStrings(const std::vector<std::string>& v);

}  // namespace kestrava::lsp
