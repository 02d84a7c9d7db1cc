/*
 * Keeps the view's state in step with its inputs: the buffer, style, theme, wrap width and edits.
 * The setters compare new values with those held and drop the line layouts only when something
 * that affects them differs, so repeated calls with equal values are cheap. sync carries inlays,
 * replacements and line styles through each change list and splices the wrap counts to match. The
 * helpers at the end choose a width table by face and pass it to the shared measuring functions.
 */
#include "editor/view/view.h"

#include <algorithm>
#include <cmath>

#include "kit/testing/fake_shaper.h"

namespace kestrava::editor {

// ---- lineLayout ----

int lineLayout::rowOf(int64_t d) const {
  // A binary search over row ends, which must ascend. With rows 0 to 10 and 10 to 20, offset 10
  // belongs to the second row, and 20 falls past the end and also gives the second.
  auto it = std::partition_point(rows.begin(), rows.end(), [&](const rowLayout& r) { return r.to <= d; });
  if (it == rows.end()) return rows.empty() ? 0 : int(rows.size()) - 1;
  return int(it - rows.begin());
}

// ---- view ----

kit::Shaper& view::shaper() const {
  // One static instance keeps a constant address, so setStyle does not take it for a new shaper on
  // each call.
  static kit::testing::FakeShaper fixed;
  return sys ? *sys : fixed;
}

void view::resetCounts() { heights.wraps.reset(heights.n, wrap); }

void view::setBuffer(const std::shared_ptr<Buffer>& b) {
  if (b == buf) return;
  buf = b;
  Snapshot s = b ? b->Snapshot() : Snapshot();
  text = s.Text();
  version = s.Version();
  hl = nullptr;
  dropLines();
  maxLine = 0;
  // resetCounts reads heights.n, so the line count is set before it.
  heights.setLines(int(text.LineCount()));
  resetCounts();
  wrapAt = 0;
}

void view::setStyle(int tab, float factor, float deviceScale, const kit::Font& f) {
  kit::TextStyle st;
  st.family = f.family.empty() ? "monospace" : f.family;
  st.size = f.size > 0 ? f.size : 13;
  st.weight = f.weight;
  st.italic = f.italic;
  st.features = f.features;
  // Written as a negation so that NaN also falls back to 1.5.
  if (!(factor > 0)) factor = 1.5f;
  // The row height is rounded in device pixels: 1.5 * 13 = 19.5 becomes 20 at scale 1, but stays
  // 19.5 at scale 2, where it is 39 pixels.
  const float sc = safeScale(deviceScale);
  // a row is a whole number of device pixels
  const float lh = std::round(factor * st.size * sc) / sc;
  kit::Shaper& sh = shaper();
  // another shaper measures differently, whatever its generation says
  const bool newShaper = shaped.sys != &sh;
  shaped.bind(&sh);
  const uint64_t gen = sh.generation();
  tab = std::clamp(tab, 1, 16);
  if (st == style && lh == lineHeight && tab == tabSize && sc == scale && gen == textGen && !newShaper)
    return;

  // Decided before the fields it compares are overwritten below.
  const bool remeasure = !(st == style) || sc != scale || gen != textGen || newShaper;
  if (gen != textGen || newShaper) {
    // fonts or caches changed under us: measure and shape everything again
    textGen = gen;
    widths.other.reset();
    faceWidths = {};
    shaped.drop();
  }
  font = f;
  font.family = st.family;
  font.size = st.size;
  style = std::move(st);
  lineHeight = lh;
  tabSize = tab;
  scale = sc;
  shaped.setStyle(style);
  heights.lh = lh;
  heights.dirty = true;
  const kit::FontMetrics m = sh.metrics(style);
  ascent = m.ascent;
  descent = m.descent;
  widths.reset(style, &sh);
  charWidth = widths.of('0');
  if (remeasure) maxLine = 0;
  dropLines();
  stylesDirty = true;
  // New widths can move the breaks, so the row counts are discarded and the scan starts again from
  // the first line.
  if (wrap) {
    resetCounts();
    wrapAt = 0;
  }
}

void view::setTheme(const Theme& t) {
  // Only the pointer is kept, so the theme must outlive its use here. Colours alone do not affect
  // layout; the comparison below covers just the bold and italic flags.
  theme = &t;
  std::array<uint8_t, syntax::TokenKindCount> f{};
  for (size_t k = 0; k < f.size(); ++k)
    f[k] = uint8_t((t.Tokens[k].Bold ? 1 : 0) | (t.Tokens[k].Italic ? 2 : 0));
  if (f == faces) return;
  faces = f;
  styled = std::any_of(f.begin(), f.end(), [](uint8_t x) { return x != 0; });
  dropLines();
}

void view::setWrap(bool on, float width) {
  // NaN would differ from itself and reset everything every frame: no width then
  width = std::isnan(width) ? 0 : std::floor(width);
  // While wrap stays off, a new width is ignored.
  if (on == wrap && (!on || width == wrapWidth)) return;
  wrap = on;
  wrapWidth = width;
  stylesDirty = true;
  resetCounts();
  heights.dirty = true;
  wrapAt = 0;
  dropLines();
}

bool view::sync(FnRef<void(const changeList&)> changed) {
  if (!buf) return true;
  Buffer::changesToResult r = buf->changesTo(version);
  if (r.ok && r.version == version) {
    text = r.text;
    // A language set after the view attached changes no version: without this the view
    // would show plain text until the first edit or pointer move.
    followHighlighter();
    return true;
  }
  rope::Text old = text;
  text = r.text;
  version = r.version;
  dropLines();
  followHighlighter();
  auto follow = [&](const changeList& list) {
    for (inlay& i : inlays) i.at = mapOffset(i.at, list, Stick::After);
    moveRepls(list);
    moveLineStyles(list);
  };
  if (!r.ok) {
    // the log no longer reaches our version: one list from a line diff, every count lost
    changeList all = changesBetween(old, text);
    heights.setLines(int(text.LineCount()));
    resetCounts();
    wrapAt = 0;
    follow(all);
    settleLineStyles();
    changed(all);
    return false;
  }
  for (const changeList& list : r.lists) {
    for (const change& c : list) {
      heights.wraps.splice(int(c.newLine), int(c.oldEndLine - c.oldLine + 1),
                           int(c.newEndLine - c.newLine + 1));
      wrapAt = std::min(wrapAt, int(c.newLine));
    }
    // Each list is applied before the next, whose offsets refer to the text this one produced.
    follow(list);
    changed(list);
  }
  // Waits for the last list because it looks offsets up in the final text; between lists they
  // would still refer to an intermediate one.
  settleLineStyles();
  heights.setLines(int(text.LineCount()));
  heights.dirty = true;
  return true;
}

std::shared_ptr<syntax::Highlighter> view::followHighlighter() {
  std::shared_ptr<syntax::Highlighter> h = buf ? buf->highlighter() : nullptr;
  if (h != hl) {
    hl = std::move(h);
    dropLines();
    ++hlGen;
  }
  return hl;
}

bool view::advanceSyntax(int toLine, Duration budget) {
  if (!buf || !hl) return true;
  return hl->Highlight(toLine, budget);
}

bool view::tokens(int line, std::string_view lineText, std::vector<syntax::Token>& scratch) {
  scratch.clear();
  if (!hl) return true;
  bool exact = hl->Tokens(line, lineText, scratch);
  // Only ever raised here, so one line with provisional tokens marks the view as approximate.
  if (!exact) approx = true;
  return exact;
}

void view::moveLineStyles(const changeList& changes) {
  for (appLineStyle& s : lineStyles) s.at = mapOffset(s.at, changes, Stick::After);
  if (!lineStyles.empty()) stylesDirty = true;
}

void view::settleLineStyles() {
  for (appLineStyle& s : lineStyles) {
    s.Line = int(text.LineOf(std::clamp<int64_t>(s.at, 0, text.Len())));
    s.at = text.LineStart(s.Line);
  }
  auto dup = std::unique(lineStyles.begin(), lineStyles.end(),
                         [](const appLineStyle& a, const appLineStyle& b) { return a.Line == b.Line; });
  lineStyles.erase(dup, lineStyles.end());
}

charWidths& view::widthsOf(uint8_t face) {
  // The mask keeps the two low bits, so other face flags cannot index past the four tables.
  if ((face & 3) == 0) return widths;
  charWidths& t = faceWidths[face & 3];
  kit::TextStyle s = style;
  if (face & faceBold) s.weight = boldWeight(style.weight);
  if (face & faceItalic) s.italic = true;
  t.reset(s, &shaper());
  return t;
}

float view::runsWidth(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to) {
  return editor::runsWidth(disp, runs, from, to, [&](uint8_t face) -> charWidths& { return widthsOf(face); });
}

std::string view::spansIn(std::string_view disp, std::span<const faceRun> runs, int64_t from,
                          int64_t to) const {
  return editor::spansIn(disp, runs, from, to, {style.weight, ascent, descent}, spanScratch);
}

float safeScale(float s) { return std::isfinite(s) && s >= 1 ? s : 1; }

}  // namespace kestrava::editor
