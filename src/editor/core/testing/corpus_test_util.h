#pragma once
// Helpers of the bracket, cursor and folding tests: an editor on a text in a language with
// its highlighter run to the end, real Go files from the installed Go tree, and a plain
// stack matcher of bracket pairs to compare against.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/brackets.h"
#include "editor/core/editor.h"
#include "editor/document/buffer.h"
#include "editor/syntax/language.h"

namespace kestrava::editor::testing {

// An editor laid out with the test shaper (line height 20, characters 8 wide) on a text,
// with the highlighter of a language (by file name; "" for none) run over every line.
struct LangFixture {
  explicit LangFixture(std::string_view text, std::string_view file = "", options o = {})
      : b(NewBuffer(text)) {
    if (!file.empty()) b->SetLanguage(syntax::LanguageFor(file));
    e.init(b, nullptr, o);
    e.viewH = 200;
    e.r = {0, 0, 400, 200};
    highlightAll();
  }
  void highlightAll() {
    if (auto hl = e.view.followHighlighter()) hl->Highlight(e.view.text.LineCount(), std::chrono::hours(1));
  }
  std::shared_ptr<Buffer> b;
  Editor e;
};

// The source folder of the installed Go tree; empty when Go is not installed.
inline std::filesystem::path goSources() {
  std::string root;
  if (FILE* p = popen("go env GOROOT 2>/dev/null", "r")) {
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) root += buf;
    pclose(p);
  }
  while (!root.empty() && (root.back() == '\n' || root.back() == ' ')) root.pop_back();
  if (root.empty()) return {};
  std::error_code ec;
  std::filesystem::path src = std::filesystem::canonical(std::filesystem::path(root) / "src", ec);
  return ec ? std::filesystem::path() : src;
}

// Every `step`-th Go file of the tree (sorted by path, test data left out) up to `count`.
inline std::vector<std::filesystem::path> goFiles(size_t count, size_t step) {
  std::vector<std::filesystem::path> all;
  const std::filesystem::path src = goSources();
  if (src.empty()) return all;
  for (const auto& f : std::filesystem::recursive_directory_iterator(src)) {
    const std::string p = f.path().string();
    if (f.is_regular_file() && f.path().extension() == ".go" && p.find("/testdata/") == std::string::npos) {
      all.push_back(f.path());
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<std::filesystem::path> out;
  for (size_t i = 0; i < all.size() && out.size() < count; i += step) out.push_back(all[i]);
  return out;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The partners of the bracket bytes outside strings, comments and runes, each pair kind
// counted on its own stack as the editor's scans count it. `nested` is false when pairs of
// different kinds cross, or a bracket stays unmatched.
struct stackMatch {
  std::map<int64_t, int64_t> partner;
  std::vector<int64_t> bare;  // every bracket byte outside hiding tokens, in text order
  bool nested = true;
};

inline stackMatch stackMatcher(Editor& e) {
  stackMatch m;
  const bracketSet pairs = bracketPairs(e);
  const rope::Text& text = e.view.text;
  std::vector<std::vector<int64_t>> stacks(pairs.opens.size());
  std::vector<size_t> kinds;  // all open brackets, by pair index, to see crossings
  std::vector<syntax::Token> toks;
  text.EachLine(0, text.LineCount() - 1, [&](int64_t line, int64_t start, std::string_view t) {
    toks.clear();
    if (e.view.hl && int64_t(t.size()) <= syntax::maxHighlightedLine) e.view.hl->Tokens(line, t, toks);
    for (size_t i = 0; i < t.size(); ++i) {
      size_t o = pairs.opens.find(t[i]), c = pairs.closes.find(t[i]);
      if ((o == std::string::npos && c == std::string::npos) ||
          hidesBrackets(syntax::kindAt(toks, int64_t(i)))) {
        continue;
      }
      const int64_t at = start + int64_t(i);
      m.bare.push_back(at);
      if (o != std::string::npos) {
        stacks[o].push_back(at);
        kinds.push_back(o);
      } else if (!stacks[c].empty()) {
        m.partner[at] = stacks[c].back();
        m.partner[stacks[c].back()] = at;
        stacks[c].pop_back();
        if (kinds.empty() || kinds.back() != c) m.nested = false;
        if (!kinds.empty()) kinds.pop_back();
      } else {
        m.nested = false;
      }
    }
    return true;
  });
  for (const auto& s : stacks) m.nested = m.nested && s.empty();
  return m;
}

// Whether a forward scan from `from` reaches offset `to` (a backward one when to < from):
// within 1,000 lines and the line that holds the offset 65,536 bytes away.
inline bool inWindow(const rope::Text& t, int64_t from, int64_t to) {
  const int64_t first = t.LineOf(from), line = t.LineOf(to);
  if (to >= from) return line <= std::min(t.LineOf(std::min(from + 65536, t.Len())), first + 999);
  return line >= std::max(t.LineOf(std::max<int64_t>(from - 65536, 0)), first - 1000);
}

}  // namespace kestrava::editor::testing
