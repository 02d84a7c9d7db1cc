#pragma once
// A diff state over two texts whose side editors are laid out by hand (as the view's draw
// callback would), with the layout then prepared: for the layout and side tests.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/diffview/diff_state.h"
#include "editor/element/paint_pass.h"

namespace kestrava::editor {

// Blocks print compactly so that a failed table row reads like the layout.
inline std::ostream& operator<<(std::ostream& os, const block& b) {
  return os << "{kind " << int(b.kind) << (b.below ? " below " : " above ") << b.line << " h " << b.height
            << " from " << b.from << " to " << b.to << " id " << b.id << " hunk " << b.hunk
            << (b.sticky ? " sticky" : "") << "}";
}
inline std::ostream& operator<<(std::ostream& os, const lineSpan& s) {
  return os << "[" << s.from << "," << s.to << "]";
}

}  // namespace kestrava::editor

namespace kestrava::editor::testing {

inline std::string numbered(int n, std::string_view prefix = "line ") {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(prefix) + std::to_string(i) + "\n";
  return out;
}

struct laidDiff {
  DiffState s;
  double width = 400, height = 600;

  laidDiff(std::string_view oldText, std::string_view newText) {
    s.Old = NewBuffer(oldText);
    s.New = NewBuffer(newText);
    s.endMark = "  No newline at end of file";
  }

  Editor& ed(DiffSide side) { return *s.eds[side]; }

  // Both passes of the draw callback: lay out, prepare, lay out again.
  void lay() {
    s.renewSides();
    const bool uni = s.Layout == DiffUnified;
    for (DiffSide side : {DiffOld, DiffNew}) {
      if (uni && side == DiffOld) continue;
      Editor& e = s.editorOf(side);
      e.init(side == DiffOld ? s.Old : s.New, nullptr, s.sideOptions(side));
    }
    layoutAll();
    if (uni) {
      s.attachOldView(ed(DiffNew).theme);
      s.styleOldView(ed(DiffNew), 1);
    }
    s.prepare();
    layoutAll();
  }

  void layoutAll() {
    for (int i = 0; i < 2; ++i)
      if (s.eds[size_t(i)] && !(s.Layout == DiffUnified && i == 0)) layout(*s.eds[size_t(i)], width, height, 1);
  }

  std::vector<block> blocks(DiffSide side) const {
    const blockList& l = s.sides[side].blks;
    return l ? *l : std::vector<block>{};
  }
  std::vector<lineSpan> hidden(DiffSide side) const { return s.sides[side].hide; }
};

inline block blk(uint8_t kind, int line, bool below, float h, int from = 0, int to = 0, int64_t id = 0, int hunk = 0) {
  block b;
  b.kind = kind, b.line = line, b.below = below, b.height = h, b.from = from, b.to = to, b.id = id, b.hunk = hunk;
  b.sticky = kind != blockAnnotation;
  return b;
}

}  // namespace kestrava::editor::testing
