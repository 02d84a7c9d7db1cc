// The text of a session file and of "last.json".
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>

#include "app/shell/session.h"
#include "base/json.h"
#include "base/log.h"

namespace kestrava::app {
namespace {

// Two-space indented JSON, written member by member.
class writer {
 public:
  // `"key": ` on a line of its own at the given depth.
  void member(int depth, std::string_view key) {
    item(depth);
    json::AppendQuoted(out, key);
    out += ": ";
  }
  // The separator and indentation before an array element or a member.
  void item(int depth) {
    // first_ says whether the innermost open container is still empty: the first entry gets only
    // the line break, later ones a comma before it. It is a single flag, not a stack, which works
    // because close() sets it for the container outside.
    out += first_ ? "\n" : ",\n";
    first_ = false;
    out.append(size_t(depth) * 2, ' ');
  }
  void open(char c) {
    out += c;
    first_ = true;
  }
  // The line break is written even if nothing stands between the brackets, so an empty container
  // would not come out as [] or {}. Callers therefore skip empty lists and maps, or write null.
  void close(int depth, char c) {
    out += '\n';
    out.append(size_t(depth) * 2, ' ');
    out += c;
    // The container just closed is itself an entry of the one around it, so whatever follows there
    // needs a comma.
    first_ = false;
  }
  void str(std::string_view s) { json::AppendQuoted(out, s); }
  void boolean(bool b) { out += b ? "true" : "false"; }
  void integer(int64_t n) {
    // An int64_t takes at most 20 characters with its sign. to_chars adds no terminating zero, so
    // the returned pointer marks the end of the text.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  }
  // The shortest text that reads back as the same value of its type.
  template <typename F>
  void number(F f) {
    // JSON has no spelling for infinity or NaN. The fault is only remembered here and writing goes
    // on; encodeSession asks bad() once at the end instead of checking after each number.
    if (!std::isfinite(f)) bad_ = true;
    char buf[32];
    // The type of f matters: 0.1f comes out as 0.1, while the same value widened to double would
    // come out as 0.10000000149011612.
    out.append(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
  }
  bool bad() const { return bad_; }

  std::string out;

 private:
  bool first_ = true;
  bool bad_ = false;
};

// Depths are fixed by where the list sits: the path is a member at depth 2, its records are at 3
// and their members at 4. The list must not be empty.
void writeBreakpoints(writer& w, const std::vector<bpJSON>& list) {
  w.open('[');
  for (const bpJSON& b : list) {
    w.item(3);
    w.open('{');
    w.member(4, "line");
    w.integer(b.line);
    if (!b.cond.empty()) {
      w.member(4, "cond");
      w.str(b.cond);
    }
    w.member(4, "enabled");
    w.boolean(b.enabled);
    w.close(3, '}');
  }
  w.close(2, ']');
}

void writeInts(writer& w, const std::vector<int64_t>& list) {
  w.open('[');
  for (int64_t n : list) {
    w.item(2);
    w.integer(n);
  }
  w.close(1, ']');
}

// Tells whether a path has at least one breakpoint. A map holding only empty lists must count as
// empty, or "breakpoints" would be written as an object with nothing in it.
bool anyBreakpoints(const sessionState& s) {
  for (const auto& [path, list] : s.breakpoints)
    if (!list.empty()) return true;
  return false;
}

// The order of these calls is the order of members in the file, which the golden texts in the
// tests compare byte by byte. A new member also needs a reader in decodeSession, which would
// otherwise ignore it.
void writeMembers(writer& w, const sessionState& s) {
  w.member(1, "root");
  w.str(s.root);
  w.member(1, "tabs");
  if (s.tabs.empty()) {
    w.out += "null";
  } else {
    w.open('[');
    for (const std::string& t : s.tabs) {
      w.item(2);
      w.str(t);
    }
    w.close(1, ']');
  }
  w.member(1, "active");
  w.str(s.active);
  if (anyBreakpoints(s)) {
    w.member(1, "breakpoints");
    w.open('{');
    for (const auto& [path, list] : s.breakpoints) {
      if (list.empty()) continue;
      w.member(2, path);
      writeBreakpoints(w, list);
    }
    w.close(1, '}');
  }
  w.member(1, "panel");
  w.boolean(s.panel);
  w.member(1, "panelTab");
  w.integer(s.panelTab);
  w.member(1, "panelH");
  w.number(s.panelH);
  if (!s.panelOrder.empty()) {
    w.member(1, "panelOrder");
    writeInts(w, s.panelOrder);
  }
  w.member(1, "sidebar");
  w.boolean(s.sidebar);
  w.member(1, "sidebarW");
  w.number(s.sidebarW);
  w.member(1, "panelKind");
  w.integer(s.panelKind);
  w.member(1, "light");
  w.boolean(s.light);
  w.member(1, "shellIdx");
  w.integer(s.shellIdx);
  if (!s.terms.empty()) {
    w.member(1, "terms");
    writeInts(w, s.terms);
  }
  w.member(1, "termIdx");
  w.integer(s.termIdx);
  if (!s.cursors.empty()) {
    w.member(1, "cursors");
    w.open('{');
    for (const auto& [path, c] : s.cursors) {
      w.member(2, path);
      w.open('{');
      w.member(3, "line");
      w.integer(c.line);
      w.member(3, "column");
      w.integer(c.column);
      w.member(3, "scrollY");
      w.number(c.scrollY);
      w.close(2, '}');
    }
    w.close(1, '}');
  }
}

using member = std::function<Result<void>(const json::Value&)>;

// Applies each member of an object to the reader of its name (in any letter case).
Result<void> readObject(const json::Value& v, std::string_view what,
                        std::initializer_list<std::pair<std::string_view, member>> readers) {
  // Null leaves the target as it is, so a text of just "null" decodes to a session of defaults,
  // like "{}".
  if (v.is_null()) return Ok();
  if (!v.is_object()) return Fail(json::TypeError(what, v, "an object"));
  for (const auto& [k, m] : v.items()) {
    for (const auto& [name, read] : readers) {
      if (!json::EqualFold(k, name)) continue;
      // The first reader that fails ends the object; what earlier readers stored stays in the
      // target, so callers must drop it on failure.
      if (auto r = read(m); !r) return r;
      break;
    }
  }
  return Ok();
}

template <typename T>
Result<void> readList(const json::Value& v, std::string_view field, std::vector<T>& out,
                      Result<void> (*read)(const json::Value&, std::string_view, T&)) {
  if (v.is_null()) return Ok();
  if (!v.is_array()) return Fail(json::TypeError(field, v, "an array"));
  // A list given twice, say as "tabs" and "TABS", is replaced by the one read later and not joined
  // to it. After a failure out holds the elements read so far.
  out.clear();
  for (const auto& e : v) {
    T x{};
    if (auto r = read(e, field, x); !r) return r;
    out.push_back(std::move(x));
  }
  return Ok();
}

Result<void> readBreakpoint(const json::Value& v, bpJSON& b) {
  Result<void> r;
  if (v.is_number()) {
    b.enabled = true;
    r = json::ReadInt64(v, "line", b.line);
  } else if (v.is_object()) {
    r = readObject(v, "breakpoint",
                   {{"line", [&](const json::Value& m) { return json::ReadInt64(m, "line", b.line); }},
                    {"cond", [&](const json::Value& m) { return json::ReadString(m, "cond", b.cond); }},
                    {"enabled", [&](const json::Value& m) { return json::ReadBool(m, "enabled", b.enabled); }}});
  } else {
    return Fail(json::TypeError("breakpoint", v, "a number or an object"));
  }
  // Lines are kept as int.
  if (r && (b.line < INT_MIN || b.line > INT_MAX)) return Fail("line: out of range");
  return r;
}

// One file's list: an element that is no breakpoint costs that element only.
Result<void> readBreakpointList(const std::string& path, const json::Value& v, std::vector<bpJSON>& out) {
  if (v.is_null()) return Ok();
  if (!v.is_array()) return Fail(json::TypeError("breakpoints", v, "an array"));
  out.clear();
  for (size_t i = 0; i < v.size(); ++i) {
    bpJSON b;
    if (auto r = readBreakpoint(v[i], b); !r) {
      // The logged position i counts from 0, so the second element is reported as 1.
      Logf("会话中 %q 的第 %d 个断点无法读取，已跳过: %v", path, i, r.error());
      continue;
    }
    out.push_back(std::move(b));
  }
  return Ok();
}

// out[path] makes the entry before its list is read, so a path with null keeps an empty list. Both
// encodeSession and applySession pass over such entries. A path whose value is neither null nor an
// array fails the whole session.
Result<void> readBreakpoints(const json::Value& v, std::map<std::string, std::vector<bpJSON>>& out) {
  if (v.is_null()) return Ok();
  if (!v.is_object()) return Fail(json::TypeError("breakpoints", v, "an object"));
  for (const auto& [path, list] : v.items())
    if (auto r = readBreakpointList(path, list, out[path]); !r) return r;
  return Ok();
}

Result<void> readCursor(const json::Value& v, cursorJSON& c) {
  return readObject(v, "cursor",
                    {{"line", [&](const json::Value& m) { return json::ReadInt64(m, "line", c.line); }},
                     {"column", [&](const json::Value& m) { return json::ReadInt64(m, "column", c.column); }},
                     {"scrollY", [&](const json::Value& m) -> Result<void> {
                        if (m.is_null()) return Ok();
                        if (!m.is_number()) return Fail(json::TypeError("scrollY", m, "a number"));
                        c.scrollY = m.get<double>();
                        return Ok();
                      }}});
}

Result<void> readCursors(const json::Value& v, std::map<std::string, cursorJSON>& out) {
  if (v.is_null()) return Ok();
  if (!v.is_object()) return Fail(json::TypeError("cursors", v, "an object"));
  for (const auto& [path, c] : v.items()) {
    // A null caret makes no entry, so the document opens as if none had been saved. Unlike a bad
    // breakpoint, a malformed caret fails the whole session.
    if (c.is_null()) continue;
    cursorJSON cur;
    if (auto r = readCursor(c, cur); !r) return r;
    out[path] = cur;
  }
  return Ok();
}

}  // namespace

Result<std::string> encodeSession(const sessionState& s) {
  writer w;
  w.open('{');
  writeMembers(w, s);
  w.close(0, '}');
  // The text is already complete here, but it may contain "inf" or "nan", so it is thrown away and
  // an error returned in its place.
  if (w.bad()) return Fail("会话中有无法写成 JSON 的数值（无穷或 NaN）");
  // The move is spelled out because a member of a local object is not moved on return by itself.
  return std::move(w.out);
}

// The readers fill s through references while the document is walked. s is handed out only if all
// of them succeed, so a caller never gets a half-read session.
Result<sessionState> decodeSession(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc.error());
  sessionState s;
  using V = const json::Value&;
  auto r = readObject(
      *doc, "session",
      {{"root", [&](V m) { return json::ReadString(m, "root", s.root); }},
       {"tabs", [&](V m) { return readList<std::string>(m, "tabs", s.tabs, json::ReadString); }},
       {"active", [&](V m) { return json::ReadString(m, "active", s.active); }},
       {"breakpoints", [&](V m) { return readBreakpoints(m, s.breakpoints); }},
       {"panel", [&](V m) { return json::ReadBool(m, "panel", s.panel); }},
       {"panelTab", [&](V m) { return json::ReadInt64(m, "panelTab", s.panelTab); }},
       {"panelH", [&](V m) { return json::ReadFloat32(m, "panelH", s.panelH); }},
       {"panelOrder", [&](V m) { return readList<int64_t>(m, "panelOrder", s.panelOrder, json::ReadInt64); }},
       {"sidebar", [&](V m) { return json::ReadBool(m, "sidebar", s.sidebar); }},
       {"sidebarW", [&](V m) { return json::ReadFloat32(m, "sidebarW", s.sidebarW); }},
       {"panelKind", [&](V m) { return json::ReadInt64(m, "panelKind", s.panelKind); }},
       {"light", [&](V m) { return json::ReadBool(m, "light", s.light); }},
       {"shellIdx", [&](V m) { return json::ReadInt64(m, "shellIdx", s.shellIdx); }},
       {"terms", [&](V m) { return readList<int64_t>(m, "terms", s.terms, json::ReadInt64); }},
       {"termIdx", [&](V m) { return json::ReadInt64(m, "termIdx", s.termIdx); }},
       {"cursors", [&](V m) { return readCursors(m, s.cursors); }}});
  if (!r) return Fail(r.error());
  return s;
}

// saveSession compares this text with the bytes of the file on disk to decide whether to write, so
// the same root must give the same text each time.
std::string encodeLast(std::string_view root) {
  std::string out = "{\"root\":";
  json::AppendQuoted(out, root);
  out += '}';
  return out;
}

std::string decodeLastRoot(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return {};
  std::string root;
  auto r = readObject(*doc, "last", {{"root", [&](const json::Value& m) { return json::ReadString(m, "root", root); }}});
  // A root that is missing and one of the wrong type both end as the empty string, which
  // lastWorkspace takes as no workspace.
  return r ? root : std::string();
}

}  // namespace kestrava::app
