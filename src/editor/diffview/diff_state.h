#pragma once
// The diff view layer of the editor (this folder): a comparison of two buffers shown in
// two code editors side by side, or in one editor with the old lines drawn between the new
// ones. It sits above the element layer and may include every layer below it.
//
// The diff state: the record a caller keeps per diff view, with its public options, the
// operations that read and act on the comparison, and what the view keeps between frames
// (the model, the side editors and their decorators, the layout and the revealed lines).
// A zero record is a valid, empty view. UI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "editor/core/editor.h"
#include "editor/diffmodel/diff_model.h"
#include "editor/document/buffer.h"
#include "editor/view/block.h"
#include "editor/view/decor.h"
#include "editor/view/spans.h"
#include "editor/view/theme.h"
#include "editor/view/view.h"
#include "kit/element.h"
#include "kit/frame.h"
#include "kit/text_style.h"

namespace kestrava::editor {

enum DiffLayout : uint8_t { DiffSideBySide = 0, DiffUnified = 1 };
enum DiffSide : uint8_t { DiffOld = 0, DiffNew = 1 };
// Word highlights: 0 words with small gaps merged, 1 words, 2 one span per line,
// 3 characters, 4 off.
enum DiffInline : uint8_t { DiffInlineMerged = 0, DiffInlineWords = 1, DiffInlineLine = 2, DiffInlineChars = 3, DiffInlineOff = 4 };
// How changed lines are marked: 0 a bar, 1 "+" and "-" signs, anything else nothing.
enum DiffIndicators : uint8_t { DiffBar = 0, DiffSigns = 1, DiffNoIndicators = 2 };

// One hunk as half-open, 0-based line ranges of both texts.
struct DiffHunk {
  int OldStart = 0, OldEnd = 0, NewStart = 0, NewEnd = 0;
  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

// Whole lines of one side, both ends included.
struct DiffLineRange {
  DiffSide Side = DiffOld;
  int Start = 0, End = 0;
  friend bool operator==(const DiffLineRange&, const DiffLineRange&) = default;
};

// Caller content of a given height below a line of one side.
struct DiffAnnotation {
  DiffSide Side = DiffOld;
  int Line = 0;
  float Height = 0;
  std::string Key;
  friend bool operator==(const DiffAnnotation&, const DiffAnnotation&) = default;
};

class DiffState;

// One separator in view: a collapsed run of unchanged lines, or a patch hunk's header
// (Lines 0), handed to the separator hook.
struct DiffSeparator {
  int Lines = 0;  // lines collapsed
  int Step = 0;   // lines one step up or down reveals
  bool First = false, Last = false;  // the run before the first hunk, after the last
  std::string Header;
  DiffState* owner = nullptr;
  int key = 0;  // the run's first old line
  const editor::Theme* theme = nullptr;
  kit::Font font;   // the new editor's code font
  float oldW = 0;   // the old pane's width; 0 in the unified layout

  void ExpandUp() const;
  void ExpandDown() const;
  void ExpandAll() const;
  kit::Font Font() const { return font; }
  const editor::Theme& Theme() const;
};

// The hunk whose revert and keep buttons show, handed to the hunk-action hook.
struct DiffHunkActions {
  int Index = 0;
  DiffHunk Hunk;
  DiffState* owner = nullptr;
  void Revert() const;
  void Keep() const;
};

// What the layout was last built from; compared field by field.
struct diffPrepared {
  uint64_t version = 0;
  uint64_t expandV = 0;
  uint8_t layout = 0;
  int context = 0;
  uint64_t anns = 0;
  uint64_t wrapsA = 0, wrapsB = 0;
  float lh = 0;
  bool wrap = false, expAll = false;
  uint8_t inline_ = 0;
  int64_t nOld = 0, nNew = 0;
  bool editable = false;
  friend bool operator==(const diffPrepared&, const diffPrepared&) = default;
};

// One run of unchanged lines: before the first hunk, between two, or after the last.
struct diffGap {
  int a = 0, b = 0;  // its first line, old and new
  int n = 0;         // its length
  int hideA = 0, hideB = 0;
  int hidden = 0;  // lines collapsed; 0 when none
  bool before = false, after = false;
  friend bool operator==(const diffGap&, const diffGap&) = default;
};

// Patch mode: the excerpts of a patch and where its hunks lie in them and in the files.
struct diffPartial {
  std::vector<int> oldStarts, newStarts;  // each hunk's first line in the excerpts
  std::vector<int> oldFile, newFile;      // each hunk's first file line, 0-based
  std::vector<std::string> headers;
  std::shared_ptr<Buffer> old, new_;
  bool oldNoEOL = false, newNoEOL = false;
};

// The two panes of the side-by-side layout: the row's width at its last layout (0 before
// the first) and the flex weights of the old and the new pane.
struct diffSplit {
  float width = 0;
  std::array<float, 2> grow{1, 1};
  // The two pane widths for a row of width w (the divider takes one pixel).
  std::pair<float, float> widths(float w) const;
};

// What the separators were placed for: the blocks generation, the wrap versions of the
// old text's and the new editor's views, the new document's height and scroll offset.
struct diffGeom {
  uint64_t blocks = 0, wrapsA = 0, wrapsB = 0;
  double total = 0, scroll = 0;
  friend bool operator==(const diffGeom&, const diffGeom&) = default;
};

// Block kinds of the layout.
enum diffBlockKind : uint8_t { blockSpacer = 0, blockDeleted = 1, blockSeparator = 2, blockAnnotation = 3, blockHeader = 4 };

// The decorator of one side editor: answers the editor's questions from the model and the
// layout. The hidden spans and blocks are written by the layout alone.
class diffSide final : public decor {
 public:
  DiffState* d = nullptr;
  bool old = false;
  bool unified = false;
  std::vector<lineSpan> hide;
  blockList blks;

  bool blockInput(Editor& e, const block* b, const kit::InputEvent& ev, kit::Rect r) override;
  lineLook lineStyle(int line) override;
  int number(int line) override;
  void paintBlock(kit::Painter& p, Editor& e, const block& b, kit::Rect r, double y) override;
  std::vector<diff::diffRange> words(int line) override;
  void buildBlocks(kit::Frame& f, Editor& e) override;

  std::vector<lineSpan> collapsed() override { return hide; }
  blockList blocks() override { return blks; }
  bool oldSide() const override { return old; }
  modelSide changes() override;
  void paintSign(kit::Painter& p, Editor& e, std::string_view text, float x, float y, kit::Color c) override;
  void endFrame() override;
  int hunkOf(int line) override;
  bool knowsHunk(int k) override;
  std::vector<double> deletedTops(const block& b) override;
  std::string oldLineText(int line) override;
  int oldRows(int line) override;
  int oldNumber(int line) override;

  DiffSide side() const { return old ? DiffOld : DiffNew; }
  // The side's editor: the old one, or the new (or unified) one.
  Editor* editor() const;
  bool empty() const;
  // The diff palette for the side editor's theme.
  const diffColors& colors();

 private:
  void paintDeleted(kit::Painter& p, Editor& e, const block& b, kit::Rect r);
  Theme colorsOf_;
  diffColors colors_;
  bool colorsSet_ = false;
};

class DiffState {
 public:
  DiffState();
  ~DiffState();
  DiffState(const DiffState&) = delete;
  DiffState& operator=(const DiffState&) = delete;

  std::shared_ptr<Buffer> Old, New;
  DiffLayout Layout = DiffSideBySide;
  float SplitPercent = 0;
  bool Editable = false;
  DiffInline Inline = DiffInlineMerged;
  DiffIndicators Indicators = DiffBar;
  int ContextLines = 0;    // 0 means 3, negative 0
  int ExpansionLines = 0;  // below 1 means 100
  bool ExpandUnchanged = false;
  bool NoBackground = false;
  bool NoLineNumbers = false;
  bool Wrap = false;
  bool FitContent = false;
  bool ScrollPastEnd = false;
  bool KeepScrollbars = false;
  bool NoScrollbars = false;
  kit::Font Font;
  float LineHeight = 0;
  int TabSize = 0;
  const editor::Theme* Theme = nullptr;
  std::vector<Binding> Bindings;
  bool HunkActions = false;
  bool LineSelection = false;
  std::function<void(DiffSide, int, int)> OnLineSelection;
  std::function<void(DiffSide, int, int)> OnGutterButton;
  std::vector<DiffAnnotation> Annotations;
  std::function<void(kit::Frame&, DiffSide, int, const std::string&, float)> RenderAnnotation;
  std::function<kit::Element(kit::Frame&, kit::Element, DiffSeparator&)> RenderSeparator;
  std::function<void(kit::Frame&, kit::Element, DiffHunkActions&)> RenderHunkActions;
  std::function<void(kit::Frame&, kit::Element, DiffSide, int, int)> RenderGutterButton;
  std::function<void(kit::Frame&, kit::Element&, FindBar*)> RenderFindBar;
  std::function<void(kit::Frame&, kit::Element&, GoToLineBar*)> RenderGoToLine;

  std::vector<DiffHunk> Hunks();
  // (added, deleted) lines.
  std::pair<int64_t, int64_t> Stats();
  bool Comparing();
  void Revert(int hunk);
  void Accept(int hunk);
  // (side, start, end, present).
  std::tuple<DiffSide, int, int, bool> SelectedLines() const;
  void SetSelectedLines(DiffSide side, int start, int end, bool present);
  // The side the caret operations act on: the old one side by side when it was focused last.
  DiffSide ActiveSide() const;
  void GoToHunk(int hunk);
  void Focus();
  double ScrollY() const;
  void SetScrollY(double y);
  double ViewportHeight() const;
  bool Run(Command c);
  void Find(std::string_view text);
  int64_t Cursor();
  Pos CursorPos();
  // (hunk, inside): the hunk holding the caret's line, else the last one before it.
  std::pair<int, bool> CurrentHunk();
  void ExpandAll();
  void CollapseAll();
  // The top of a line of one side in its editor's document.
  double LineTop(DiffSide side, int line);

  // What the view keeps; set by its own operations only.
  diffModel model;
  std::array<std::unique_ptr<Editor>, 2> eds;
  std::array<diffSide, 2> sides;
  editor::view oldView;  // the old text, for the deleted lines of the unified layout
  std::vector<std::vector<double>> deletedTops;
  std::vector<lineSpan> revealed;  // old lines the user expanded; sorted, merged
  uint64_t revealedVer = 0;
  std::weak_ptr<Buffer> revealedOf;
  uint64_t expandV = 0;
  DiffLineRange selected;
  bool hasSel = false;
  bool oldActive = false;
  std::optional<diffPrepared> prepared;
  uint64_t blocksV = 0;
  std::vector<diffGap> gapList;
  std::optional<diffPartial> partial;
  std::string endMark;
  editor::sharedScroll scroll;
  diffSplit split;
  diffGeom built;

  // Whether the divider moved in the last view pass.
  bool SplitMoved() const { return splitMoved_; }

  // Creates missing buffers, ends patch mode that belongs to other buffers, rebinds and
  // updates the model, and keeps the revealed spans on the lines they were made for.
  void ensure();
  // The side's editor, (re)initialised when it shows another buffer, and synced.
  Editor& editorOf(DiffSide side);
  options sideOptions(DiffSide side);
  int expansionLines() const { return ExpansionLines < 1 ? 100 : ExpansionLines; }
  // A press on a line with LineSelection on; extend is Shift.
  void selectLine(DiffSide side, int line, bool extend);
  // The hunk whose actions show: under the pointer, else at the new side's caret; -1.
  int activeHunk();
  // Reveals hidden lines of the run whose first old line is key: the last step of them
  // (direction below 1), the first step, or all.
  void expand(int key, int direction, bool all);
  // Renews the decorators' owner and flags (the unified layout's single editor is side 1).
  void renewSides();

  // The view pass (diff_view.cpp): the divider, which answers whether it moved; the
  // separators of the blocks in view; the bars of the listed sides; the fit-content layout.
  bool buildDivider(kit::Frame& f, kit::Element divider, const editor::Theme& theme);
  void buildSeparators(kit::Frame& f, const editor::Theme& theme);
  void buildBars(kit::Frame& f, std::initializer_list<int> sides);
  void fit(float scale);
  // Registers the one redraw handle of the window's services with New.
  void watchNew(const kit::Services& s);
  diffGeom geom();
  // After a draw: asks for another frame when the separators stand on a stale geometry.
  void rebuildIfMoved();
  // The smallest width of a pane.
  float sideMin(const kit::Theme& ui);
  bool splitMoved_ = false;

  // The layout (diff_layout.cpp): collapsed runs, alignment blocks, deleted-lines blocks,
  // annotations, patch headers and end marks, rebuilt only when its key changed.
  void prepare();
  int shownLines(const rope::Text& t) const;
  std::vector<diffGap> gaps(int nA, int nB) const;
  void setSide(int side, std::vector<lineSpan> hidden, std::vector<block> blocks);
  void markEnds();
  bool noNewlineAtEnd(const rope::Text& t, bool oldSide) const;
  // The old text's view: oldView in the unified layout, else the old editor's.
  editor::view* oldTextView();
  // The unified layout's old view: on Old, highlighted, in the editor theme; then in the
  // new editor's font, tab size, line height and wrap.
  void attachOldView(const editor::Theme& theme);
  void styleOldView(const Editor& ne, float scale);

 private:
  // Progressive wrap measurement of the hunk lines away from the visible band.
  struct wrapScan {
    uint64_t version = ~uint64_t(0);
    float widthA = -1, widthB = -1;
    uint8_t layout = 0;
    size_t hunk = 0;
    int64_t row = 0;
    bool done = true;
  };
  // Measures the hunk lines near the new editor's visible band, then others within a budget;
  // true when some remain.
  bool measureHunkWraps(editor::view& a, editor::view& b);
  diffPrepared keyOf(const editor::view& a, const editor::view& b) const;
  void alignSides(editor::view& a, editor::view& b, const std::vector<lineSpan>& hideA,
                  std::vector<block>& blocksA, std::vector<block>& blocksB);
  void unifiedBlocks(std::vector<block>& blocks);
  wrapScan scan_;
  std::shared_ptr<Buffer> empty_;
  redrawHandle watchHandle_;
  kit::Services watchServices_;
};

// The FNV-1a hash of the annotations' sides, lines and heights (not their keys).
uint64_t annotationsKey(const std::vector<DiffAnnotation>& anns);
// Keeps at most one end-of-text inlay with the mark text in a view.
void markEnd(editor::view& v, bool on, const std::string& mark);
// Diagonal stripes over r (a filler where a side has no line), moving with r.
void fillerStripes(kit::Painter& p, kit::Rect r, kit::Color c);
// With wrapping on, lays out a line whose row count is unknown and records its count.
void wrapLineNow(editor::view& v, int line);

}  // namespace kestrava::editor
