// Intrinsic sizes, heights at a width, text shaping and the flexible lengths of a line.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "kit/flex.h"
#include "kit/layouter.h"

namespace kestrava::kit::detail {

// Measures the nodes of a tree; placing happens elsewhere. resolve comes first, because shaping
// reads the font index it stores in each node. Widths are measured bottom-up by intrinsicW and
// heights by contentH at a given width, so a row settles its children's widths before it asks for
// heights. resolveLine feeds both into ResolveFlexibleLengths and supplies the automatic minimums,
// which recurse into the same measurements. Results are kept in the nodes themselves, so content,
// fonts and child lists must not change once measuring has begun. NaN marks an unset length; since
// it equals nothing, the code tests for it with IsSet.
bool IsSet(float v) { return !std::isnan(v); }

namespace {

// Keeps an unset (NaN) minimum out of std::clamp and std::max, where comparisons with it would be
// false.
float minOr0(float v) { return IsSet(v) ? v : 0.f; }

float padH(const Node& n) { return n.padding.horizontal() + n.borderW.horizontal(); }
float padV(const Node& n) { return n.padding.vertical() + n.borderW.vertical(); }

// The widest run of a one-line layout between break opportunities: spaces, line breaks
// and both sides of characters that form a word each (CJK).
float longestRun(const Node& n, const ParagraphLayout& l) {
  // Glyph::pos counts runes, not bytes, so the text is decoded once into an array that pos can
  // index.
  std::vector<char32_t> runes;
  for (size_t i = 0; i < n.text.size();) {
    auto d = utf8::DecodeRune(n.text, i);
    runes.push_back(d.rune);
    i += size_t(d.size);
  }
  float best = 0, run = 0;
  for (int line = 0; line < l.lineCount(); line++) {
    for (const Glyph& g : l.glyphs(line)) {
      // A glyph whose pos lies outside the text counts as an ordinary letter: it lengthens the run
      // and breaks nothing.
      char32_t r = g.pos >= 0 && size_t(g.pos) < runes.size() ? runes[size_t(g.pos)] : U'x';
      if (r == U' ' || r == U'\t' || r == U'\n') {
        run = 0;
        continue;
      }
      // Resetting both before and after the addition makes the character a run of its own.
      // Advances 8, 8, 16, 8 with the third standalone give runs of 16, 16 and 8, so the result is
      // 16.
      if (Shaper::IsStandalone(r)) run = 0;
      run += g.advance;
      best = std::max(best, run);
      if (Shaper::IsStandalone(r)) run = 0;
    }
    run = 0;
  }
  return best;
}

}  // namespace

Kids Layouter::flowChildren(const Node& n) const {
  Kids v;
  // Without FAbsChildren no absIdx needs checking. Sibling order is kept, which grids rely on: a
  // child's position decides its column.
  const bool all = !(n.flags & FAbsChildren);
  for (uint32_t ch = n.first; ch != NoNode; ch = t.nodes[ch].next)
    if (all || t.nodes[ch].absIdx < 0) v.push_back(ch);
  return v;
}

// The minimum beats a smaller maximum: minW 70 with maxW 50 gives 70. Raising the upper bound to
// lo also keeps std::clamp defined, as it requires lo <= hi.
float Layouter::clampW(const Node& n, float v) {
  float lo = minOr0(n.minW);
  return std::clamp(v, lo, std::max(lo, n.maxW));
}

// Same rule as clampW: minH wins over a smaller maxH.
float Layouter::clampH(const Node& n, float v) {
  float lo = minOr0(n.minH);
  return std::clamp(v, lo, std::max(lo, n.maxH));
}

// --- inheritance: parents precede their children in the node list ---
void Layouter::resolve() {
  TextStyle base;
  base.family = c.theme.fontFamily;
  base.size = c.theme.fontSize;
  // The index is taken before the push, so it names the theme's base style, the fallback for a
  // node with neither a font of its own nor a parent.
  int32_t root = int32_t(t.fonts.size());
  t.fonts.push_back(base);
  for (uint32_t i = 0; i < t.nodes.size(); i++) {
    Node& n = t.nodes[i];
    int32_t f = n.fontIdx >= 0 ? n.fontIdx : (n.parent == NoNode ? root : t.nodes[n.parent].rfont);
    if (IsSet(n.fontSize) || n.fontWeight >= 0) {
      // Works on a copy: the style at f may be shared by other nodes, and push_back may move the
      // list's storage.
      TextStyle s = t.fonts[size_t(f)];
      if (IsSet(n.fontSize)) s.size = n.fontSize;
      if (n.fontWeight >= 0) s.weight = n.fontWeight;
      f = int32_t(t.fonts.size());
      t.fonts.push_back(std::move(s));
    }
    n.rfont = f;
    // The order decides: an explicit colour wins, and the disabled test precedes the Primary one,
    // so a disabled primary button is muted. Descendants pick up the result through rtext.
    if (n.flags & FTextColor)
      n.rtext = n.textColor;
    else if (n.kind == Kind::Button && (n.flags & FDisabled) && n.look != ButtonLook::Unstyled)
      n.rtext = c.theme.textMuted;
    else if (n.kind == Kind::Button && n.look == ButtonLook::Primary)
      n.rtext = c.theme.textOnAccent;
    else
      n.rtext = n.parent == NoNode ? c.theme.text : t.nodes[n.parent].rtext;
    // A divider has no content size, so its thickness of 1 is set here, before measuring, along
    // the parent's main axis. The other axis stays unset and is left to alignment.
    if (n.kind == Kind::Divider && n.parent != NoNode) {
      bool inRow = t.nodes[n.parent].dir == Axis::Horizontal;
      if (inRow && !IsSet(n.width)) n.width = 1;
      if (!inRow && !IsSet(n.height)) n.height = 1;
      if (!n.borderColor.visible() && !n.background.visible()) n.background = c.theme.border;
    }
  }
}

// --- text ---
LayoutPtr Layouter::shapeText(Node& n, float wrapWidth) {
  // A node holds one layout at a time, so asking for a different wrap width goes on to the lookups
  // below. A wrapWidth of 0 means a single line.
  if (n.shaped && n.shapedWrap == wrapWidth) return n.shaped;
  // The same element in the last tree, read in tree order, usually holds this very text:
  // cheaper than the cache, whose entries lie anywhere in memory.
  const Tree& last = c.build.last;
  if (n.lastIdx < last.nodes.size() && c.build.texts.fresh()) {
    const Node& o = last.nodes[n.lastIdx];
    // Fonts are compared by value because each tree has its own font list, so equal indices in two
    // trees prove nothing.
    if (o.shaped && o.shapedWrap == wrapWidth && o.text == n.text &&
        last.fonts[size_t(o.rfont)] == t.fonts[size_t(n.rfont)]) {
      n.shaped = o.shaped;
      n.shapedWrap = wrapWidth;
      return n.shaped;
    }
  }
  // Slot 0 is for one-line text, 1 for wrapped and 2 for ellipsized, so measuring the natural
  // width does not use the wrapped layout's slot.
  TextSlot* slot = &n.st->texts[wrapWidth == 0 ? 0 : 1];
  LayoutPtr l = c.build.texts.get(*c.shaper, slot, n.text, t.fonts[size_t(n.rfont)], wrapWidth);
  n.shaped = l;
  n.shapedWrap = wrapWidth;
  return l;
}

// Keeps the glyphs of the first line that fit together with the ellipsis. With every glyph 8 wide
// and maxW 50, the fifth letter ends at 40 and leaves room for 8 more, the sixth does not, so five
// letters stay. If none fits, the result is the ellipsis alone.
LayoutPtr Layouter::ellipsize(Node& n, const LayoutPtr& full, float maxW) {
  const TextStyle& style = t.fonts[size_t(n.rfont)];
  const std::string ell = "\xE2\x80\xA6";
  float ellW = c.build.texts.get(*c.shaper, nullptr, ell, style, 0)->width();
  float x = 0;
  int keep = 0;
  for (const Glyph& g : full->glyphs(0)) {
    if (x + g.advance + ellW > maxW) break;
    x += g.advance;
    keep = g.pos + 1;
  }
  // keep counts runes but substr needs bytes, so the kept runes are decoded again to add up their
  // lengths.
  size_t bytes = 0;
  for (int k = 0; k < keep && bytes < n.text.size(); k++)
    bytes += size_t(utf8::DecodeRune(n.text, bytes).size);
  return c.build.texts.get(*c.shaper, &n.st->texts[2], std::string(n.text.substr(0, bytes)) + ell, style, 0);
}

// Since 0 stands for no wrapping, a wrapping text gets at least 1; an inner width of 0 would
// otherwise put it on one line.
float Layouter::wrapFor(const Node& n, float innerW) {
  return (n.flags & FWrap) && std::isfinite(innerW) ? std::max(1.f, innerW) : 0.f;
}

// --- widths ---
float Layouter::intrinsicW(uint32_t i, bool min) {
  Node& n = N(i);
  float& memo = min ? n.minContent : n.maxContent;
  if (IsSet(memo)) return memo;
  float w = 0;
  switch (n.kind) {
    case Kind::Text: {
      LayoutPtr l = shapeText(n, 0);
      // Wrapping text can narrow to its longest run; text that does not wrap has the same minimum
      // and maximum.
      w = min && (n.flags & FWrap) ? longestRun(n, *l) : l->width();
      break;
    }
    case Kind::Field:  // fields give way to nothing: they scroll their text
      w = min ? 0 : shapeText(n, 0)->width() + FieldCaretWidth;
      break;
    case Kind::Divider: break;
    case Kind::Grid: {
      Kids kids = flowChildren(n);
      float c1 = 0, c2 = 0;
      for (size_t k = 0; k < kids.size(); k++) {
        // Even positions form the first column, odd ones the second. The second is measured at
        // max-content even for the minimum, since only the first column gives way.
        float cw = contributionW(kids[k], k % 2 ? false : min) + N(kids[k]).margin.horizontal();
        (k % 2 ? c2 : c1) = std::max(k % 2 ? c2 : c1, cw);
      }
      w = c1 + (c2 > 0 ? n.gap + c2 : 0);
      break;
    }
    default: {
      // A scroll container's content can scroll along its axis: it asks for no width there.
      if (min && n.kind == Kind::Scroll && n.dir == Axis::Horizontal) break;
      Kids kids = flowChildren(n);
      bool row = n.dir == Axis::Horizontal;
      for (size_t k = 0; k < kids.size(); k++) {
        float cw = contributionW(kids[k], min) + N(kids[k]).margin.horizontal();
        w = row ? w + cw : std::max(w, cw);
      }
      // Gaps lie only between children: three children add two gaps.
      if (row && kids.size() > 1) w += n.gap * float(kids.size() - 1);
      break;
    }
  }
  Node& m = N(i);
  (min ? m.minContent : m.maxContent) = w + padH(m);
  return w + padH(m);
}

float Layouter::contributionW(uint32_t i, bool min) {
  const Node& n = N(i);
  return clampW(n, IsSet(n.width) ? n.width : intrinsicW(i, min));
}

float Layouter::fitW(uint32_t i, float avail) {
  const Node& n = N(i);
  if (IsSet(n.width)) return clampW(n, n.width);
  float mx = intrinsicW(i, false);
  // For text 112 wide whose longest word is 32, avail 100 gives 100, avail 20 gives 32 and avail
  // 200 gives 112.
  float w = std::isfinite(avail) ? std::min(mx, std::max(intrinsicW(i, true), avail)) : mx;
  return clampW(N(i), w);
}

// The size below which shrinking may not push a child that has no explicit minimum. An explicit
// size or maximum can only lower it: an empty box of height 30 gets 0 from its content.
float Layouter::autoMin(uint32_t i, bool horiz, float crossW) {
  const Node& n = N(i);
  if (n.kind == Kind::Scroll || (n.flags & FClip) || (n.kind == Kind::Text && (n.flags & FSingleLine)))
    return 0;
  if (horiz) {
    float specified = IsSet(n.width) ? n.width : Unbounded;
    return std::min(specified, std::min(intrinsicW(i, true), N(i).maxW));
  }
  float specified = IsSet(n.height) ? n.height : Unbounded;
  return std::min(specified, std::min(minContentH(i, crossW), N(i).maxH));
}

float Layouter::minContentH(uint32_t i, float w) {
  Node& n = N(i);
  if (n.leastFor == w) return n.leastHeight;
  float h = 0;
  switch (n.kind) {
    case Kind::Text:
    case Kind::Field:
    case Kind::Divider:
    case Kind::Grid: return contentH(i, w);  // grid rows keep their content heights
    default: {
      Kids kids = flowChildren(n);
      const float innerW = std::max(0.f, w - padH(n));
      const Align align = n.alignItems;
      if (n.dir == Axis::Horizontal) {
        // Widths come first because each child's least height depends on its width. The cross size
        // is not read for a horizontal line.
        const Sizes sizes = resolveLine(kids, n, innerW, Unbounded);
        for (size_t k = 0; k < kids.size(); k++)
          h = std::max(h, leastH(kids[k], sizes[k], false, align) + N(kids[k]).margin.vertical());
      } else {
        for (size_t k = 0; k < kids.size(); k++)
          h += leastH(kids[k], crossW(kids[k], align, innerW), true, align) + N(kids[k]).margin.vertical();
        if (kids.size() > 1) h += N(i).gap * float(kids.size() - 1);
      }
      break;
    }
  }
  Node& m = N(i);
  m.leastFor = w;
  m.leastHeight = h + padV(m);
  return m.leastHeight;
}

// In a column, a child that cannot shrink counts with its full height; others count with minH or
// their automatic minimum, but no less than padding and border.
float Layouter::leastH(uint32_t i, float w, bool alongMain, Align parentAlign) {
  const Node& n = N(i);
  if (alongMain) {
    if (n.shrink <= 0) return heightAt(i, w);
    return std::max(padV(n), IsSet(n.minH) ? n.minH : autoMin(i, false, w));
  }
  const bool stretched = (n.flags & FFillH) || alignOf(n, parentAlign) == Align::Stretch;
  if (IsSet(n.height) || !stretched) return heightAt(i, w);
  // A stretched child takes the line's height, clamped: only its content can prop the line up.
  const bool clipped = n.kind == Kind::Scroll || (n.flags & FClip);
  return clampH(n, clipped ? 0.f : minContentH(i, w));
}

// Explicit width first, then fill or stretch, then shrink-to-fit. An infinite width cannot be
// filled, so it falls through to fitW.
float Layouter::crossW(uint32_t ci, Align parentAlign, float innerW) {
  const Node& ch = N(ci);
  if (IsSet(ch.width)) return clampW(ch, ch.width);
  float avail = innerW - ch.margin.horizontal();
  if (((ch.flags & FFillW) || alignOf(ch, parentAlign) == Align::Stretch) && std::isfinite(avail))
    return clampW(ch, std::max(0.f, avail));
  return fitW(ci, avail);
}

float Layouter::crossH(uint32_t ci, Align parentAlign, float lineH, float mainW) {
  const Node& ch = N(ci);
  if (IsSet(ch.height)) return clampH(ch, ch.height);
  float avail = lineH - ch.margin.vertical();
  if (((ch.flags & FFillH) || alignOf(ch, parentAlign) == Align::Stretch) && std::isfinite(avail))
    return clampH(ch, std::max(0.f, avail));
  return heightAt(ci, mainW);
}

// --- heights ---
float Layouter::contentH(uint32_t i, float w) {
  Node& n = N(i);
  // Only the last width is remembered; measuring at another width replaces it.
  if (n.atFor == w) return n.atHeight;
  float innerW = std::max(0.f, w - padH(n));
  float h = 0;
  switch (n.kind) {
    case Kind::Text:
    case Kind::Field: h = shapeText(n, wrapFor(n, innerW))->height(); break;
    case Kind::Divider: break;
    case Kind::Grid: {
      GridPlan g = planGrid(i, innerW, true);
      for (float r : g.rows) h += r;
      if (g.rows.size() > 1) h += N(i).gap * float(g.rows.size() - 1);
      break;
    }
    case Kind::Scroll:
      // A horizontal scroller measures its row without a width limit, so its children are not
      // squeezed to the visible width.
      h = n.dir == Axis::Horizontal ? flexContentH(i, Unbounded) : flexContentH(i, innerW);
      break;
    default: h = flexContentH(i, innerW); break;
  }
  Node& m = N(i);
  m.atFor = w;
  m.atHeight = h + padV(m);
  return m.atHeight;
}

float Layouter::heightAt(uint32_t i, float w) {
  const Node& n = N(i);
  return clampH(n, IsSet(n.height) ? n.height : contentH(i, w));
}

float Layouter::flexContentH(uint32_t i, float innerW) {
  Kids kids = flowChildren(N(i));
  // Must come before the gap sum below: size() - 1 is unsigned and would wrap around for an empty
  // list.
  if (kids.empty()) return 0;
  const Node& n = N(i);
  if (n.dir == Axis::Horizontal) {
    Sizes sizes = resolveLine(kids, n, innerW, Unbounded);
    // A row's widths depend on its inner width alone: placing it at the width it was
    // measured at takes them from here instead of resolving the line again.
    N(i).rowFor = innerW;
    // Child k's width lies at rows[rowAt + k]. No measuring may run between this line and the last
    // push, because nested rows append to the same list.
    N(i).rowAt = uint32_t(rows.size());
    for (size_t k = 0; k < kids.size(); k++) rows.push_back(sizes[k]);
    float h = 0;
    for (size_t k = 0; k < kids.size(); k++) {
      const Node& ch = N(kids[k]);
      float ch_h = IsSet(ch.height) ? clampH(ch, ch.height) : heightAt(kids[k], sizes[k]);
      h = std::max(h, ch_h + N(kids[k]).margin.vertical());
    }
    return h;
  }
  Sizes sizes = resolveLine(kids, n, Unbounded, innerW);
  float h = N(i).gap * float(kids.size() - 1);
  for (size_t k = 0; k < kids.size(); k++) h += sizes[k] + N(kids[k]).margin.vertical();
  return h;
}

// --- flexible lengths ---
Sizes Layouter::resolveLine(const Kids& kids, const Node& parent, float innerMain, float innerCross) {
  bool horiz = parent.dir == Axis::Horizontal;
  Align align = parent.alignItems;
  float gaps = kids.empty() ? 0 : parent.gap * float(kids.size() - 1);
  FlexItem local[16];
  std::vector<FlexItem> heap;
  if (kids.size() > 16) heap.resize(kids.size());
  std::span<FlexItem> items =
      kids.size() > 16 ? std::span<FlexItem>(heap) : std::span<FlexItem>(local, kids.size());
  // Kept because both the base height and the automatic minimum are taken at this width.
  Sizes widths(horiz ? 0 : kids.size());  // a column's children's widths
  for (size_t k = 0; k < kids.size(); k++) {
    uint32_t ci = kids[k];
    FlexItem& it = items[k];
    const Node& ch = N(ci);
    Insets m = ch.margin;
    it.margins = horiz ? m.horizontal() : m.vertical();
    it.floor = horiz ? padH(ch) : padV(ch);
    it.min = horiz ? ch.minW : ch.minH;
    it.max = horiz ? ch.maxW : ch.maxH;
    it.grow = ch.grow;
    it.shrink = ch.shrink;
    float fixed = horiz ? ch.width : ch.height;
    bool fill = ch.flags & (horiz ? FFillW : FFillH);
    if (!horiz) widths[k] = crossW(ci, align, innerCross);
    // The base is left unclamped; min and max travel separately in the item. A fill child starts
    // from the whole line less its margins, and falls back to content when the line is infinite.
    if (IsSet(fixed))
      it.base = fixed;
    else if (fill && std::isfinite(innerMain))
      it.base = std::max(0.f, innerMain - it.margins);
    else
      it.base = horiz ? intrinsicW(ci, false) : contentH(ci, widths[k]);
  }
  ResolveFlexibleLengths(items, innerMain, gaps,
                         [&](size_t k) { return autoMin(kids[k], horiz, horiz ? Unset : widths[k]); });
  Sizes out(kids.size());
  for (size_t k = 0; k < kids.size(); k++) out[k] = items[k].size;
  return out;
}

// --- grid: two columns, the first takes the remaining width ---
Layouter::GridPlan Layouter::planGrid(uint32_t i, float innerW, bool fixedWidth) {
  GridPlan g;
  Kids kids = flowChildren(N(i));
  float natural1 = 0;
  for (size_t k = 0; k < kids.size(); k++) {
    float w = contributionW(kids[k], false) + N(kids[k]).margin.horizontal();
    (k % 2 ? g.col2 : natural1) = std::max(k % 2 ? g.col2 : natural1, w);
  }
  float gap = N(i).gap;
  // With innerW 200, gap 4 and a second column of 40, the first gets 156; it stops at 0 when the
  // second leaves nothing.
  g.col1 = fixedWidth && std::isfinite(innerW) ? std::max(0.f, innerW - gap - g.col2) : natural1;
  auto cellH = [&](uint32_t ci, float col) {
    const Node& ch = N(ci);
    float cw = IsSet(ch.width) ? clampW(ch, ch.width) : std::max(0.f, col - ch.margin.horizontal());
    return heightAt(ci, cw) + N(ci).margin.vertical();
  };
  for (size_t k = 0; k < kids.size(); k += 2) {
    float h = cellH(kids[k], g.col1);
    // An odd number of children leaves the last row with a first cell only.
    if (k + 1 < kids.size()) h = std::max(h, cellH(kids[k + 1], g.col2));
    g.rows.push_back(h);
  }
  return g;
}

}  // namespace kestrava::kit::detail
