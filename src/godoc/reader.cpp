#include "godoc/reader.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"

namespace kestrava::godoc {
namespace {

using files::goTok;

struct comment {
  int64_t start = 0, end = 0;
  int64_t line = 0, endLine = 0;
};

// A token other than a comment, with its lines and the doc comment it follows.
struct tok {
  goTok kind = goTok::End;
  int64_t start = 0, end = 0;
  int64_t line = 0, endLine = 0;
  int lead = -1, leadEnd = -1;  // comments [lead, leadEnd) form the lead comment; -1 without one
  size_t match = 0;             // for a bracket, the index of its partner
};

bool isOpen(goTok k) { return k == goTok::LParen || k == goTok::LBrack || k == goTok::LBrace; }
bool isClose(goTok k) { return k == goTok::RParen || k == goTok::RBrack || k == goTok::RBrace; }
goTok closerOf(goTok k) {
  return k == goTok::LParen ? goTok::RParen : k == goTok::LBrack ? goTok::RBrack : goTok::RBrace;
}

// Counts lines forward through the source as the scanner hands out tokens.
class lineCounter {
 public:
  explicit lineCounter(std::string_view src) : src_(src) {}
  int64_t at(int64_t offset) {
    for (size_t p = size_t(pos_); p < size_t(offset);) {
      const void* nl = std::memchr(src_.data() + p, '\n', size_t(offset) - p);
      if (!nl) break;
      line_++;
      p = size_t(static_cast<const char*>(nl) - src_.data()) + 1;
    }
    pos_ = offset;
    return line_;
  }

 private:
  std::string_view src_;
  int64_t pos_ = 0, line_ = 1;
};

// Which of the comments between two tokens is the later token's doc comment, by the Go
// parser's rule: comments are grouped while each starts at most one line below the end of
// the previous; a group that starts on the line of the previous token is that token's line
// comment; the last group is the doc comment when it ends on the line just above the token.
void findLead(const std::vector<comment>& cs, int first, int64_t prevLine, tok& t) {
  const int n = int(cs.size());
  int i = first;
  if (i < n && cs[size_t(i)].line == prevLine) {
    int64_t end = cs[size_t(i)].line;
    while (i < n && cs[size_t(i)].line <= end) end = cs[size_t(i++)].endLine;
  }
  int groupStart = -1;
  int64_t end = -1;
  while (i < n) {
    groupStart = i;
    end = cs[size_t(i)].line;
    while (i < n && cs[size_t(i)].line <= end + 1) end = cs[size_t(i++)].endLine;
  }
  if (groupStart >= 0 && end + 1 == t.line) {
    t.lead = groupStart;
    t.leadEnd = n;
  }
}

std::string describe(std::string_view src, const tok& t) {
  const std::string_view text = src.substr(size_t(t.start), size_t(t.end - t.start));
  switch (t.kind) {
    case goTok::End: return "EOF";
    case goTok::Semicolon: return t.start == t.end ? "newline" : "';'";
    case goTok::Ident: return "IDENT " + std::string(text);
    case goTok::Number:
    case goTok::Rune:
    case goTok::String:
    case goTok::RawString: return "literal " + std::string(text);
    default: return "'" + std::string(text) + "'";
  }
}

class declReader {
 public:
  explicit declReader(std::string_view src) : src_(src) {}

  std::expected<fileDecls, files::goSyntaxError> read() {
    if (!lex()) return std::unexpected(*err_);
    fileDecls f;
    packageClause(f);
    while (!err_ && cur().kind != goTok::End) topLevel(f);
    if (err_) return std::unexpected(*err_);
    return f;
  }

 private:
  // Tokens without comments, brackets matched, each with its doc comment. Semicolons
  // inserted at a line end are passed over when comments are grouped: Go's scanner puts
  // them before a comment that ends the line, the program's scanner after it.
  bool lex() {
    files::goScanner s(src_);
    lineCounter lines(src_);
    std::vector<size_t> open;
    int pending = 0;
    int64_t prevLine = 0;
    for (;;) {
      const files::goToken g = s.next();
      const int64_t line = lines.at(g.start);
      const bool multiLine = g.kind == goTok::Comment || g.kind == goTok::RawString;
      const int64_t endLine = multiLine ? line + std::count(src_.begin() + g.start, src_.begin() + g.end, '\n') : line;
      if (g.kind == goTok::Comment) {
        comments_.push_back({g.start, g.end, line, endLine});
        continue;
      }
      tok t{g.kind, g.start, g.end, line, endLine};
      if (!(g.kind == goTok::Semicolon && g.start == g.end)) {
        findLead(comments_, pending, prevLine, t);
        pending = int(comments_.size());
        prevLine = endLine;
      }
      if (isOpen(t.kind)) open.push_back(toks_.size());
      if (isClose(t.kind)) {
        if (open.empty() || closerOf(toks_[open.back()].kind) != t.kind) {
          fail(t, "unbalanced '" + std::string(text(t)) + "'");
          break;
        }
        toks_[open.back()].match = toks_.size();
        t.match = open.back();
        open.pop_back();
      }
      toks_.push_back(t);
      if (g.kind == goTok::End) break;
    }
    if (s.error() && (!err_ || s.error()->offset <= err_->offset)) err_ = s.error();
    if (!err_ && !open.empty()) fail(toks_[open.back()], "unclosed '" + std::string(text(toks_[open.back()])) + "'");
    return !err_;
  }

  const tok& cur() const { return toks_[i_]; }
  std::string_view text(const tok& t) const { return src_.substr(size_t(t.start), size_t(t.end - t.start)); }
  bool isKeyword(const tok& t, std::string_view k) const { return t.kind == goTok::Keyword && text(t) == k; }
  void next() {
    if (i_ + 1 < toks_.size()) i_++;
  }

  void fail(const tok& t, std::string msg) {
    if (!err_) err_ = files::errorAt(src_, t.start, std::move(msg));
  }
  void expected(std::string_view what) { fail(cur(), Sprintf("expected %s, found %s", what, describe(src_, cur()))); }

  void expectSemi() {
    if (cur().kind == goTok::Semicolon) return next();
    if (cur().kind != goTok::End && cur().kind != goTok::RParen) expected("';'");
  }

  std::optional<std::string> leadText(const tok& t) const {
    if (t.lead < 0) return std::nullopt;
    std::vector<std::string_view> list;
    for (int c = t.lead; c < t.leadEnd; c++) {
      const comment& k = comments_[size_t(c)];
      list.push_back(src_.substr(size_t(k.start), size_t(k.end - k.start)));
    }
    return commentText(list);
  }

  void packageClause(fileDecls& f) {
    if (!isKeyword(cur(), "package")) return expected("'package'");
    next();
    if (cur().kind != goTok::Ident) return expected("package name");
    f.pkg = std::string(text(cur()));
    next();
    expectSemi();
  }

  void topLevel(fileDecls& f) {
    const tok& k = cur();
    if (k.kind == goTok::Keyword) {
      const std::string_view w = text(k);
      if (w == "func") return funcDecl(f);
      if (w == "import") return genDecl(nullptr, declKind::Var);
      if (w == "const") return genDecl(&f, declKind::Const);
      if (w == "var") return genDecl(&f, declKind::Var);
      if (w == "type") return genDecl(&f, declKind::Type);
    }
    expected("declaration");
  }

  // The end of the entry starting at i_: the semicolon or closing parenthesis at its level.
  size_t specEnd() {
    size_t j = i_;
    while (toks_[j].kind != goTok::Semicolon && toks_[j].kind != goTok::End && toks_[j].kind != goTok::RParen) {
      if (isClose(toks_[j].kind)) {
        i_ = j;
        expected("';'");
        return j;
      }
      j = isOpen(toks_[j].kind) ? toks_[j].match + 1 : j + 1;
    }
    return j;
  }

  // An import, const, var or type declaration; imports (out == nullptr) are only passed over.
  void genDecl(fileDecls* out, declKind kind) {
    decl d;
    d.kind = kind;
    d.doc = leadText(cur());
    importing_ = out == nullptr;
    next();
    if (cur().kind == goTok::LParen) {
      const size_t close = cur().match;
      next();
      while (!err_ && i_ < close) spec(d, leadText(cur()));
      i_ = close;
      next();
      expectSemi();
    } else {
      spec(d, std::nullopt);
    }
    if (out && !err_) out->decls.push_back(std::move(d));
  }

  void spec(decl& d, std::optional<std::string> doc) {
    const size_t b = i_, e = specEnd();
    if (err_) return;
    if (b == e) {
      i_ = b;
      return expected(d.kind == declKind::Type ? "type name" : "identifier");
    }
    if (d.kind == declKind::Type) {
      if (toks_[b].kind != goTok::Ident) return expected("type name");
      d.types.push_back({std::string(text(toks_[b])), std::move(doc)});
    } else if (!importing_ && !valueSpecOf(d, b, e)) {
      return;
    }
    i_ = e;
    if (cur().kind == goTok::Semicolon) next();
  }

  bool valueSpecOf(decl& d, size_t b, size_t e) {
    valueSpec v;
    size_t j = b;
    for (;;) {
      if (j >= e || toks_[j].kind != goTok::Ident) {
        i_ = j;
        expected("identifier");
        return false;
      }
      v.names.emplace_back(text(toks_[j++]));
      if (j < e && toks_[j].kind == goTok::Comma) {
        j++;
        continue;
      }
      break;
    }
    size_t assign = j;
    while (assign < e && !(toks_[assign].kind == goTok::Operator && text(toks_[assign]) == "="))
      assign = isOpen(toks_[assign].kind) ? toks_[assign].match + 1 : assign + 1;
    if (assign > j) v.type = baseTypeName(j, assign);
    v.hasValues = assign + 1 < e;
    d.values.push_back(std::move(v));
    return true;
  }

  // func [receiver] name [type parameters] (parameters) [results] [body]
  void funcDecl(fileDecls& f) {
    decl d;
    d.kind = declKind::Func;
    d.doc = leadText(cur());
    next();
    if (cur().kind == goTok::LParen) {
      d.method = true;
      i_ = cur().match;
      next();
    }
    if (cur().kind != goTok::Ident) return expected("function name");
    d.name = std::string(text(cur()));
    next();
    if (cur().kind == goTok::LBrack) {
      const size_t close = cur().match;
      for (auto [b, e] : entries(i_ + 1, close))
        if (b < e && toks_[b].kind == goTok::Ident) d.typeParams.emplace_back(text(toks_[b]));
      i_ = close;
      next();
    }
    if (cur().kind != goTok::LParen) return expected("'('");
    i_ = cur().match;
    next();
    results(d);
    if (cur().kind == goTok::LBrace) {
      i_ = cur().match;
      next();
    }
    expectSemi();
    if (!err_) f.decls.push_back(std::move(d));
  }

  void results(decl& d) {
    if (cur().kind == goTok::LParen) {
      const size_t close = cur().match;
      resultFields(d, entries(i_ + 1, close));
      i_ = close;
      next();
      return;
    }
    // A single result type runs to the body's brace, or to the end of a declaration without one.
    const size_t b = i_;
    size_t j = b;
    while (toks_[j].kind != goTok::Semicolon && toks_[j].kind != goTok::End) {
      if (toks_[j].kind == goTok::LBrace && !(j > b && (isKeyword(toks_[j - 1], "struct") || isKeyword(toks_[j - 1], "interface"))))
        break;
      if (isClose(toks_[j].kind)) break;
      j = isOpen(toks_[j].kind) ? toks_[j].match + 1 : j + 1;
    }
    if (j > b) d.results.push_back(fieldType(b, j));
    i_ = j;
  }

  // The comma-separated entries of [b, e) at its own bracket level.
  std::vector<std::pair<size_t, size_t>> entries(size_t b, size_t e) const {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = b;
    for (size_t j = b; j < e;) {
      if (toks_[j].kind == goTok::Comma) {
        out.emplace_back(start, j);
        start = ++j;
        continue;
      }
      j = isOpen(toks_[j].kind) ? toks_[j].match + 1 : j + 1;
    }
    if (start < e) out.emplace_back(start, e);
    return out;
  }

  // Whether a parameter entry is "name Type" rather than a type alone.
  bool named(size_t b, size_t e) const {
    if (e - b < 2 || toks_[b].kind != goTok::Ident) return false;
    const tok& second = toks_[b + 1];
    if (second.kind == goTok::Period) return false;
    if (second.kind == goTok::LBrack) return second.match == b + 2 || second.match + 1 < e;  // a []T or [N]T, not T[A]
    return true;
  }

  // Result fields as Go's parser groups them: when any entry carries a name, names run up
  // to the entry with the type; otherwise every entry is a type.
  void resultFields(decl& d, const std::vector<std::pair<size_t, size_t>>& list) {
    const bool anyNamed = std::any_of(list.begin(), list.end(), [&](auto r) { return named(r.first, r.second); });
    for (auto [b, e] : list) {
      if (!anyNamed) d.results.push_back(fieldType(b, e));
      else if (named(b, e)) d.results.push_back(fieldType(b + 1, e));
    }
  }

  // A result's type for finding constructors: a slice or array of T counts as T.
  typeName fieldType(size_t b, size_t e) const {
    if (b < e && toks_[b].kind == goTok::LBrack) b = toks_[b].match + 1;
    return baseTypeName(b, e);
  }

  typeName baseTypeName(size_t b, size_t e) const {
    if (b >= e) return {};
    const tok& t = toks_[b];
    if (t.kind == goTok::Operator && text(t) == "*") return baseTypeName(b + 1, e);
    if (t.kind == goTok::LParen) return t.match == e - 1 ? baseTypeName(b + 1, e - 1) : typeName{};
    if (t.kind != goTok::Ident) return {};
    // T, T[A, ...], pkg.T, pkg.T[A, ...]
    auto instanceOrEnd = [&](size_t j) { return j == e || (toks_[j].kind == goTok::LBrack && toks_[j].match == e - 1); };
    if (instanceOrEnd(b + 1)) return {std::string(text(t)), false};
    if (toks_[b + 1].kind == goTok::Period && b + 2 < e && toks_[b + 2].kind == goTok::Ident && instanceOrEnd(b + 3))
      return {std::string(text(toks_[b + 2])), true};
    return {};
  }

  std::string_view src_;
  std::vector<tok> toks_;
  std::vector<comment> comments_;
  size_t i_ = 0;
  bool importing_ = false;  // the declaration being read is an import
  std::optional<files::goSyntaxError> err_;
};

bool isDirective(std::string_view c) {
  if (c.starts_with("line ") || c.starts_with("extern ") || c.starts_with("export ")) return true;
  const size_t colon = c.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= c.size()) return false;
  for (size_t i = 0; i <= colon + 1; i++) {
    if (i == colon) continue;
    const char b = c[i];
    if (!((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))) return false;
  }
  return true;
}

// Go's scanner drops carriage returns from comments, except one that splits a closing "*/".
std::string stripCR(std::string_view c) {
  std::string out;
  out.reserve(c.size());
  const bool general = c.size() > 1 && c[1] == '*';
  for (size_t j = 0; j < c.size(); j++) {
    if (c[j] != '\r' || (general && out.size() > 2 && out.back() == '*' && j + 1 < c.size() && c[j + 1] == '/'))
      out += c[j];
  }
  return out;
}

std::string_view trimTrailing(std::string_view l) {
  while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
  return l;
}

}  // namespace

std::expected<fileDecls, files::goSyntaxError> readDecls(std::string_view src) { return declReader(src).read(); }

std::string commentText(std::span<const std::string_view> comments) {
  std::vector<std::string> lines;
  for (std::string_view raw : comments) {
    const std::string c = stripCR(raw);
    std::string_view body = c;
    if (body.size() >= 2 && body[1] == '/') {
      body.remove_prefix(2);
      if (!body.empty() && body[0] == ' ') body.remove_prefix(1);
      else if (!body.empty() && isDirective(body)) continue;
    } else if (body.size() >= 4) {
      body = body.substr(2, body.size() - 4);
    }
    for (size_t start = 0;;) {
      const size_t nl = body.find('\n', start);
      lines.emplace_back(trimTrailing(body.substr(start, nl == std::string_view::npos ? nl : nl - start)));
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  // Leading blank lines go, runs of blank lines become one.
  size_t n = 0;
  for (size_t k = 0; k < lines.size(); k++)
    if (!lines[k].empty() || (n > 0 && !lines[n - 1].empty())) {
      if (n != k) lines[n] = std::move(lines[k]);
      n++;
    }
  lines.resize(n);
  if (n > 0 && !lines[n - 1].empty()) lines.emplace_back();
  std::string out;
  for (size_t k = 0; k < lines.size(); k++) {
    if (k > 0) out += '\n';
    out += lines[k];
  }
  return out;
}

}  // namespace kestrava::godoc
