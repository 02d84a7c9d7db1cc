#pragma once
// The decorator of an editor: how a side of a diff view changes the way an editor paints
// and takes pointer input. An editor without one paints plainly. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diff/words.h"
#include "editor/view/block.h"
#include "editor/view/spans.h"
#include "kit/color.h"
#include "kit/geometry.h"

namespace kestrava::kit {
class Frame;
class Painter;
struct InputEvent;
}  // namespace kestrava::kit

namespace kestrava::editor {

class Editor;

// How one line of a decorated editor looks. A colour whose alpha is 0 paints nothing.
struct lineLook {
  kit::Color bg;      // over the line's rows across the text area
  kit::Color gutter;  // over the gutter beside them
  kit::Color number;  // the line number and the sign
  kit::Color bar;     // the change bar at the gutter's left edge
  bool stripes = false;
  std::string sign;  // drawn left of the text ("+" or "-")
};

class diffModel;

// A diff model together with the side of it an editor shows.
struct modelSide {
  diffModel* model = nullptr;
  bool oldSide = false;
};

class decor {
 public:
  virtual ~decor() = default;
  // Pointer input on one of the blocks, or on a line's gutter when `b` is null; true when
  // the decorator took it.
  virtual bool blockInput(Editor&, const block*, const kit::InputEvent&, kit::Rect) { return false; }
  virtual lineLook lineStyle(int) { return {}; }
  // The number the gutter shows for a line; negative: none.
  virtual int number(int line) { return line + 1; }
  // Paints one block; `y` is the content y at which it begins.
  virtual void paintBlock(kit::Painter&, Editor&, const block&, kit::Rect, double) {}
  // Byte ranges of the line, from its start, to highlight as changed words.
  virtual std::vector<diff::diffRange> words(int) { return {}; }

  // What the painter uses of a diff side besides.
  virtual bool isDiffSide() const { return true; }
  // Collapsed line spans, sorted.
  virtual std::vector<lineSpan> collapsed() { return {}; }
  virtual blockList blocks() { return nullptr; }
  virtual bool oldSide() const { return false; }
  // The diff view's model and this side of it: the scrollbar's change marks and the hunk
  // commands use them. No model for none.
  virtual modelSide changes() { return {}; }
  // Paints a sign as one row with its top left at (x, y).
  virtual void paintSign(kit::Painter&, Editor&, std::string_view, float, float, kit::Color) {}
  // Called at the end of every paint (the unified view ends its old text's frame here).
  virtual void endFrame() {}
  // Builds the elements that stand over the editor's visible lines (annotations, buttons),
  // as children of the editor's element.
  virtual void buildBlocks(kit::Frame&, Editor&) {}

  // What screen readers learn of a diff side. The change holding a line, negative outside
  // every change; whether the model knows a change.
  virtual int hunkOf(int) { return -1; }
  virtual bool knowsHunk(int) { return false; }
  // The tops, within a deleted-lines block, of its old lines from..to-1.
  virtual std::vector<double> deletedTops(const block&) { return {}; }
  virtual std::string oldLineText(int) { return {}; }
  virtual int oldRows(int) { return 1; }     // wrapped rows of an old line, 1 when unknown
  virtual int oldNumber(int line) { return line + 1; }
};

}  // namespace kestrava::editor
