#pragma once
// The text view: the display model of one editor. It holds the buffer it shows and the text
// at the version it has caught up with, the highlighter it follows, the font metrics and tab
// size, the token faces of the theme, the vertical geometry, the inlays and replacements
// placed in the text, and the line layouts. UI thread only.
//
// Lines are laid out here in their simplest form: one row per line, tabs expanded to their
// stops, no inlays or replacements in the display text, and x positions from the view's
// shaper (a fixed-advance test shaper when none is given).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/fn_ref.h"
#include "editor/buffer.h"
#include "editor/change.h"
#include "editor/display/char_widths.h"
#include "editor/display/face_runs.h"
#include "editor/display/heights.h"
#include "editor/display/shape_cache.h"
#include "editor/display/theme.h"
#include "editor/replacements.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/tokens.h"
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

// One piece of the display text and the text bytes it shows.
enum dispKind : uint8_t { dispText = 0, dispTab = 1, dispInlay = 2, dispReplacement = 3 };

struct dispSeg {
  int64_t disp = 0;          // where the segment starts in the display text
  int64_t from = 0, to = 0;  // the line's bytes it stands for
  uint8_t kind = dispText;
  int inlay = 0;  // index among the line's inlays
};

// One wrapped row of a line, in display offsets.
struct rowLayout {
  int64_t from = 0, to = 0;
  double indent = 0;  // x where the row's text starts
  double width = 0;   // the width of the row's text, without the indent
};

// The device scale a view lays out and paints with: NaN, infinite or below 1 give 1, so
// every cache sees one scale.
float safeScale(float s);

class view;

// A line shown in another font or line height than the rest.
struct LineStyle {
  int Line = 0;
  kit::Font Font;        // unset fields take the editor's
  float LineHeight = 0;  // a factor of the size; not positive: the editor's
  friend bool operator==(const LineStyle&, const LineStyle&) = default;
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
  int64_t start = 0;            // byte offset of the line in the text
  std::string text;             // the line without its break
  std::string disp;             // the display text
  std::vector<dispSeg> segs;    // none when the mapping is the identity
  std::vector<rowLayout> rows;  // at least one
  std::vector<syntax::Token> toks;
  bool exact = true;  // the tokens are final
  float rowHeight = 0;
  double width = 0;  // the widest row, indent included
  const view* owner = nullptr;
  kit::LayoutPtr shaped;  // the display text shaped as one line

  // The display offset of a byte offset of the line; `after` picks the side at a boundary
  // of inserted text.
  int64_t toDisp(int64_t offset, bool after) const;
  // The byte offset shown at a display offset; inside an expanded tab, its start or end.
  int64_t fromDisp(int64_t d) const;
  // The row that shows a display offset: the first whose end is beyond it, else the last.
  int rowOf(int64_t d) const;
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
  shapeCache shaped;
  charWidths widths;   // the regular face
  double maxLine = 0;  // the widest line laid out so far
  int wrapAt = 0;      // where the wrap measurer continues its scan
  std::vector<lineSpan> wrapHidden;
  bool approx = false;
  std::vector<syntax::Token> tokScratch;
  std::vector<faceRun> faceScratch;
  std::vector<kit::StyleSpan> spanScratch;
  std::array<charWidths, 4> faceWidths;  // by face flags; element 0 unused
  std::vector<appLineStyle> lineStyles;  // sorted by Line, at most one per line
  int styleGen = 0;
  bool stylesDirty = false;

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

  // The layout of a line of the text, built on a miss.
  const lineLayout& line(int n);
  // The x of a caret before a display offset in a row, from the text column's left edge.
  double xOf(const lineLayout& l, int row, int64_t d) const;
  // The display offset in a row nearest to x.
  int64_t dispAt(const lineLayout& l, int row, double x) const;
  // The inlays with `at` in [from, to].
  std::span<const inlay> inlaysIn(int64_t from, int64_t to) const;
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
  std::string spansIn(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to);
  // Ends a frame of the caches: what this frame did not use is dropped at the end of the next.
  void endFrame();

  void dropLines() { lines_.clear(); }

 private:
  kit::Shaper& shaper() const;
  void resetCounts();

  std::map<int, lineLayout> lines_;
};

}  // namespace kestrava::editor
