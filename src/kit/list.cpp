// Virtualised lists: a scroll container holding spacers for the rows out of view.
#include <algorithm>
#include <cmath>

#include "kit/detail_core.h"

namespace kestrava::kit {

namespace {

void reveal(ListState& st, int rows, float rowHeight, float view) {
  if (st.revealRow < 0 || st.revealRow >= rows) return;
  float top = float(st.revealRow) * rowHeight, bottom = top + rowHeight;
  float& off = st.scroll.offset.y;
  if (top < off)
    off = top;
  else if (bottom > off + view)
    off = bottom - view;
}

}  // namespace

Element Frame::list(int rows, float rowHeight, ListState& st, RowFn row) {
  rows = std::max(0, rows);
  rowHeight = std::max(1.f, rowHeight);
  ScrollState& s = st.scroll;
  // Until the first layout the window's height stands in for the viewport.
  float view = s.viewport.h > 0 ? s.viewport.h : size().h;
  const float maxOff = std::max(0.f, float(rows) * rowHeight - view);
  if (st.followEnd) {
    // At the end the previous build left (or not built yet): stay at the end.
    const float prevMax = std::max(0.f, float(std::max(st.lastRows, 0)) * rowHeight - view);
    if (st.lastRows < 0 || s.offset.y >= prevMax - 0.5f) s.offset.y = maxOff;
  }
  // Until a layout gave the real room, the guess above may exceed it: the next build then
  // still goes to the end.
  st.lastRows = s.viewport.h > 0 ? rows : -1;
  reveal(st, rows, rowHeight, view);
  st.revealRow = -1;
  s.offset.y = std::clamp(s.offset.y, 0.f, maxOff);
  st.changed = false;
  if (st.selected >= rows) st.selected = -1;
  return scroll(Axis::Vertical, s, [&] {
    // The offset as the container has it now (a thumb drag moves it when it is built).
    float off = s.offset.y;
    int first = std::clamp(int(std::floor(off / rowHeight)), 0, rows);
    int end = std::clamp(int(std::ceil((off + view) / rowHeight)), first, rows);
    st.first = first, st.end = end;
    if (first > 0) key("kit list before").box().height(float(first) * rowHeight).noShrink();
    for (int i = first; i < end; i++) {
      Element r = key(i).box([&] { row(i); }).height(rowHeight).noShrink().selected(i == st.selected);
      if (r.clicked() && st.selected != i) {
        st.selected = i;
        st.changed = true;
      }
    }
    if (end < rows) key("kit list after").box().height(float(rows - end) * rowHeight).noShrink();
  });
}

}  // namespace kestrava::kit
