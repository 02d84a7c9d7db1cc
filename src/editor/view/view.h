#pragma once
// The view layer of the editor (this folder): how text is measured and laid out, and the
// records the editor shows (completion, hover, inlays, diagnostics, replacements, theme),
// without the editor object. It includes the document layer and the toolkit's interfaces,
// never the core or the element.
//
// The text view: the display model of one editor. It holds the buffer it shows and the text
// at the version it has caught up with, the highlighter it follows, the font metrics and tab
// size, the token faces of the theme, the vertical geometry, the inlays and replacements
// placed in the text, and the line layouts. UI thread only.
//
// A line's display text and offset mapping are built in display_text.cpp, its rows under
// soft wrap in wrap.cpp, its cached layout in lines.cpp, row painting and hit testing in
// rows.cpp, the sub-views of styled lines in line_styles.cpp, and lines measured without a
// layout for caret motion in plain_line.cpp. Without a shaper of its own the view measures
// with a fixed-advance test shaper.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/fn_ref.h"
#include "editor/document/buffer.h"
#include "editor/document/change.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/tokens.h"
#include "editor/view/char_widths.h"
#include "editor/view/face_runs.h"
#include "editor/view/heights.h"
#include "editor/view/plain_line.h"
#include "editor/view/replacement.h"
#include "editor/view/shape_cache.h"
#include "editor/view/theme.h"
#include "kit/painter.h"
#include "kit/shaper.h"
#include "kit/text_style.h"

namespace kestrava::editor {

// A text placed in the display that is not part of the document.
enum inlayKind : uint8_t { inlayHint = 0, inlaySuggestion = 1, inlayEndOfText = 2, inlayTrailing = 3 };

struct inlay {
  int64_t at = 0;  // byte offset in the text
  std::string text;
  uint8_t kind = inlayHint;
  std::string ellipsis;  // shown where a trailing hint is cut short
  friend bool operator==(const inlay&, const inlay&) = default;
};

// One piece of the display text and the text bytes it shows. A mark stands for one
// bidirectional control character, shown as a visible character of its own so that the
// line displays in the order it is stored.
enum dispKind : uint8_t { dispText = 0, dispTab = 1, dispInlay = 2, dispReplacement = 3, dispMark = 4 };

struct dispSeg {
  int64_t disp = 0;          // where the segment starts in the display text
  int64_t from = 0, to = 0;  // the line's bytes it stands for
  uint8_t kind = dispText;
  int inlay = 0;       // index among the line's inlays (inlaysIn over the line)
  int rep = 0;         // index in the layout's reps
  bool ghost = false;  // an inline suggestion or a trailing hint: the caret stays before it
  friend bool operator==(const dispSeg&, const dispSeg&) = default;
};

// A part of a row, measured by summing widths or shaped; pieces are at most 2048 bytes.
struct rowPiece {
  int64_t from = 0, to = 0;  // display offsets
  double x = 0;              // from the start of the row's text
  mutable kit::LayoutPtr l;  // shaped on first use
  bool ascii = false;        // display offsets within it are character indices
  double width = 0;
};

// One wrapped row of a line, in display offsets.
struct rowLayout {
  int64_t from = 0, to = 0;
  double indent = 0;  // x where the row's text starts
  double width = 0;   // the width of the row's text, without the indent
  std::vector<rowPiece> pieces;
};

// The device scale a view lays out and paints with: NaN, infinite or below 1 give 1, so
// every cache sees one scale.
float safeScale(float s);

class view;
struct runColors;

// A rectangle within a row: x from the start of the text column, y from the row's top.
struct rowRect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const rowRect&, const rowRect&) = default;
};

// A line shown in another font or line height than the rest.
struct LineStyle {
  int Line = 0;
  kit::Font Font;        // unset fields take the editor's
  float LineHeight = 0;  // a factor of the size; not positive: the editor's
  friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

// What a sub-view for styled lines is made for: the resolved font and line-height factor.
struct lineStyleKey {
  kit::Font font;
  float height = 0;
  friend bool operator==(const lineStyleKey&, const lineStyleKey&) = default;
};

// A line style as a view keeps it: `at` is the start of its line and follows edits.
struct appLineStyle : LineStyle {
  int64_t at = 0;
  friend bool operator==(const appLineStyle&, const appLineStyle&) = default;
};

// The layout of one line. Offsets are bytes from the line's start (text) or the display
// text's start (display).
struct lineLayout {
  int line = 0;
  int64_t start = 0;               // byte offset of the line in the text
  std::string text;                // the line without its break
  std::string disp;                // the display text
  std::vector<dispSeg> segs;       // none when the mapping is the identity
  std::vector<Replacement> reps;   // those that reach into the line; a copy
  std::vector<rowLayout> rows;     // at least one
  std::vector<syntax::Token> toks;
  bool exact = true;  // the tokens are final
  std::vector<faceRun> faces;  // empty: all in the regular face
  double width = 0;            // the widest row, indent included
  uint64_t used = 0;           // frame of the last use
  view* owner = nullptr;       // a styled line's sub-view shapes its pieces
  float rowHeight = 0, ascent = 0, descent = 0;

  // The display offset of a byte offset of the line; `after` picks the side at a boundary
  // of inserted text.
  int64_t toDisp(int64_t offset, bool after) const;
  // The byte offset shown at a display offset; inside an expanded tab, its start or end.
  int64_t fromDisp(int64_t d) const;
  // Whether a replacement covers the byte offset.
  bool replaced(int64_t offset) const;
  // The row that shows a display offset: the first whose end is beyond it, else the last.
  int rowOf(int64_t d) const;
};

// The layouts of the lines, by line number, and the frame counter they age by.
struct lineCache {
  std::unordered_map<int, lineLayout> m;
  uint64_t frame = 0;
};

class view {
 public:
  std::shared_ptr<Buffer> buf;
  rope::Text text;
  uint64_t version = 0;
  std::shared_ptr<syntax::Highlighter> hl;
  int hlGen = 0;
  bool readOnly = false;
  kit::Font font;
  kit::TextStyle style;
  float lineHeight = 0, ascent = 0, descent = 0, charWidth = 0;
  uint64_t textGen = 0;
  int tabSize = 4;
  bool wrap = false;
  float wrapWidth = 0;
  float scale = 1;
  const Theme* theme = nullptr;
  kit::Shaper* sys = nullptr;  // none: the view's own fixed-advance shaper
  std::array<uint8_t, syntax::TokenKindCount> faces{};
  bool styled = false;
  editor::heights heights;
  std::vector<inlay> inlays;  // sorted by `at`
  std::vector<Replacement> repls;  // sorted by Start, apart, none empty (replacements.h)
  // the lines they hide, cached: filled on demand by readers of a const view
  mutable std::vector<bool> replCross;
  mutable std::vector<lineSpan> replHidden;
  mutable bool replHiddenOK = false;
  int contents = 0;
  mutable shapeCache shaped;  // a cache: reading a layout may shape
  charWidths widths;   // the regular face
  double maxLine = 0;  // the widest line laid out so far
  int wrapAt = 0;      // where the wrap measurer continues its scan
  std::vector<lineSpan> wrapHidden;
  bool approx = false;
  std::vector<syntax::Token> tokScratch;
  std::vector<faceRun> faceScratch;
  mutable std::vector<kit::StyleSpan> spanScratch;
  std::array<charWidths, 4> faceWidths;  // by face flags; element 0 unused
  std::vector<appLineStyle> lineStyles;  // sorted by Line, at most one per line
  int styleGen = 0;
  bool stylesDirty = false;
  const Clock* clock = nullptr;  // the wrap measurer's; none: the system clock
  lineCache lines;
  // The sub-views that lay out styled lines, with the style generation that last used them.
  std::vector<std::pair<lineStyleKey, std::unique_ptr<view>>> styleViews;
  // A sub-view's view: its inlays and replacements are read there, never copied.
  const view* parent = nullptr;

  // Attaches a buffer; the same buffer again changes nothing.
  void setBuffer(const std::shared_ptr<Buffer>& b);
  // Sets the font, tab size (clamped to 1..16), line height and device scale.
  void setStyle(int tab, float factor, float scale, const kit::Font& f);
  // Sets the theme and the token faces; a change of faces drops the line layouts.
  void setTheme(const Theme& t);
  void setWrap(bool on, float width);
  // Catches up with the buffer, calling `changed` once per change list in order. False when
  // the changes had to be recomputed by a line diff because the log no longer reached back.
  bool sync(FnRef<void(const changeList&)> changed);
  // The buffer's current highlighter; a new one drops the line layouts and bumps hlGen.
  std::shared_ptr<syntax::Highlighter> followHighlighter();
  // Lets the highlighter lex ahead to a line within a budget; true when done.
  bool advanceSyntax(int toLine, Duration budget);
  // The tokens of one line into `scratch`; false when they are not final yet.
  bool tokens(int line, std::string_view lineText, std::vector<syntax::Token>& scratch);

  // The layout of a line of the text, from the cache or built; a styled line's comes from
  // its sub-view. The reference lasts until the cache is dropped or ages at endFrame.
  const lineLayout& line(int n);
  // Ends a frame: sub-views first, then layouts unused for two frames go once the cache
  // holds more than 512, and the shaped text turns its generations.
  void endFrame();
  // The rows of a layout whose display text and face runs are set; records the row count.
  void layoutRows(lineLayout& l);
  // Fills a row's pieces and width: shaped when short and not summable, else summed.
  void shapeRow(lineLayout& l, rowLayout& row, bool wrapped, bool shortLine);
  // The shaped layout of a piece, shaped on first use (by the layout's owner).
  kit::LayoutPtr piece(const lineLayout& l, const rowPiece& p) const;
  // Shortens a trailing hint that would overflow the last row, or drops it.
  void ellipsizeTrailing(lineLayout& l);

  // Lines measured by their widths alone (plain_line.cpp), for vertical caret motion over
  // lines that are not shown. Line n, which starts at `start` and holds `text` (without its
  // break), as a plain line when it has no inlay, replacement or line style and its layout
  // would be one row of printable ASCII and tabs; none when only the layout can tell. It
  // records what laying the line out would: the widest line, and its one row under wrap.
  std::optional<plainLine> plainOf(int n, int64_t start, std::string_view text);
  // xOf and dispAt of its row, from the advance alone.
  double plainX(const plainLine& l, int64_t d) const;
  int64_t plainDispAt(const plainLine& l, double x) const;

  // Row painting and hit testing (rows.cpp). The x of a caret before a display offset in a
  // row, from the text column's left edge, before scrolling.
  double xOf(const lineLayout& l, int row, int64_t d) const;
  // The display offset in a row nearest to x; past the end of a wrapped row, before its
  // last cluster.
  int64_t dispAt(const lineLayout& l, int row, double x) const;
  // The colour runs of a line: token colours, inlays and placeholders overlaid.
  void colorsOf(const lineLayout& l, runColors& runs);
  // Paints a row's text with its left edge (before the indentation) at x and its top at y;
  // pieces more than 64 px outside the visible area are neither shaped nor drawn.
  void paintRow(kit::Painter& p, const lineLayout& l, int row, const runColors& runs,
                const FnRef<kit::Color(int64_t d, kit::Color c)>* hook, double x, double y);
  // Appends the rectangles that cover the display range [from, to) within a row.
  std::vector<rowRect>& rangeRects(const lineLayout& l, int row, int64_t from, int64_t to,
                                   std::vector<rowRect>& out);

  // Per-line styles (line_styles.cpp). Installs the styles: sorted by line, the first of
  // two for one line kept, each anchored at its line's start.
  void setLineStyles(std::span<const LineStyle> styles);
  const appLineStyle* lineStyle(int line) const;
  // The resolved font and factor of a style: unset fields take the view's.
  lineStyleKey styleKey(const LineStyle& s) const;
  // The sub-view that lays out lines in a style, made on first use.
  view& styledView(const LineStyle& s);
  // When the styles changed: the styled row heights again, and unused sub-views dropped.
  void refreshLineHeights();
  // Drops the layouts of every sub-view (their inlays changed).
  void invalidateStyledLines();
  float rowHeight(int line) const { return heights.rowHeight(line); }
  // The inlays with `at` in [from, to].
  std::span<const inlay> inlaysIn(int64_t from, int64_t to) const;
  // Fills the display text, segments and replacements of a layout whose line, start and
  // text are set.
  void display(lineLayout& l);
  // The face runs of a layout's display text (bold and italic tokens, plain inlays, objects
  // for custom content), built into buf; empty when all is in the regular face.
  std::vector<faceRun>& facesOf(const lineLayout& l, std::vector<faceRun>& buf);

  // Soft wrapping. The display offsets where continuation rows begin; none when the text
  // fits or wrap is off. exact checks each row by shaping, else widths are summed.
  std::vector<int64_t> wrapBreaks(std::string_view disp, std::span<const faceRun> runs, bool exact);
  // Where the row from `from` ends by summed widths, starting at x = startX.
  int64_t rowEnd(std::string_view disp, std::span<const faceRun> runs, int64_t from, float startX);
  // The end of the row [from, to) after checking it by shaping.
  int64_t fitRow(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to, float startX);
  // Whether summed widths are the exact width of [from, to).
  bool summed(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to);
  // The indentation of continuation rows: the leading spaces, at most half the wrap width.
  float wrapIndent(std::string_view disp);
  // Measures unmeasured row counts, the lines around the anchor first, then on from
  // wrapAt within the budget; true when no unmeasured line is left to scan.
  bool measureWraps(int anchor, Duration budget);
  // Maps the replacements through a change list.
  void moveRepls(const changeList& changes);
  // Maps the line styles' offsets through a change list; then, after every list, settle
  // puts each on the start of its line and drops a style that lands on a styled line.
  void moveLineStyles(const changeList& changes);
  void settleLineStyles();

  // The width table of a face (faceFlag bits).
  charWidths& widthsOf(uint8_t face);
  // The width of the display range [from, to) under face runs.
  float runsWidth(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to);
  // The encoded style spans for shaping the display range [from, to); empty for plain text.
  std::string spansIn(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to) const;
  void dropLines() {
    lines.m.clear();
    plainFaces_ = -1;  // style and theme changes drop the layouts: the faces may differ now
  }

 private:
  kit::Shaper& shaper() const;
  void resetCounts();
  void measureLine(int n, std::string_view text, int64_t start);

  // Whether every face of the theme measures ASCII at the regular advance (-1: not known).
  bool facesKeepAdvance();
  int8_t plainFaces_ = -1;

  lineLayout measured_;  // the wrap measurer's scratch layout
  std::vector<faceRun> measuredFaces_;

};

}  // namespace kestrava::editor
