#pragma once
// The vertical geometry of a text view: where each line lies in the document and which line
// lies at a height, without laying out any line. It combines the line height, the line count,
// the wrapped rows of each line, hidden line spans, blocks between lines and line styles with
// their own row height. Document y is measured from the document's top, before scrolling.
// UI thread only; owned by one view.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "editor/view/block.h"
#include "editor/view/spans.h"
#include "editor/view/wrap_rows.h"

namespace kestrava::editor {

// An extra height on one line.
struct heightEntry {
  int line = 0;
  float extra = 0;
  friend bool operator==(const heightEntry&, const heightEntry&) = default;
};

// The blocks of one line. The spans point into the index's blocks (or, for a hidden line,
// into `kept`) and stay valid until the next setBlocks.
struct lineBlocks {
  std::span<const block> above, below;
  std::vector<block> kept;  // the sticky blocks of a hidden line

  lineBlocks() = default;
  lineBlocks(lineBlocks&&) = default;
  lineBlocks& operator=(lineBlocks&&) = default;
  lineBlocks(const lineBlocks&) = delete;  // a copy's spans would point into the original
};

// The vertical layout of one line: its band runs from top to bottom, with the blocks above
// it in [top, textTop), its text rows in [textTop, textBottom) and the blocks below after.
struct lineGeometry {
  bool hidden = false;
  double top = 0, textTop = 0, textBottom = 0, bottom = 0;
  friend bool operator==(const lineGeometry&, const lineGeometry&) = default;
};

class heights {
 public:
  float lh = 0;                  // the view's line height
  int n = 0;                     // lines of the text
  std::vector<lineSpan> hidden;  // sorted, neither overlapping nor touching
  std::vector<block> blocks;     // sorted by line; on one line the blocks above first
  wrapRows wraps;
  bool dirty = false;               // the derived lists must be rebuilt
  std::vector<heightEntry> styles;  // per styled line, in line order: its absolute row height

  void setLines(int count);
  void setHidden(std::span<const lineSpan> spans);
  // The same list handed over again is taken as unchanged without looking at it.
  void setBlocks(blockList list);

  bool isHidden(int line) const;
  // The hidden span holding the line, or (line, line).
  lineSpan hiddenSpan(int line) const;

  void update();
  // The rows of lines [a, b).
  int rowsOf(int a, int b);
  double extraBefore(int line);
  int hiddenBefore(int line);
  // The top of the line's band (above its upper blocks); the line is clamped to [0, n], and
  // the top of line n is the document height.
  double top(int line);
  // top() of each line in one walk when the lines come in order (the scrollbar's marks ask
  // for thousands a frame); out has room for every line.
  void tops(std::span<const int> lines, std::span<double> out);
  double total();
  // The line shown at a document y: never a hidden line unless line 0 is hidden.
  int lineAt(double y);
  lineBlocks blocksOf(int line);
  lineGeometry geometry(int line);
  float rowHeight(int line) const;

 private:
  size_t firstSpanEnding(int line) const;  // the first hidden span whose `to` is >= line
  void rebuild();
  bool follow(std::span<const rowChange> changes);

  std::vector<heightEntry> entries_;  // extra heights by line; a line may have two
  std::vector<double> prefix_;        // prefix sums of entries_, one longer
  std::vector<int> hiddenRows_;       // prefix sums of the rows of the hidden spans, one longer
  uint64_t wrapsSeen_ = 0;
  bool wrapsOnSeen_ = false;
  float lhSeen_ = 0;
  bool built_ = false;
  blockList src_;  // the list last handed to setBlocks
  std::vector<block> scratch_;
  std::vector<std::pair<size_t, int>> bumps_;  // reused by follow
};

}  // namespace kestrava::editor
