/*
 * Turns ignore-file text into rules and decides whether a path relative to the root is ignored.
 * Parsing trims each line, turns its markers into flags, splits the rest at slashes and gives each
 * segment a form, so matching calls the glob matcher only where plain comparison can't settle it.
 * Matching splits the path the same way and runs the rules in file order, each able to flip the
 * verdict so far.
 */
#include "files/ignore.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "files/glob.h"

namespace kestrava::files {

namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// An empty segment has no wildcard and leaves as Literal, so seg[0] is not read on an empty view.
// "*.log" becomes Suffix, "a*" Glob and "[abc" Never.
segForm formOf(std::string_view seg) {
  if (seg == "**") return segForm::DoubleStar;
  if (seg == "*") return segForm::Any;
  if (!hasWildcard(seg)) return segForm::Literal;
  if (seg[0] == '*' && !hasWildcard(seg.substr(1))) return segForm::Suffix;
  return globValid(seg) ? segForm::Glob : segForm::Never;
}

bool segMatch(const std::string& pat, segForm f, std::string_view name) {
  switch (f) {
    case segForm::Literal: return pat == name;
    case segForm::Suffix: return name.ends_with(std::string_view(pat).substr(1));
    case segForm::Any:
    case segForm::DoubleStar: return true;
    case segForm::Glob: return globMatch(pat, name);
    case segForm::Never: return false;
  }
  return false;
}

// matchSegs over compiled segments; `forms` is null for plain glob matching.
bool matchFrom(std::span<const std::string> pat, const segForm* forms,
               std::span<const std::string_view> path) {
  size_t pi = 0, si = 0;
  while (pi < pat.size()) {
    if (pat[pi] == "**") {
      if (pi + 1 == pat.size()) return true;
      auto rest = pat.subspan(pi + 1);
      const segForm* restForms = forms ? forms + pi + 1 : nullptr;
      for (size_t k = si; k <= path.size(); k++)
        if (matchFrom(rest, restForms, path.subspan(k))) return true;
      return false;
    }
    if (si >= path.size()) return false;
    bool ok = forms ? segMatch(pat[pi], forms[pi], path[si]) : globMatch(pat[pi], path[si]);
    if (!ok) return false;
    pi++;
    si++;
  }
  return si == path.size();
}

std::string_view trimRight(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

std::vector<std::string> splitSlash(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t k = s.find('/');
    out.emplace_back(s.substr(0, k));
    if (k == std::string_view::npos) break;
    s.remove_prefix(k + 1);
  }
  return out;
}

bool parseLine(std::string_view line, ignoreRule& r) {
  line = trimRight(line);
  if (line.empty() || line[0] == '#') return false;
  if (line[0] == '!') {
    r.negate = true;
    line.remove_prefix(1);
  }
  // Dropped only after the tests for both markers, so the # or ! left in front is an ordinary
  // character.
  if (line.starts_with("\\#") || line.starts_with("\\!")) line.remove_prefix(1);
  if (line.ends_with('/')) {
    r.dirOnly = true;
    while (line.ends_with('/')) line.remove_suffix(1);
  }
  // Trailing slashes are gone by now, so "docs/" counts as a bare name and matches at any depth,
  // while "/build" and "src/gen" are anchored.
  if (line.starts_with('/')) {
    r.hasPath = true;
    line.remove_prefix(1);
  } else {
    r.hasPath = line.find('/') != std::string_view::npos;
  }
  if (line.empty()) return false;
  r.segs = splitSlash(line);
  for (const auto& s : r.segs) r.forms.push_back(formOf(s));
  return true;
}

// Path segments without allocating for the usual depths.
class segments {
 public:
  explicit segments(std::string_view path) {
    for (;;) {
      size_t k = path.find('/');
      push(path.substr(0, k));
      if (k == std::string_view::npos) break;
      path.remove_prefix(k + 1);
    }
  }
  std::span<const std::string_view> view() const {
    return heap_.empty() ? std::span<const std::string_view>(fixed_, n_) : std::span(heap_);
  }

 private:
  void push(std::string_view s) {
    if (n_ < Fixed) {
      fixed_[n_++] = s;
      return;
    }
    // The 33rd segment first copies the 32 fixed ones over, so a non-empty heap_ holds the whole
    // path and view() can return one span.
    if (heap_.empty()) heap_.assign(fixed_, fixed_ + n_);
    heap_.push_back(s);
  }
  static constexpr size_t Fixed = 32;
  std::string_view fixed_[Fixed];
  size_t n_ = 0;
  std::vector<std::string_view> heap_;
};

}  // namespace

bool matchSegs(std::span<const std::string> pattern, std::span<const std::string_view> path) {
  return matchFrom(pattern, nullptr, path);
}

bool ignoreRules::match(std::string_view rel, bool isDir) const {
  if (rules.empty() || rel.empty() || rel == ".") return false;
  if (rel.starts_with("./")) rel.remove_prefix(2);
  segments segs(rel);
  auto path = segs.view();
  bool out = false;
  for (const auto& r : rules) {
    if (r.dirOnly && !isDir) continue;
    // With "*.log" then "!keep.log", the path "keep.log" goes from false to true to false; a
    // negated rule is tried only while the verdict is true, a plain one only while it is false.
    if (out != r.negate) continue;  // this rule could not change the verdict
    bool hit = false;
    if (r.hasPath) {
      hit = matchFrom(r.segs, r.forms.data(), path);
    } else {
      for (auto s : path)
        if (segMatch(r.segs[0], r.forms[0], s)) {
          hit = true;
          break;
        }
    }
    if (hit) out = !r.negate;
  }
  return out;
}

ignoreSet parseIgnoreRules(std::string_view text) {
  auto set = std::make_shared<ignoreRules>();
  for (;;) {
    size_t k = text.find('\n');
    // Fresh for each line, since parseLine may set flags before it rejects one, as with "/".
    ignoreRule r;
    if (parseLine(text.substr(0, k), r)) set->rules.push_back(std::move(r));
    if (k == std::string_view::npos) break;
    text.remove_prefix(k + 1);
  }
  if (set->rules.empty()) return nullptr;
  return set;
}

ignoreSet loadIgnoreRules(const std::string& root) {
  if (root.empty()) return nullptr;
  std::ifstream in(root + "/.gitignore", std::ios::binary);
  if (!in) return nullptr;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  return parseIgnoreRules(text);
}

}  // namespace kestrava::files
