#pragma once
// Helpers of the find tests: an editor on a text whose buffer is edited from outside, and a
// printer for match ranges.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/find.h"

namespace kestrava::diff {
inline void PrintTo(const diffRange& r, std::ostream* os) { *os << "[" << r.start << ", " << r.end << ")"; }
}  // namespace kestrava::diff

namespace kestrava::editor::testing {

struct FindFixture {
  explicit FindFixture(std::string_view text, options o = {}) : b(NewBuffer(text)) {
    e.init(b, nullptr, o);
    e.viewH = 200;
    e.r = {0, 0, 400, 200};
  }
  // Applies edits to the buffer, as another view of it would, and lets the editor follow.
  void edit(const std::vector<Edit>& edits) {
    b->Edit(edits);
    e.sync();
  }
  void caret(int64_t at) { e.setSels({e.newSel(at, at)}, 0); }
  void select(int64_t a, int64_t h) { e.setSels({e.newSel(a, h)}, 0); }
  void set(std::string_view query, findOptions opts) {
    e.find.query = query;
    e.find.caseSens = opts.caseSens;
    e.find.wholeWord = opts.wholeWord;
    e.find.regex = opts.regex;
    e.find.inSelection = opts.inSelection;
  }
  std::vector<diffRange> found() {
    search(e.find, e);
    return e.find.matches;
  }
  std::shared_ptr<Buffer> b;
  Editor e;
};

inline std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * size_t(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace kestrava::editor::testing
