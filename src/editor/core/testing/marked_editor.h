#pragma once
// An editor for tests, made from an annotated text ("^" carets, "[...]" ranges from anchor
// to head) and read back the same way, laid out with the test shaper: line height 20,
// characters 8 wide, a 400 x 200 element with the text at x 0.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/run.h"
#include "editor/document/testing/test_util.h"
#include "editor/syntax/language.h"

namespace kestrava::editor::testing {

// The selections of an annotated text, each with a fresh id (the last is the primary).
inline std::vector<sel> selsOf(Editor& e, const annotated& a) {
  std::vector<sel> list;
  for (int64_t p : a.points) list.push_back(e.newSel(p, p));
  for (auto [from, to] : a.ranges) list.push_back(e.newSel(from, to));
  return list;
}

struct markedEditor {
  // The language is the one a file of that name has; none for an empty name.
  explicit markedEditor(std::string_view marked, std::string_view file = "", options o = {}) {
    annotated a = annotate(marked);
    b = NewBuffer(a.text);
    if (!file.empty()) b->SetLanguage(syntax::LanguageFor(file));
    e.init(b, nullptr, o);
    e.viewH = 200;
    e.r = {0, 0, 400, 200};
    std::vector<sel> list = selsOf(e, a);
    if (!list.empty()) e.setSels(list, 0);
  }

  bool run(Command c) {
    return e.retry([&] { return editor::run(e, c); });
  }

  // The text with the selections marked as the cases write them.
  std::string shown() const {
    std::string t = e.view.text.String(), out;
    std::vector<std::pair<int64_t, char>> marks;
    for (const sel& s : e.sels) {
      if (s.empty()) {
        marks.push_back({s.head, '^'});
      } else {
        marks.push_back({s.start(), '['});
        marks.push_back({s.end(), ']'});
      }
    }
    std::stable_sort(marks.begin(), marks.end(), [](auto& x, auto& y) { return x.first < y.first; });
    size_t m = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
      while (m < marks.size() && marks[m].first == int64_t(i)) out += marks[m++].second;
      if (i < t.size()) out += t[i];
    }
    return out;
  }

  std::shared_ptr<Buffer> b;
  Editor e;
};

}  // namespace kestrava::editor::testing
