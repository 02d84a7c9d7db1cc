/*
 * Holds what an editor needs to draw a buffer: the text it last saw, the laid-out lines, the row
 * heights and the style. setBuffer, setStyle, setTheme and setWrap throw away cached layouts when
 * something they depend on changes, and line builds a layout again on demand. sync moves the view
 * to the buffer's current version and carries inlays, replacements and line styles along. Offsets
 * come in two kinds, bytes of the text and bytes of the display text with tabs expanded; toDisp
 * and fromDisp convert between them.
 */
#include "editor/display/view.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "kit/testing/fake_shaper.h"

namespace kestrava::editor {

namespace {

constexpr int tabColumnLimit = 256;  // from this column on a tab is one space wide

// The display text of a line: tabs expanded to the next stop (stops count characters).
void expandTabs(lineLayout& l, int tabSize) {
  const std::string& t = l.text;
  // Without tabs no segments are stored, and the conversions take an empty list to mean that both
  // texts are equal.
  if (t.find('\t') == std::string::npos) {
    l.disp = t;
    return;
  }
  // For "a\tb" with a tab size of 4, the tab at column 1 is 3 wide, the display text is "a   b"
  // and the segments start at display bytes 0, 1 and 4. Columns count characters while the offsets
  // count bytes.
  int64_t col = 0, runStart = 0;
  auto flush = [&](int64_t end) {
    if (end > runStart) {
      l.segs.push_back({int64_t(l.disp.size()), runStart, end, dispText, 0});
      l.disp.append(t, size_t(runStart), size_t(end - runStart));
    }
  };
  for (size_t r = 0; r < t.size();) {
    if (t[r] == '\t') {
      flush(int64_t(r));
      int64_t w = col < tabColumnLimit ? tabSize - col % tabSize : 1;
      l.segs.push_back({int64_t(l.disp.size()), int64_t(r), int64_t(r) + 1, dispTab, 0});
      l.disp.append(size_t(w), ' ');
      col += w;
      runStart = int64_t(++r);
      continue;
    }
    r += utf8::DecodeRune(t, r).size;
    ++col;
  }
  flush(int64_t(t.size()));
}

// Code points of s before byte offset b, and the byte offset of code point i.
int runesBefore(std::string_view s, int64_t b) {
  return int(utf8::RuneCount(s.substr(0, size_t(std::clamp<int64_t>(b, 0, int64_t(s.size()))))));
}

int64_t byteOfRune(std::string_view s, int i) {
  size_t b = 0;
  for (int k = 0; k < i && b < s.size(); ++k) b += utf8::DecodeRune(s, b).size;
  return int64_t(b);
}

}  // namespace

// ---- lineLayout ----

namespace {

// Segments store only their display start, so the end is the next one's start or the end of the
// text.
int64_t segEnd(const lineLayout& l, size_t i) {
  return i + 1 < l.segs.size() ? l.segs[i + 1].disp : int64_t(l.disp.size());
}

}  // namespace

// An offset on a boundary belongs to the earlier segment. In "a\tb" with a tab size of 4, offset 1
// gives 1, offset 2, behind the tab, gives 4, and offset 3 gives 5.
int64_t lineLayout::toDisp(int64_t offset, bool) const {
  offset = std::clamp<int64_t>(offset, 0, int64_t(text.size()));
  if (segs.empty()) return offset;
  for (size_t i = 0; i < segs.size(); ++i) {
    const dispSeg& s = segs[i];
    if (offset > s.to) continue;
    if (s.kind == dispTab) return offset == s.from ? s.disp : segEnd(*this, i);
    return s.disp + (offset - s.from);
  }
  return int64_t(disp.size());
}

// In the same line, the tab covers display bytes 1 to 4: 2 goes back to offset 1, before the tab,
// and 3 to offset 2, behind it.
int64_t lineLayout::fromDisp(int64_t d) const {
  d = std::clamp<int64_t>(d, 0, int64_t(disp.size()));
  if (segs.empty()) return std::min<int64_t>(d, int64_t(text.size()));
  for (size_t i = 0; i < segs.size(); ++i) {
    const dispSeg& s = segs[i];
    int64_t end = segEnd(*this, i);
    if (d >= end && i + 1 < segs.size()) continue;
    if (s.kind == dispTab) {
      // The second half of the expanded spaces belongs after the tab.
      return (end - s.disp) / 2 < d - s.disp ? s.to : s.from;
    }
    return std::min(s.to, s.from + (d - s.disp));
  }
  return int64_t(text.size());
}

// An offset on a row break belongs to the following row; the end of the line falls to the last
// row.
int lineLayout::rowOf(int64_t d) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].to > d) return int(i);
  }
  return rows.empty() ? 0 : int(rows.size()) - 1;
}

// ---- view ----

kit::Shaper& view::shaper() const {
  static kit::testing::FakeShaper fixed;
  return sys ? *sys : fixed;
}

void view::resetCounts() { heights.wraps.reset(heights.n, wrap); }

void view::setBuffer(const std::shared_ptr<Buffer>& b) {
  // The same buffer keeps its caches; its edits come in through sync.
  if (b == buf) return;
  buf = b;
  Snapshot s = b ? b->Snapshot() : Snapshot();
  text = s.Text();
  version = s.Version();
  hl = nullptr;
  lines_.clear();
  maxLine = 0;
  heights.setLines(int(text.LineCount()));
  // The counts are sized from heights.n, so the new line count is set first.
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
  // The negated comparison also catches NaN.
  if (!(factor > 0)) factor = 1.5f;
  // A factor of 1.5 at size 13 is 19.5: scale 1 rounds it to 20, while scale 2 keeps 19.5, which
  // is 39 device pixels.
  const float sc = safeScale(deviceScale);
  // a row is a whole number of device pixels
  const float lh = std::round(factor * st.size * sc) / sc;
  kit::Shaper& sh = shaper();
  // another shaper measures differently, whatever its generation says
  const bool newShaper = shaped.sys != &sh;
  // newShaper has to be worked out before this call, since the old shaper can no longer be
  // compared afterwards.
  shaped.bind(&sh);
  const uint64_t gen = sh.generation();
  tab = std::clamp(tab, 1, 16);
  if (st == style && lh == lineHeight && tab == tabSize && sc == scale && gen == textGen && !newShaper)
    return;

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
  lines_.clear();
  stylesDirty = true;
  if (wrap) {
    resetCounts();
    wrapAt = 0;
  }
}

void view::setTheme(const Theme& t) {
  // Only the address is kept, so the theme has to outlive its use here.
  theme = &t;
  std::array<uint8_t, syntax::TokenKindCount> f{};
  for (size_t k = 0; k < f.size(); ++k)
    f[k] = uint8_t((t.Tokens[k].Bold ? 1 : 0) | (t.Tokens[k].Italic ? 2 : 0));
  // Bold and italic affect the layout and colours do not, so a theme that differs only in colours
  // keeps the laid-out lines.
  if (f == faces) return;
  faces = f;
  styled = std::any_of(f.begin(), f.end(), [](uint8_t x) { return x != 0; });
  lines_.clear();
}

void view::setWrap(bool on, float width) {
  // Whole widths avoid a new layout for a fraction: 640.2 and 640.9 both wrap at 640. With
  // wrapping off before and after, the width is ignored.
  width = std::floor(width);
  if (on == wrap && (!on || width == wrapWidth)) return;
  wrap = on;
  wrapWidth = width;
  stylesDirty = true;
  resetCounts();
  heights.dirty = true;
  wrapAt = 0;
  lines_.clear();
}

// Returns false when the changes had to be rebuilt from a line diff, and true otherwise. The
// callback gets each change list after the view's own positions have followed it.
bool view::sync(FnRef<void(const changeList&)> changed) {
  if (!buf) return true;
  Buffer::changesToResult r = buf->changesTo(version);
  if (r.ok && r.version == version) {
    text = r.text;
    return true;
  }
  // Kept because the fallback diff needs the text from before the update.
  rope::Text old = text;
  text = r.text;
  version = r.version;
  lines_.clear();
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
    follow(list);
    changed(list);
  }
  // Lines can only be looked up once all lists are applied, since text is already the final
  // version.
  settleLineStyles();
  heights.setLines(int(text.LineCount()));
  heights.dirty = true;
  return true;
}

std::shared_ptr<syntax::Highlighter> view::followHighlighter() {
  std::shared_ptr<syntax::Highlighter> h = buf ? buf->highlighter() : nullptr;
  // A new highlighter makes the stored tokens worthless, so the lines go and hlGen tells others of
  // the switch.
  if (h != hl) {
    hl = std::move(h);
    lines_.clear();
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
  // No highlighter counts as exact, so a plain line is not asked for its tokens again.
  if (!hl) return true;
  bool exact = hl->Tokens(line, lineText, scratch);
  if (!exact) approx = true;
  return exact;
}

const lineLayout& view::line(int n) {
  n = std::clamp(n, 0, int(std::max<int64_t>(text.LineCount() - 1, 0)));
  auto it = lines_.find(n);
  if (it != lines_.end()) {
    lineLayout& l = it->second;
    // Provisional tokens are asked for again at each access until they are exact; the shaping is
    // kept.
    if (!l.exact) {
      l.exact = tokens(n, l.text, tokScratch);
      l.toks = tokScratch;
    }
    return l;
  }
  lineLayout l;
  l.line = n;
  l.start = text.LineStart(n);
  l.text = text.Slice(l.start, text.LineEnd(n));
  l.exact = tokens(n, l.text, tokScratch);
  l.toks = tokScratch;
  expandTabs(l, tabSize);
  l.shaped = shaper().shape(l.disp, style);
  l.width = l.shaped->width();
  // Each line starts as one row over its whole display text.
  l.rows.push_back({0, int64_t(l.disp.size()), 0, l.width});
  l.rowHeight = lineHeight;
  l.owner = this;
  maxLine = std::max(maxLine, l.width);
  return lines_.emplace(n, std::move(l)).first->second;
}

double view::xOf(const lineLayout& l, int row, int64_t d) const {
  if (l.rows.empty()) return 0;
  const rowLayout& r = l.rows[size_t(std::clamp(row, 0, int(l.rows.size()) - 1))];
  d = std::clamp(d, r.from, r.to);
  if (!l.shaped) return r.indent;
  // The shaper counts code points while d is a byte offset, so it is converted; dispAt converts
  // the other way.
  return r.indent + l.shaped->caretX(runesBefore(l.disp, d));
}

int64_t view::dispAt(const lineLayout& l, int row, double x) const {
  if (l.rows.empty()) return 0;
  const rowLayout& r = l.rows[size_t(std::clamp(row, 0, int(l.rows.size()) - 1))];
  if (!l.shaped) return r.from;
  int pos = l.shaped->positionAt({float(x - r.indent), 0});
  return std::clamp(byteOfRune(l.disp, pos), r.from, r.to);
}

// Both ends are included: 3 to 7 returns inlays at 3 and at 7. The binary searches need the list
// sorted by offset.
std::span<const inlay> view::inlaysIn(int64_t from, int64_t to) const {
  auto lo = std::lower_bound(inlays.begin(), inlays.end(), from,
                             [](const inlay& i, int64_t at) { return i.at < at; });
  auto hi = std::upper_bound(lo, inlays.end(), to, [](int64_t at, const inlay& i) { return at < i.at; });
  return {lo, hi};
}

void view::moveRepls(const changeList& changes) { editor::moveRepls(*this, changes); }

void view::moveLineStyles(const changeList& changes) {
  for (appLineStyle& s : lineStyles) s.at = mapOffset(s.at, changes, Stick::After);
  if (!lineStyles.empty()) stylesDirty = true;
}

void view::settleLineStyles() {
  for (appLineStyle& s : lineStyles) {
    s.Line = int(text.LineOf(std::clamp<int64_t>(s.at, 0, text.Len())));
    s.at = text.LineStart(s.Line);
  }
  // After lines are joined, two styles can share one line and the first is kept. unique compares
  // neighbours only, so the list has to be in line order.
  auto dup = std::unique(lineStyles.begin(), lineStyles.end(),
                         [](const appLineStyle& a, const appLineStyle& b) { return a.Line == b.Line; });
  lineStyles.erase(dup, lineStyles.end());
}

charWidths& view::widthsOf(uint8_t face) {
  // Only the bold and italic bits matter; with neither set, the base widths serve.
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

std::string view::spansIn(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to) {
  return editor::spansIn(disp, runs, from, to, {style.weight, ascent, descent}, spanScratch);
}

void view::endFrame() { shaped.endFrame(); }

// NaN, infinity and scales below 1 become 1, so setStyle can divide by the result.
float safeScale(float s) { return std::isfinite(s) && s >= 1 ? s : 1; }

}  // namespace kestrava::editor
