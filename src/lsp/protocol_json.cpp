// The JSON side of the protocol records and of the connection's messages: reading goes
// through jsonCursor in one pass, writing appends text.
#include <algorithm>

#include "base/format.h"
#include "base/json.h"
#include "lsp/json_cursor.h"
#include "lsp/message.h"
#include "lsp/protocol.h"

namespace kestrava::lsp {

namespace {

using Cur = jsonCursor;

// Used for the fixed member names of the records; keys that are data, such as the file URIs of a
// changes map, are kept exactly as they came.
bool is(std::string_view name, std::string_view want) { return json::EqualFold(name, want); }

// The readers' answer to an unknown member: its value must still be consumed, or the cursor would
// stand on that value when the next name is due.
Result<void> skip(Cur& c) {
  if (auto r = c.Skip(); !r) return Fail(r.error());
  return Ok();
}

// Every reader, declared first so that the list and optional readers find them all.
Result<void> read(Cur& c, std::string& out);
Result<void> read(Cur& c, int64_t& out);
Result<void> read(Cur& c, bool& out);
Result<void> read(Cur& c, Position& p);
Result<void> read(Cur& c, Range& r);
Result<void> read(Cur& c, Location& l);
Result<void> read(Cur& c, LocationLink& l);
Result<void> read(Cur& c, TextEdit& e);
Result<void> read(Cur& c, Diagnostic& d);
Result<void> read(Cur& c, PublishDiagnosticsParams& p);
Result<void> read(Cur& c, CompletionItem& it);
Result<void> read(Cur& c, CompletionList& l);
Result<void> read(Cur& c, MarkupContent& m);
Result<void> read(Cur& c, Hover& h);
Result<void> read(Cur& c, Command& cmd);
Result<void> read(Cur& c, TextDocumentEdit& e);
Result<void> read(Cur& c, WorkspaceEdit& w);
Result<void> read(Cur& c, CodeAction& a);
Result<void> read(Cur& c, InlayLabel& l);
Result<void> read(Cur& c, InlayHint& h);
Result<void> read(Cur& c, DocumentSymbol& s);
Result<void> read(Cur& c, SymbolInformation& s);
Result<void> read(Cur& c, ClientInfo& i);
Result<void> read(Cur& c, ShowMessageParams& p);
Result<void> read(Cur& c, InitializeResult& r);
Result<void> read(Cur& c, rpcError& e);
// The bodies of these two templates find the reader of T among the declarations above them.
// Argument-dependent lookup does not reach into an unnamed namespace, so a new record type used in
// a list or an optional needs its line in this block.
template <class T>
Result<void> read(Cur& c, std::optional<T>& out);
template <class T>
Result<void> read(Cur& c, std::vector<T>& out);

// ---- readers: a null leaves the field as it was ----

Result<void> read(Cur& c, std::string& out) {
  if (c.TakeNull()) return Ok();
  return c.ReadString(out);
}
Result<void> read(Cur& c, int64_t& out) {
  if (c.TakeNull()) return Ok();
  return c.ReadInt(out);
}
Result<void> read(Cur& c, bool& out) {
  if (c.TakeNull()) return Ok();
  return c.ReadBool(out);
}

// A raw member keeps its text, a null as "null".
Result<void> readRaw(Cur& c, std::string& out) {
  // Skip hands back the text of the value it passes; assign copies it, so the record does not
  // depend on the input buffer.
  auto r = c.Skip();
  if (!r) return Fail(r.error());
  out.assign(*r);
  return Ok();
}

// The common frame of the record readers. A null passes as a record without members, otherwise
// member runs for each name and must consume exactly that name's value, by a reader or by skip. No
// member is required: what the text does not name keeps its default.
template <class F>
Result<void> object(Cur& c, F&& member) {
  if (c.TakeNull()) return Ok();
  return c.Members([&](std::string_view name) -> Result<void> { return member(name); });
}

Result<void> read(Cur& c, Position& p) {
  return object(c, [&](std::string_view n) {
    if (is(n, "line")) return read(c, p.Line);
    if (is(n, "character")) return read(c, p.Character);
    return skip(c);
  });
}

Result<void> read(Cur& c, Range& r) {
  return object(c, [&](std::string_view n) {
    if (is(n, "start")) return read(c, r.Start);
    if (is(n, "end")) return read(c, r.End);
    return skip(c);
  });
}

template <class T>
Result<void> read(Cur& c, std::optional<T>& out) {
  if (c.TakeNull()) return Ok();
  // Read into a fresh value and moved over on success, so a failed read leaves out as it was and a
  // repeated member replaces the earlier value instead of merging with it.
  T v{};
  if (auto r = read(c, v); !r) return r;
  out = std::move(v);
  return Ok();
}

template <class T>
Result<void> read(Cur& c, std::vector<T>& out) {
  if (c.TakeNull()) return Ok();
  // A repeated member replaces the earlier list. The element is added before it is read, so a null
  // inside the list still counts: [null,"a"] read as strings gives "" and "a".
  out.clear();
  return c.Elements([&]() -> Result<void> {
    out.emplace_back();
    return read(c, out.back());
  });
}

Result<void> read(Cur& c, Location& l) {
  return object(c, [&](std::string_view n) {
    if (is(n, "uri")) return read(c, l.URI);
    if (is(n, "range")) return read(c, l.Range);
    return skip(c);
  });
}

Result<void> read(Cur& c, LocationLink& l) {
  return object(c, [&](std::string_view n) {
    if (is(n, "targetUri")) return read(c, l.TargetURI);
    if (is(n, "targetRange")) return read(c, l.TargetRange);
    if (is(n, "targetSelectionRange")) return read(c, l.TargetSelectionRange);
    return skip(c);
  });
}

Result<void> read(Cur& c, TextEdit& e) {
  return object(c, [&](std::string_view n) {
    if (is(n, "range")) return read(c, e.Range);
    if (is(n, "newText")) return read(c, e.NewText);
    return skip(c);
  });
}

Result<void> read(Cur& c, Diagnostic& d) {
  return object(c, [&](std::string_view n) {
    if (is(n, "range")) return read(c, d.Range);
    if (is(n, "severity")) return read(c, d.Severity);
    if (is(n, "source")) return read(c, d.Source);
    if (is(n, "message")) return read(c, d.Message);
    // A null is kept as the text "null", which is not empty, so the writer below sends it back as
    // "data":null instead of dropping it.
    if (is(n, "data")) return readRaw(c, d.Data);
    return skip(c);
  });
}

Result<void> read(Cur& c, PublishDiagnosticsParams& p) {
  return object(c, [&](std::string_view n) {
    if (is(n, "uri")) return read(c, p.URI);
    if (is(n, "version")) return read(c, p.Version);
    if (is(n, "diagnostics")) return read(c, p.Diagnostics);
    return skip(c);
  });
}

Result<void> read(Cur& c, CompletionItem& it) {
  return object(c, [&](std::string_view n) {
    if (is(n, "label")) return read(c, it.Label);
    if (is(n, "kind")) return read(c, it.Kind);
    if (is(n, "detail")) return read(c, it.Detail);
    // Kept raw because it may be a string or an object. DocumentationText decodes it on demand, so
    // documentation of an odd shape does not cost the whole item.
    if (is(n, "documentation")) return readRaw(c, it.Documentation);
    if (is(n, "insertText")) return read(c, it.InsertText);
    if (is(n, "insertTextFormat")) return read(c, it.InsertTextFormat);
    if (is(n, "textEdit")) return read(c, it.TextEdit);
    if (is(n, "filterText")) return read(c, it.FilterText);
    if (is(n, "sortText")) return read(c, it.SortText);
    return skip(c);
  });
}

// Strict, unlike readDecodableItems: one item that does not read fails the whole list.
Result<void> read(Cur& c, CompletionList& l) {
  return object(c, [&](std::string_view n) {
    if (is(n, "items")) return read(c, l.Items);
    if (is(n, "isIncomplete")) return read(c, l.IsIncomplete);
    return skip(c);
  });
}

Result<void> read(Cur& c, MarkupContent& m) {
  // Peek looks at the next value without consuming it, so ReadString or object can still read it
  // from its start.
  if (c.Peek() == Cur::Kind::String) {
    m.Kind = "plaintext";
    return c.ReadString(m.Value);
  }
  return object(c, [&](std::string_view n) {
    if (is(n, "kind")) return read(c, m.Kind);
    if (is(n, "value")) return read(c, m.Value);
    return skip(c);
  });
}

Result<void> read(Cur& c, Hover& h) {
  return object(c, [&](std::string_view n) {
    // The contents may be a string, an object or a list of either; Hover::Text sorts out which.
    if (is(n, "contents")) return readRaw(c, h.Contents);
    if (is(n, "range")) return read(c, h.Range);
    return skip(c);
  });
}

Result<void> read(Cur& c, Command& cmd) {
  return object(c, [&](std::string_view n) {
    if (is(n, "title")) return read(c, cmd.Title);
    if (is(n, "command")) return read(c, cmd.Command);
    if (is(n, "arguments")) return readRaw(c, cmd.Arguments);
    return skip(c);
  });
}

Result<void> read(Cur& c, TextDocumentEdit& e) {
  return object(c, [&](std::string_view n) {
    // The nested document object has no record of its own: its uri and version go straight into
    // the edit. Version is an optional, so a null leaves it unset instead of turning it into 0.
    if (is(n, "textDocument")) {
      return object(c, [&](std::string_view m) {
        if (is(m, "uri")) return read(c, e.URI);
        if (is(m, "version")) return read(c, e.Version);
        return skip(c);
      });
    }
    if (is(n, "edits")) return read(c, e.Edits);
    return skip(c);
  });
}

// Must stand above the WorkspaceEdit reader, since it is not among the declarations at the top.
// Indexing creates the entry before its value is read, so a file whose value is null still
// appears, with an empty list.
Result<void> read(Cur& c, std::map<std::string, std::vector<TextEdit>>& m) {
  return object(c, [&](std::string_view n) { return read(c, m[std::string(n)]); });
}

Result<void> read(Cur& c, WorkspaceEdit& w) {
  return object(c, [&](std::string_view n) {
    if (is(n, "changes")) return read(c, w.Changes);
    if (is(n, "documentChanges")) return read(c, w.DocumentChanges);
    return skip(c);
  });
}

// Takes the action in two passes: Skip moves c behind the whole value and yields its text, which
// is copied to Raw, then a second cursor reads the members out of that same text. Inside the
// lambda each read must use sub, because c has already left the action.
Result<void> read(Cur& c, CodeAction& a) {
  auto raw = c.Skip();
  if (!raw) return Fail(raw.error());
  a.Raw.assign(*raw);
  Cur sub(*raw);
  // A server may list a bare command ("command" a string) among its actions.
  std::optional<std::string> bare;
  // Held back because members come in any order: "arguments" may precede "command", and only that
  // one tells whether the action is bare.
  std::string bareArgs;
  auto r = object(sub, [&](std::string_view n) -> Result<void> {
    if (is(n, "title")) return read(sub, a.Title);
    if (is(n, "kind")) return read(sub, a.Kind);
    if (is(n, "edit")) return read(sub, a.Edit);
    if (is(n, "command")) {
      // An object here is the command of a full action. A null also takes this path and leaves
      // Command unset.
      if (sub.Peek() != Cur::Kind::String) return read(sub, a.Command);
      bare.emplace();
      return sub.ReadString(*bare);
    }
    if (is(n, "arguments")) return readRaw(sub, bareArgs);
    if (is(n, "diagnostics")) return read(sub, a.Diagnostics);
    if (is(n, "isPreferred")) return read(sub, a.IsPreferred);
    if (is(n, "data")) return readRaw(sub, a.Data);
    return skip(sub);
  });
  if (!r) return r;
  // Built after the last member, when the title is known too:
  // {"command":"x","arguments":[1],"title":"Tidy"} gives the command x with title "Tidy" and
  // arguments "[1]".
  if (bare) a.Command = lsp::Command{a.Title, *bare, bareArgs};
  return Ok();
}

// Brings both forms of a label to one list: a plain string becomes a single part, a list gives one
// part per element.
Result<void> read(Cur& c, InlayLabel& l) {
  if (c.Peek() == Cur::Kind::String) {
    l.Parts.assign(1, {});
    return c.ReadString(l.Parts[0]);
  }
  if (c.TakeNull()) return Ok();
  l.Parts.clear();
  return c.Elements([&]() -> Result<void> {
    l.Parts.emplace_back();
    return object(c, [&](std::string_view n) {
      // Of a part only the text is kept. A part without a value stays as an empty string, which
      // does not show in InlayLabel::Text.
      if (is(n, "value")) return read(c, l.Parts.back());
      return skip(c);
    });
  });
}

Result<void> read(Cur& c, InlayHint& h) {
  return object(c, [&](std::string_view n) {
    if (is(n, "position")) return read(c, h.Position);
    if (is(n, "label")) return read(c, h.Label);
    if (is(n, "kind")) return read(c, h.Kind);
    if (is(n, "paddingLeft")) return read(c, h.PaddingLeft);
    if (is(n, "paddingRight")) return read(c, h.PaddingRight);
    return skip(c);
  });
}

// Recursive: children go through the list reader, which calls this reader for each of them.
Result<void> read(Cur& c, DocumentSymbol& s) {
  return object(c, [&](std::string_view n) {
    if (is(n, "name")) return read(c, s.Name);
    if (is(n, "detail")) return read(c, s.Detail);
    if (is(n, "kind")) return read(c, s.Kind);
    if (is(n, "range")) return read(c, s.Range);
    if (is(n, "selectionRange")) return read(c, s.SelectionRange);
    if (is(n, "children")) return read(c, s.Children);
    return skip(c);
  });
}

Result<void> read(Cur& c, SymbolInformation& s) {
  return object(c, [&](std::string_view n) {
    if (is(n, "name")) return read(c, s.Name);
    if (is(n, "kind")) return read(c, s.Kind);
    if (is(n, "containerName")) return read(c, s.ContainerName);
    if (is(n, "location")) return read(c, s.Location);
    if (is(n, "targetUri")) return read(c, s.TargetURI);
    return skip(c);
  });
}

Result<void> read(Cur& c, ClientInfo& i) {
  return object(c, [&](std::string_view n) {
    if (is(n, "name")) return read(c, i.Name);
    if (is(n, "version")) return read(c, i.Version);
    return skip(c);
  });
}

Result<void> read(Cur& c, ShowMessageParams& p) {
  return object(c, [&](std::string_view n) {
    if (is(n, "type")) return read(c, p.Type);
    if (is(n, "message")) return read(c, p.Message);
    return skip(c);
  });
}

Result<void> read(Cur& c, InitializeResult& r) {
  return object(c, [&](std::string_view n) {
    if (is(n, "capabilities")) return readRaw(c, r.Capabilities);
    if (is(n, "serverInfo")) return read(c, r.ServerInfo);
    return skip(c);
  });
}

// Code and message are kept; the data member that JSON-RPC allows in an error is skipped like any
// unknown one.
Result<void> read(Cur& c, rpcError& e) {
  return object(c, [&](std::string_view n) {
    if (is(n, "code")) return read(c, e.Code);
    if (is(n, "message")) return read(c, e.Message);
    return skip(c);
  });
}

// ---- writers ----

void write(std::string& out, const Position& p);
void write(std::string& out, const Range& r);
void write(std::string& out, const Location& l);
void write(std::string& out, const TextEdit& e);
void write(std::string& out, const ContentChange& ch);
void write(std::string& out, const Diagnostic& d);
void write(std::string& out, const WorkspaceFolder& f);
// As with the readers, the element's writer must be declared before the body of this template, so
// a new element type for a written list needs a line in this block.
template <class T>
void write(std::string& out, const std::vector<T>& v);

void str(std::string& out, std::string_view s) { json::AppendQuoted(out, s); }

void write(std::string& out, const Position& p) {
  out += Sprintf(R"({"line":%d,"character":%d})", p.Line, p.Character);
}

void write(std::string& out, const Range& r) {
  out += "{\"start\":";
  write(out, r.Start);
  out += ",\"end\":";
  write(out, r.End);
  out += '}';
}

template <class T>
void write(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    write(out, v[i]);
  }
  out += ']';
}

void write(std::string& out, const Location& l) {
  out += "{\"uri\":";
  str(out, l.URI);
  out += ",\"range\":";
  write(out, l.Range);
  out += '}';
}

void write(std::string& out, const TextEdit& e) {
  out += "{\"range\":";
  write(out, e.Range);
  out += ",\"newText\":";
  str(out, e.NewText);
  out += '}';
}

void write(std::string& out, const TextDocumentIdentifier& d) {
  out += "{\"uri\":";
  str(out, d.URI);
  out += '}';
}

void write(std::string& out, const VersionedTextDocumentIdentifier& d) {
  out += "{\"uri\":";
  str(out, d.URI);
  out += Sprintf(",\"version\":%d}", d.Version);
}

void write(std::string& out, const TextDocumentItem& d) {
  out += "{\"uri\":";
  str(out, d.URI);
  out += ",\"languageId\":";
  str(out, d.LanguageID);
  out += Sprintf(",\"version\":%d,\"text\":", d.Version);
  str(out, d.Text);
  out += '}';
}

void write(std::string& out, const ContentChange& ch) {
  out += '{';
  // The range is left out, not written as zeros: a change without one replaces the whole text,
  // while 0:0 to 0:0 would insert at its start.
  if (ch.Range) {
    out += "\"range\":";
    write(out, *ch.Range);
    out += ',';
  }
  out += "\"text\":";
  str(out, ch.Text);
  out += '}';
}

void write(std::string& out, const FormattingOptions& f) {
  out += Sprintf(R"({"tabSize":%d,"insertSpaces":%t})", f.TabSize, f.InsertSpaces);
}

void write(std::string& out, const Diagnostic& d) {
  out += "{\"range\":";
  write(out, d.Range);
  out += Sprintf(",\"severity\":%d,\"source\":", d.Severity);
  str(out, d.Source);
  out += ",\"message\":";
  str(out, d.Message);
  // Data is JSON text already, so it is appended without quoting; run through str it would reach
  // the server as a string.
  if (!d.Data.empty()) {
    out += ",\"data\":";
    out += d.Data;
  }
  out += '}';
}

void write(std::string& out, const ClientInfo& i) {
  out += "{\"name\":";
  str(out, i.Name);
  out += ",\"version\":";
  str(out, i.Version);
  out += '}';
}

void write(std::string& out, const WorkspaceFolder& f) {
  out += "{\"uri\":";
  str(out, f.URI);
  out += ",\"name\":";
  str(out, f.Name);
  out += '}';
}

// Appends ,"name":raw for a non-empty raw member; first tells whether a comma is due.
void rawMember(std::string& out, std::string_view name, std::string_view raw) {
  if (raw.empty()) return;
  // The last character written tells whether a comma is due: after "{" this is the object's first
  // member, after anything else it is not. The opening brace must therefore be in out already;
  // back() on an empty string is undefined.
  if (out.back() != '{') out += ',';
  str(out, name);
  out += ':';
  out += raw;
}

// The braces are spread over several steps, so the order matters: the workspace object stays open
// for its optional members and is closed by the first character of the next Sprintf. Empty raw
// members vanish altogether, whereas the booleans written by Sprintf appear even when false.
void write(std::string& out, const ClientCapabilities& cc) {
  const auto& w = cc.Workspace;
  out += Sprintf(R"({"workspace":{"workspaceFolders":%t,"configuration":%t)", w.WorkspaceFolders,
                 w.Configuration);
  rawMember(out, "workspaceEdit", w.WorkspaceEdit);
  if (w.ApplyEdit) out += ",\"applyEdit\":true";
  const auto& t = cc.TextDocument;
  const auto& s = t.Synchronization;
  // Closes workspace, writes synchronization whole and leaves textDocument open for the raw
  // members that follow.
  out += Sprintf(R"(},"textDocument":{"synchronization":{"dynamicRegistration":%t,"didSave":%t,"willSave":%t})",
                 s.DynamicRegistration, s.DidSave, s.WillSave);
  rawMember(out, "completion", t.Completion);
  rawMember(out, "hover", t.Hover);
  rawMember(out, "definition", t.Definition);
  rawMember(out, "publishDiagnostics", t.PublishDiagnostics);
  rawMember(out, "formatting", t.Formatting);
  rawMember(out, "documentSymbol", t.DocumentSymbol);
  rawMember(out, "codeAction", t.CodeAction);
  rawMember(out, "rename", t.Rename);
  rawMember(out, "inlayHint", t.InlayHint);
  out += '}';
  // Comes after the brace that closes textDocument, so window lands beside workspace and
  // textDocument, not inside the latter.
  rawMember(out, "window", cc.Window);
  out += '}';
}

// The process id, rootUri and capabilities are always written, rootUri even as an empty string;
// the other members appear only when they are set or not empty.
void write(std::string& out, const InitializeParams& p) {
  out += Sprintf("{\"processId\":%d", p.ProcessID);
  if (p.ClientInfo) {
    out += ",\"clientInfo\":";
    write(out, *p.ClientInfo);
  }
  out += ",\"rootUri\":";
  str(out, p.RootURI);
  if (!p.RootPath.empty()) {
    out += ",\"rootPath\":";
    str(out, p.RootPath);
  }
  if (!p.WorkspaceFolders.empty()) {
    out += ",\"workspaceFolders\":";
    write(out, p.WorkspaceFolders);
  }
  out += ",\"capabilities\":";
  write(out, p.Capabilities);
  if (!p.InitializationOptions.empty()) {
    jsonObject o;
    // The values are JSON text already, so a string option must carry its own quotes. The map's
    // order gives the sorted keys.
    for (const auto& [k, v] : p.InitializationOptions) o.Raw(k, v);
    out += ",\"initializationOptions\":";
    out += o.Done();
  }
  out += '}';
}

// Whether raw is exactly one JSON value.
Result<void> checkRaw(std::string_view raw) {
  Cur c(raw);
  if (auto r = c.Skip(); !r) return Fail(r.error());
  // Skip stops behind the first value, so without this step a text such as 1 2 would pass.
  return c.End();
}

}  // namespace

// ---- decoding entry points ----

namespace {

// The elements of the array that is next that read as items; the others are left out.
Result<void> readDecodableItems(Cur& c, std::vector<CompletionItem>& out) {
  if (c.TakeNull()) return Ok();
  return c.Elements([&]() -> Result<void> {
    // The element is passed as a whole before it is read. If its members then fail to read, c
    // already stands behind it and the loop goes on; a failure of Skip itself means the array is
    // broken and ends the loop.
    auto raw = c.Skip();
    if (!raw) return Fail(raw.error());
    Cur one(*raw);
    CompletionItem it;
    // The item is new for each element, so what a failed read left in it is dropped with it. A
    // null element reads without error and adds an item with default fields.
    if (read(one, it)) out.push_back(std::move(it));
    return Ok();
  });
}

}  // namespace

// Reports no error: when the text breaks off half way, the items read before that point are still
// returned. A null, a number or a string gives an empty list.
std::vector<CompletionItem> DecodeCompletionItems(std::string_view json) {
  Cur c(json);
  std::vector<CompletionItem> out;
  if (c.Peek() == Cur::Kind::Array) {
    (void)readDecodableItems(c, out);
    return out;
  }
  (void)object(c, [&](std::string_view n) {
    if (is(n, "items")) return readDecodableItems(c, out);
    return skip(c);
  });
  return out;
}

template <class T>
Result<T> Decode(std::string_view text) {
  Cur c(text);
  T v{};
  if (auto r = read(c, v); !r) return Fail(r.error());
  // Text after the value is an error as well. The text null, on the other hand, decodes to a
  // record with its defaults.
  if (auto r = c.End(); !r) return Fail(r.error());
  return v;
}

template <class T>
std::string Encode(const T& v) {
  std::string out;
  write(out, v);
  return out;
}

// The header only declares Decode and Encode, so each type that other sources use must be
// instantiated here or in the matching list below; otherwise the build fails at link time. Records
// that occur only inside others, such as TextDocumentEdit, need no line.
#define KESTRAVA_DECODE(T) template Result<T> Decode<T>(std::string_view);
KESTRAVA_DECODE(Position)
KESTRAVA_DECODE(Range)
KESTRAVA_DECODE(Location)
KESTRAVA_DECODE(LocationLink)
KESTRAVA_DECODE(TextEdit)
KESTRAVA_DECODE(Diagnostic)
KESTRAVA_DECODE(PublishDiagnosticsParams)
KESTRAVA_DECODE(CompletionItem)
KESTRAVA_DECODE(CompletionList)
KESTRAVA_DECODE(MarkupContent)
KESTRAVA_DECODE(Hover)
KESTRAVA_DECODE(Command)
KESTRAVA_DECODE(CodeAction)
KESTRAVA_DECODE(WorkspaceEdit)
KESTRAVA_DECODE(InlayLabel)
KESTRAVA_DECODE(InlayHint)
KESTRAVA_DECODE(DocumentSymbol)
KESTRAVA_DECODE(SymbolInformation)
KESTRAVA_DECODE(ClientInfo)
KESTRAVA_DECODE(ShowMessageParams)
KESTRAVA_DECODE(InitializeResult)
KESTRAVA_DECODE(std::string)
KESTRAVA_DECODE(std::vector<std::string>)
KESTRAVA_DECODE(std::vector<MarkupContent>)
KESTRAVA_DECODE(std::vector<CompletionItem>)
KESTRAVA_DECODE(std::vector<Location>)
KESTRAVA_DECODE(std::vector<TextEdit>)
KESTRAVA_DECODE(std::vector<CodeAction>)
KESTRAVA_DECODE(std::vector<InlayHint>)
KESTRAVA_DECODE(std::vector<DocumentSymbol>)
KESTRAVA_DECODE(std::vector<SymbolInformation>)
#undef KESTRAVA_DECODE

#define KESTRAVA_ENCODE(T) template std::string Encode<T>(const T&);
KESTRAVA_ENCODE(Position)
KESTRAVA_ENCODE(Range)
KESTRAVA_ENCODE(Location)
KESTRAVA_ENCODE(TextEdit)
KESTRAVA_ENCODE(TextDocumentIdentifier)
KESTRAVA_ENCODE(VersionedTextDocumentIdentifier)
KESTRAVA_ENCODE(TextDocumentItem)
KESTRAVA_ENCODE(ContentChange)
KESTRAVA_ENCODE(FormattingOptions)
KESTRAVA_ENCODE(Diagnostic)
KESTRAVA_ENCODE(ClientCapabilities)
KESTRAVA_ENCODE(InitializeParams)
KESTRAVA_ENCODE(std::vector<Diagnostic>)
KESTRAVA_ENCODE(std::vector<ContentChange>)
#undef KESTRAVA_ENCODE

Result<std::vector<std::string>> rawElements(std::string_view text) {
  // Elements are cut out, not decoded: [1,{"a":[2]}] gives the texts 1 and {"a":[2]}, and a null
  // element gives "null".
  Cur c(text);
  std::vector<std::string> out;
  auto r = c.Elements([&]() -> Result<void> {
    out.emplace_back();
    return readRaw(c, out.back());
  });
  if (!r) return Fail(r.error());
  if (auto e = c.End(); !e) return Fail(e.error());
  return out;
}

// ---- record methods that decode ----

std::string CompletionItem::DocumentationText() const {
  if (Documentation.empty()) return {};
  // A null documentation was stored as "null" and decodes to a record without members, so it too
  // yields an empty string.
  auto m = Decode<MarkupContent>(Documentation);
  return m ? m->Value : std::string();
}

std::string Hover::Text() const {
  if (Contents.empty()) return {};
  // The single form is tried first; it takes a string, an object or a null and fails on an array,
  // which then goes to the list form. There ["a",{"value":"b"}] gives "a\n\nb\n\n", the last
  // element followed by a blank line as well.
  if (auto one = Decode<MarkupContent>(Contents)) return one->Value;
  if (auto list = Decode<std::vector<MarkupContent>>(Contents)) {
    std::string out;
    for (const auto& m : *list) out += m.Value + "\n\n";
    return out;
  }
  return {};
}

// Parts are joined without a separator, so "x" and ": int" give "x: int"; any spacing has to be in
// the parts themselves.
std::string InlayLabel::Text() const {
  std::string out;
  for (const auto& p : Parts) out += p;
  return out;
}

std::map<std::string, std::vector<TextEdit>> WorkspaceEdit::ByFile() const {
  auto out = Changes;
  for (const auto& dc : DocumentChanges) {
    // Indexing creates the entry for a file not seen yet, so a document change without edits still
    // lists its file. For a file in both forms the edits add up, those of the changes map first;
    // the document versions are lost here.
    auto& list = out[dc.URI];
    list.insert(list.end(), dc.Edits.begin(), dc.Edits.end());
  }
  return out;
}

ClientCapabilities defaultCapabilities() {
  ClientCapabilities c;
  // Filled by position: workspaceFolders, configuration, the raw workspaceEdit, applyEdit.
  // Reordering the struct's fields could swap the booleans without a compile error.
  c.Workspace = {true, true, R"({"documentChanges":true,"failureHandling":"abort"})", true};
  auto& t = c.TextDocument;
  // In field order: no dynamic registration, didSave announced, willSave not. Formatting and
  // Rename are separate raw texts; Formatting is not set here, so the writer leaves it out.
  t.Synchronization = {false, true, false};
  t.Completion =
      R"({"completionItem":{"documentationFormat":["markdown","plaintext"],"snippetSupport":true},"contextSupport":true})";
  t.Hover = R"({"contentFormat":["markdown","plaintext"]})";
  // Tells servers to answer with plain locations instead of the link form.
  t.Definition = R"({"linkSupport":false})";
  t.PublishDiagnostics = R"({"relatedInformation":false})";
  t.DocumentSymbol = R"({"hierarchicalDocumentSymbolSupport":true})";
  // The resolveSupport entry allows a server to send an action without its edit and deliver that
  // on a resolve request, which is what CodeAction::Raw is kept for.
  t.CodeAction =
      R"({"codeActionLiteralSupport":{"codeActionKind":{"valueSet":["","quickfix","refactor","refactor.extract",)"
      R"("refactor.inline","refactor.rewrite","source","source.organizeImports","source.fixAll"]}},)"
      R"("dataSupport":true,"isPreferredSupport":true,"resolveSupport":{"properties":["edit"]}})";
  t.Rename = R"({"prepareSupport":false})";
  t.InlayHint =
      R"({"dynamicRegistration":false,"resolveSupport":{"properties":["tooltip","textEdits","label.tooltip",)"
      R"("label.location","label.command"]}})";
  return c;
}

// ---- the builder ----

void jsonObject::name(std::string_view n) {
  // out_ starts as "{", so a length of one means that no member has been written and no comma is
  // due.
  if (out_.size() > 1) out_ += ',';
  str(out_, n);
  out_ += ':';
}

jsonObject& jsonObject::Str(std::string_view n, std::string_view v) {
  name(n);
  str(out_, v);
  return *this;
}

jsonObject& jsonObject::Int(std::string_view n, int64_t v) {
  name(n);
  out_ += Sprintf("%d", v);
  return *this;
}

jsonObject& jsonObject::Bool(std::string_view n, bool v) {
  name(n);
  out_ += v ? "true" : "false";
  return *this;
}

// The text is appended unchecked and must be one complete JSON value; an empty one would leave a
// name without a value and spoil the object.
jsonObject& jsonObject::Raw(std::string_view n, std::string_view json) {
  name(n);
  out_ += json;
  return *this;
}

std::string jsonObject::Done() {
  out_ += '}';
  // Moves the buffer out, so Done is the last call on a builder; it cannot be used for a second
  // object.
  return std::move(out_);
}

std::string didOpenParams(std::string_view uri, std::string_view languageID, int64_t version, const rope::Text& text) {
  std::string out = "{\"textDocument\":{\"uri\":";
  str(out, uri);
  out += ",\"languageId\":";
  str(out, languageID);
  // The quote that opens the text is written by hand, because the leaves below are escaped without
  // quotes of their own; the matching one comes after the last leaf.
  out += Sprintf(",\"version\":%d,\"text\":\"", version);
  // Room for the unescaped text and the closing characters, which spares repeated regrowth on
  // large files. Escapes can still make the string longer than this.
  out.reserve(out.size() + size_t(text.Len()) + 16);
  // Leaves never cut a character, so each is escaped alone.
  text.Chunks(0, text.Len(), [&](std::string_view leaf) {
    json::AppendEscaped(out, leaf);
    return true;
  });
  // Closes the text string, the textDocument object and the params object, in that order.
  out += "\"}}";
  return out;
}

std::string jsonStrings(const std::vector<std::string>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    str(out, v[i]);
  }
  return out + "]";
}

// ---- messages ----

Result<message> decodeMessage(std::string_view body) {
  Cur c(body);
  message m;
  // Checked here because Members is called directly and not through object, which would let a null
  // pass as an empty message.
  if (c.Peek() != Cur::Kind::Object) return Fail(c.Bad("object expected"));
  auto r = c.Members([&](std::string_view n) -> Result<void> {
    if (is(n, "jsonrpc")) return read(c, m.JSONRPC);
    if (is(n, "id")) {
      auto k = c.Peek();
      // A null id counts as no id: m.ID stays unset.
      if (k == Cur::Kind::Null) return skip(c);
      if (k != Cur::Kind::Number && k != Cur::Kind::String) return Fail(c.Bad("id neither a number nor a string"));
      auto raw = c.Skip();
      if (!raw) return Fail(raw.error());
      // A number must also read as a 64-bit integer, or the whole message is refused. The value
      // itself is dropped; a second cursor does the reading, since c has already passed the id.
      if (k == Cur::Kind::Number) {
        int64_t v = 0;
        Cur num(*raw);
        if (auto ok = num.ReadInt(v); !ok) return ok;
      }
      // Kept as raw text, quotes included, so that 1 and "1" stay different ids and encodeMessage
      // can write either back unchanged.
      m.ID.emplace(*raw);
      return Ok();
    }
    if (is(n, "method")) return read(c, m.Method);
    if (is(n, "params")) return readRaw(c, m.Params);
    // A null result is stored as "null", which tells an answer with a null result from a message
    // that has no result at all.
    if (is(n, "result")) return readRaw(c, m.Result);
    if (is(n, "error")) return read(c, m.Error);
    return skip(c);
  });
  if (!r) return Fail(r.error());
  if (auto e = c.End(); !e) return Fail(e.error());
  return m;
}

Result<std::string> encodeMessage(const message& m) {
  // Params, result and id are spliced into the output as they are, so each is checked first: one
  // broken text would make the whole message unreadable.
  for (const std::string* raw : {&m.Params, &m.Result}) {
    if (!raw->empty()) {
      if (auto r = checkRaw(*raw); !r) return Fail(r.error());
    }
  }
  if (m.ID) {
    if (auto r = checkRaw(*m.ID); !r) return Fail(r.error());
  }
  std::string out = "{";
  // Same rule as in the builder: more than the opening brace means a member precedes. The version
  // is written first and needs no call; rawMember finds out about its comma by itself.
  auto sep = [&] {
    if (out.size() > 1) out += ',';
  };
  if (!m.JSONRPC.empty()) {
    out += "\"jsonrpc\":";
    str(out, m.JSONRPC);
  }
  if (m.ID) {
    sep();
    out += "\"id\":" + *m.ID;
  }
  if (!m.Method.empty()) {
    sep();
    out += "\"method\":";
    str(out, m.Method);
  }
  rawMember(out, "params", m.Params);
  rawMember(out, "result", m.Result);
  if (m.Error) {
    sep();
    out += Sprintf("\"error\":{\"code\":%d,\"message\":", m.Error->Code);
    str(out, m.Error->Message);
    out += '}';
  }
  out += '}';
  return out;
}

bool validJSON(std::string_view text) { return bool(checkRaw(text)); }

std::vector<std::string> configSections(std::string_view params) {
  std::vector<std::string> sections;
  Cur c(params);
  auto r = object(c, [&](std::string_view n) -> Result<void> {
    if (!is(n, "items")) return skip(c);
    if (c.TakeNull()) return Ok();
    return c.Elements([&]() -> Result<void> {
      // One entry per requested item, even for a null or one without a section, so that the
      // answers can be matched to the items by position: [{"section":"a"},{}] gives "a" and "".
      sections.emplace_back();
      return object(c, [&](std::string_view k) {
        if (is(k, "section")) return read(c, sections.back());
        return skip(c);
      });
    });
  });
  // A partly read list is thrown away. Null params or a missing items member are no error and give
  // an empty list as well.
  if (!r || !c.End()) return {};
  return sections;
}

std::string applyEditResult(bool applied, std::string_view failureReason) {
  jsonObject o;
  o.Bool("applied", applied);
  // The reason is given only for a refused edit: success is just {"applied":true}, whatever the
  // caller passed as the reason.
  if (!applied) o.Str("failureReason", failureReason);
  return o.Done();
}

}  // namespace kestrava::lsp
