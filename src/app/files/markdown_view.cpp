// The Markdown view: the blocks laid out once per text version, width and font generation
// into positioned pieces (shaped text, rules, boxes, quote bars, task boxes), which one
// draw callback paints, only those in sight. Colours are looked up when painting, so a
// theme change needs no new layout.
#include "app/files/markdown_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/doc.h"
#include "base/format.h"
#include "look/code_themes.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

// Turns parsed Markdown blocks into positioned pieces and paints the ones in sight. On each pass
// the view compares the cache kept in the element's state with the buffer's version, the width,
// the text scale and the font generation. On a mismatch layout() takes over the pieces of
// unchanged blocks and has the layouter shape the others, each block measured from its own top.
// The draw callback holds the finished layout and a palette, and paint() moves the painter to each
// visible block's top before drawing its pieces in the order they were added, so backgrounds must
// be added before the text on them.
enum class role : uint8_t { Text, Muted, Border, Surface, Accent };

enum class piece : uint8_t { Text, Code, Fill, Frame, Check };

// Which fields count depends on kind: Text uses lay, spans and align; Code uses lay and tokens;
// Check uses done; Fill and Frame need only r and colour. For every kind r also decides whether
// the piece is in sight, so its height must be right.
struct mdPiece {
  piece kind = piece::Text;
  role colour = role::Text;
  mdAlign align = mdAlign::Default;
  bool done = false;  // a task box's tick
  kit::Rect r;        // text: the box its lines are aligned in
  kit::LayoutPtr lay;
  std::vector<mdSpan> spans;    // text marks
  std::vector<uint8_t> tokens;  // code: the token kind of each code point
};

// One block's pieces, placed from its own top; a block that did not change keeps them.
struct blockLaid {
  std::vector<mdPiece> pieces;
  float height = 0;
};

// blocks and tops have equal length, and tops never decreases, which the binary search in paint()
// relies on. Heights of 30, 50 and 20 give tops 0, 30, 80 and a height of 100.
struct mdLaid {
  std::vector<std::shared_ptr<const blockLaid>> blocks;  // parallel to the parsed blocks
  std::vector<float> tops;
  float height = 0;
};

// blocks and laid must come from the same text: layout() compares the old blocks and then takes
// old pieces by the same index. The starting width of -1 matches no real width.
struct mdCache {
  uint64_t version = ~uint64_t(0);
  std::shared_ptr<const std::vector<mdBlock>> blocks;
  std::shared_ptr<const mdLaid> laid;
  float width = -1, scale = 0;
  uint64_t generation = 0;
};

constexpr float kIndent = 22;   // per list level
constexpr float kQuote = 16;    // per quote level
constexpr float kCellPad = 6;

kit::TextStyle uiStyle(float size, int weight = 400) {
  kit::TextStyle s;
  s.size = look::uiText(size);
  s.weight = weight;
  return s;
}

kit::TextStyle monoStyle() {
  kit::TextStyle s;
  s.family = "monospace";
  s.size = look::uiText(12);
  return s;
}

// Only weight and slant go to the shaper. Code, strike and link marks are skipped here because
// paintText() draws them from the piece's own spans.
std::vector<kit::StyleSpan> styleSpans(const std::vector<mdSpan>& spans) {
  std::vector<kit::StyleSpan> out;
  for (const mdSpan& s : spans) {
    if (!(s.marks & (mdStrong | mdEm))) continue;
    kit::StyleSpan k;
    k.start = s.start;
    k.end = s.end;
    if (s.marks & mdStrong) k.weight = 700;
    k.italic = (s.marks & mdEm) != 0;
    out.push_back(k);
  }
  return out;
}

// Levels outside 1 to 6 are clamped before indexing, so 0 gives 24 and 9 gives 13.
float headingSize(int level) {
  static constexpr float sizes[] = {24, 20, 17, 15, 13, 13};
  return sizes[std::clamp(level, 1, 6) - 1];
}

// One layouter serves many blocks of one width: run() starts each with a fresh blockLaid and y_ at
// 0. The block's methods move y_ down as they add pieces, and where it ends is the block's height,
// trailing gap included.
class layouter {
 public:
  layouter(kit::Shaper& sh, float width) : sh_(sh), width_(width) {}

  std::shared_ptr<const blockLaid> run(const mdBlock& b) {
    out_ = std::make_shared<blockLaid>();
    y_ = 0;
    block(b);
    out_->height = y_;
    return out_;
  }

 private:
  kit::Shaper& sh_;
  float width_;
  float y_ = 0;
  std::shared_ptr<blockLaid> out_;

  // The reference holds only until the next add(), which may move the vector's elements. Code that
  // must change a piece later keeps its index instead.
  mdPiece& add(piece k, role c, kit::Rect r) {
    mdPiece& p = out_->pieces.emplace_back();
    p.kind = k;
    p.colour = c;
    p.r = r;
    return p;
  }

  // Shaped text in a box at x, y, wrapped at w; answers its height.
  float text(const mdText& t, const kit::TextStyle& st, float x, float y, float w, role c,
             mdAlign a = mdAlign::Default) {
    const auto spans = styleSpans(t.spans);
    // Deep nesting can use up the width: 100 wide at depth 5 leaves 100 - 110 = -10. The shaper
    // then still gets 1, while the piece's box keeps w as it is.
    auto lay = sh_.shape(t.text, st, spans, std::max(w, 1.f));
    mdPiece& p = add(piece::Text, c, {x, y, w, lay->height()});
    p.lay = lay;
    p.spans = t.spans;
    p.align = a;
    return lay->height();
  }

  void block(const mdBlock& b) {
    const float top = y_;
    // One quote and two list levels give 16 + 44 = 60, so a 600 wide view leaves 540 for the
    // block.
    const float left = float(b.quote) * kQuote + float(b.depth) * kIndent;
    const float w = width_ - left;
    const role body = b.quote > 0 ? role::Muted : role::Text;
    switch (b.kind) {
      case mdKind::Heading: {
        // Levels 1 and 2 get more room above and a rule below: 8, the text, 4, the 1 high rule,
        // then 10. Deeper levels get 4, the text and 10.
        y_ += b.level <= 2 ? 8 : 4;
        y_ += text(b.body, uiStyle(headingSize(b.level), 700), left, y_, w, body);
        if (b.level <= 2) {
          y_ += 4;
          add(piece::Fill, role::Border, {left, y_, w, 1});
          y_ += 1;
        }
        y_ += 10;
        break;
      }
      case mdKind::Paragraph: y_ += text(b.body, uiStyle(13), left, y_, w, body) + 10; break;
      case mdKind::Item: item(b, left, w, body); break;
      case mdKind::Rule:
        // The 19 is 6 above the line, 1 for the line and 12 below it.
        add(piece::Fill, role::Border, {left, y_ + 6, w, 1});
        y_ += 19;
        break;
      case mdKind::Code: code(b, left, w); break;
      case mdKind::Html: {
        mdBlock src;
        // Splits the source at newlines so code() can lay it out line by line. "a\nb\n" gives "a"
        // and "b", since the loop ends once at reaches the size. The lines carry no tokens, which
        // paintCode() shows as plain text.
        for (size_t at = 0; at < b.body.text.size();) {
          size_t nl = b.body.text.find('\n', at);
          if (nl == std::string::npos) nl = b.body.text.size();
          src.code.push_back({b.body.text.substr(at, nl - at), {}});
          at = nl + 1;
        }
        // A blank line at the very end would only make the box taller: "a\n\n" gives "a" and "",
        // and the "" is dropped. Only one such line goes.
        if (!src.code.empty() && src.code.back().text.empty()) src.code.pop_back();
        code(src, left, w);
        break;
      }
      case mdKind::Table: table(b, left, w, body); break;
    }
    // The bars come last because the block's height is known only now. They include the gap below
    // the block, so the bars of consecutive quoted blocks join without a break. Two quotes put
    // bars at x 0 and 16.
    for (int q = 0; q < b.quote; q++) add(piece::Fill, role::Border, {float(q) * kQuote, top, 3, y_ - top});
  }

  void item(const mdBlock& b, float left, float w, role body) {
    const kit::TextStyle st = uiStyle(13);
    const float lineH = sh_.metrics(st).height();
    // The marker hangs in the indent to the left of the body. At depth 1 left is 22, so the marker
    // starts at 4 and has 18 to itself.
    const float mx = left - kIndent + 4;
    // A task box takes the place of the bullet or number, even in a numbered list.
    if (b.task >= 0) {
      const float s = std::min(12.f, lineH);
      // Centred on the first line of the body: a 12 box in an 18 high line sits 3 down.
      mdPiece& box = add(piece::Check, role::Muted, {mx, y_ + (lineH - s) / 2, s, s});
      box.done = b.task == 1;
    } else {
      mdText marker;
      marker.text = b.ordered ? Sprintf("%d.", b.number) : (b.depth % 2 == 1 ? "•" : "◦");
      // The marker's height is not added to y_, so the body below starts on the same line.
      text(marker, st, mx, y_, kIndent - 4, role::Muted);
    }
    y_ += text(b.body, st, left, y_, w, body) + 4;
  }

  void code(const mdBlock& b, float left, float w) {
    const kit::TextStyle st = monoStyle();
    const float pad = 10;
    const float top = y_;
    float y = y_ + pad;
    std::vector<size_t> lines;
    // Added before the lines so that it is painted beneath them. Its height is unknown until they
    // are shaped, so it starts at 0 and is set through bg afterwards.
    add(piece::Fill, role::Surface, {left, top, w, 0});
    const size_t bg = out_->pieces.size() - 1;
    for (const mdCodeLine& line : b.code) {
      // Shaped without a width, one layout per source line; paintCode() draws only the first line
      // of each.
      auto lay = sh_.shape(line.text, st);
      mdPiece& p = add(piece::Code, role::Text, {left + pad, y, w - 2 * pad, lay->height()});
      p.lay = lay;
      int64_t from = 0;
      // Token ends are byte offsets, while the painter asks by code point. Each byte that is not a
      // UTF-8 continuation byte adds one entry: a token over "é=" spans 3 bytes but adds 2 kinds.
      // Ends must ascend and stay within the line's bytes.
      for (const syntax::Token& t : line.toks) {
        for (int64_t i = from; i < t.End; i++)
          if ((uint8_t(line.text[size_t(i)]) & 0xC0) != 0x80) p.tokens.push_back(t.Kind);
        from = t.End;
      }
      y += lay->height();
    }
    // With no lines at all the box is still 20 high, just the two pads.
    out_->pieces[bg].r.h = y + pad - top;
    y_ = y + pad + 10;
  }

  // Works in two passes: the first shapes each cell unwrapped to find the column widths, the
  // second shapes it again at the final width and places it. Both must use the same style, or a
  // bold header would be measured too narrow.
  void table(const mdBlock& b, float left, float w, role body) {
    // Rows may be longer than the alignment list; the extra columns fall back to Default
    // alignment. A table without columns adds nothing and leaves the height at 0.
    size_t cols = b.align.size();
    for (const auto& row : b.rows) cols = std::max(cols, row.size());
    if (cols == 0) return;
    // Columns as wide as their widest cell, narrowed in proportion when they do not fit.
    std::vector<float> widths(cols, 2 * kCellPad + 8);
    for (size_t r = 0; r < b.rows.size(); r++)
      for (size_t c = 0; c < b.rows[r].size(); c++) {
        const auto& cell = b.rows[r][c];
        const float natural = sh_.shape(cell.text, uiStyle(13, r == 0 ? 700 : 400), styleSpans(cell.spans))->width();
        // The extra 1 leaves the text box slightly wider than the text: a natural width of 50
        // makes a column of 63, whose inner width is 51.
        widths[c] = std::max(widths[c], natural + 2 * kCellPad + 1);
      }
    float total = 0;
    for (float x : widths) total += x;
    // Widths of 300 and 100 in a space of 200 become 150 and 50. A table that fits keeps its
    // natural widths and is not stretched.
    if (total > w)
      for (float& x : widths) x *= w / total;
    total = std::min(total, w);
    const float top = y_;
    for (size_t r = 0; r < b.rows.size(); r++) {
      const kit::TextStyle st = uiStyle(13, r == 0 ? 700 : 400);
      // Index of the header's background, whose height is filled in once the row's tallest cell is
      // known.
      const size_t first = out_->pieces.size();
      if (r == 0) add(piece::Fill, role::Surface, {left, y_, total, 0});
      float h = 0, x = left;
      for (size_t c = 0; c < cols; c++) {
        const mdAlign a = c < b.align.size() ? b.align[c] : mdAlign::Default;
        if (c < b.rows[r].size())
          h = std::max(h, text(b.rows[r][c], st, x + kCellPad, y_ + kCellPad, widths[c] - 2 * kCellPad, body, a));
        // Moves on even when the row has no cell here, so a short row keeps its columns in line
        // with the others.
        x += widths[c];
      }
      h += 2 * kCellPad;
      if (r == 0) out_->pieces[first].r.h = h;
      add(piece::Fill, role::Border, {left, y_ + h, total, 1});
      y_ += h + 1;
    }
    add(piece::Frame, role::Border, {left, top, total, y_ - top});
    float x = left;
    // Lines go only between columns; the frame already draws the outer edges.
    for (size_t c = 0; c + 1 < cols; c++) {
      x += widths[c];
      add(piece::Fill, role::Border, {x, top, 1, y_ - top});
    }
    y_ += 10;
  }
};

// The UI theme is copied, but the code theme is only pointed at and must outlive the draw callback
// that holds this palette.
struct palette {
  kit::Theme th;
  const editor::Theme* code;
  kit::Color of(role r) const {
    switch (r) {
      case role::Muted: return th.textMuted;
      case role::Border: return th.border;
      case role::Surface: return th.surface;
      case role::Accent: return th.accent;
      default: return th.text;
    }
  }
};

// Works per line, since wrapped lines differ in width. In a box 100 wide at x 20, a line of 40
// starts at 50 when centred and at 80 when right-aligned.
float alignedX(const mdPiece& p, const kit::ParagraphLine& line) {
  switch (p.align) {
    case mdAlign::Center: return p.r.x + (p.r.w - line.width) / 2;
    case mdAlign::Right: return p.r.x + p.r.w - line.width;
    default: return p.r.x;
  }
}

// Searches by end, which works because spans are sorted and never overlap. With [2,5) and [8,9),
// position 4 finds the first; position 5 lands on the second, whose start lies after it, so the
// answer is null.
const mdSpan* spanAt(const std::vector<mdSpan>& spans, int pos) {
  auto it = std::upper_bound(spans.begin(), spans.end(), pos, [](int v, const mdSpan& s) { return v < s.end; });
  return it != spans.end() && it->start <= pos ? &*it : nullptr;
}

void paintText(kit::Painter& p, const mdPiece& pc, const palette& pal) {
  const kit::ParagraphLayout& lay = *pc.lay;
  const kit::Color base = pal.of(pc.colour);
  for (int i = 0; i < lay.lineCount(); i++) {
    const kit::ParagraphLine& line = lay.line(i);
    const float x = alignedX(pc, line), top = pc.r.y + lay.lineHeight() * float(i);
    // Code spans get a faint box and struck text a line, both under or over the glyphs.
    for (const mdSpan& s : pc.spans) {
      // Spans that miss this line are skipped and the others cut to its range, so a span wrapped
      // over two lines is drawn once on each, with that line's own x.
      if (!(s.marks & (mdCode | mdStrike)) || s.end <= line.start || s.start >= line.end) continue;
      for (const kit::Rect& r : lay.selectionRects(std::max(s.start, line.start), std::min(s.end, line.end))) {
        const float h = lay.lineHeight();
        if (s.marks & mdCode) p.fillRect({x + r.x, top, r.w, h}, pal.th.hoveredSurface, 3);
        if (s.marks & mdStrike) p.line({x + r.x, top + h / 2}, {x + r.x + r.w, top + h / 2}, base, 1);
      }
    }
    auto colour = [&](int pos) -> kit::Color {
      const mdSpan* s = spanAt(pc.spans, pos);
      // A link's colour wins over the base colour, also inside a quote, where the base is muted.
      if (s && (s->marks & mdLink)) return pal.th.accent;
      return base;
    };
    p.drawLine(lay, i, x, top + lay.ascent(), colour);
  }
}

void paintCode(kit::Painter& p, const mdPiece& pc, const palette& pal) {
  const kit::ParagraphLayout& lay = *pc.lay;
  if (lay.lineCount() == 0) return;
  auto colour = [&](int pos) -> kit::Color {
    // A position past the tokens counts as plain, which covers raw HTML lines, whose token list is
    // empty.
    const auto kind = pos < int(pc.tokens.size()) ? syntax::TokenKind(pc.tokens[size_t(pos)]) : syntax::TokenPlain;
    return kind == syntax::TokenPlain ? pal.th.text : pal.code->TokenColor(kind);
  };
  p.drawLine(lay, 0, pc.r.x, pc.r.y + lay.ascent(), colour);
}

void paintCheck(kit::Painter& p, const mdPiece& pc, const palette& pal) {
  p.strokeRect(pc.r, pal.th.textMuted, 1, 2);
  if (!pc.done) return;
  p.fillRect(pc.r, pal.th.accent, 2);
  const kit::Rect r = pc.r;
  // Fractions of the box, so the tick grows with it: in a 12 box it starts at 2.64, 6.24.
  kit::Point tick[] = {{r.x + r.w * 0.22f, r.y + r.h * 0.52f},
                       {r.x + r.w * 0.42f, r.y + r.h * 0.72f},
                       {r.x + r.w * 0.78f, r.y + r.h * 0.3f}};
  p.polyline(tick, pal.th.textOnAccent, 1.5f);
}

void paint(kit::Painter& p, const mdLaid& laid, const palette& pal) {
  const kit::Rect vis = p.visibleRect();
  // The first block reaching into sight, then on until one starts below it.
  size_t i = size_t(std::upper_bound(laid.tops.begin(), laid.tops.end(), vis.y) - laid.tops.begin());
  for (i = i > 0 ? i - 1 : 0; i < laid.blocks.size() && laid.tops[i] <= vis.y + vis.h; i++) {
    const float top = laid.tops[i];
    p.save();
    p.translate(0, top);
    // Pieces are drawn in the block's own coordinates, so the visible rectangle has to move by the
    // same offset.
    p.setVisibleRect(vis.translated(0, -top));
    for (const mdPiece& pc : laid.blocks[i]->pieces) {
      // Skips rather than stops: pieces are not sorted by y, as a quote bar added last starts at
      // the block's top.
      if (pc.r.y + top > vis.y + vis.h || pc.r.y + pc.r.h + top < vis.y) continue;
      switch (pc.kind) {
        case piece::Text: paintText(p, pc, pal); break;
        case piece::Code: paintCode(p, pc, pal); break;
        case piece::Fill: p.fillRect(pc.r, pal.of(pc.colour), pc.colour == role::Surface ? 4 : 0); break;
        case piece::Frame: p.strokeRect(pc.r, pal.of(pc.colour), 1); break;
        case piece::Check: paintCheck(p, pc, pal); break;
      }
    }
    p.restore();
  }
  p.setVisibleRect(vis);
}

// The layout of blocks, taking over the pieces of the unchanged blocks at the start and the
// end from the previous layout when it was made for the same width.
std::shared_ptr<const mdLaid> layout(kit::Shaper& sh, float width, const std::vector<mdBlock>& blocks,
                                     const std::vector<mdBlock>* oldBlocks, const mdLaid* old) {
  auto out = std::make_shared<mdLaid>();
  const size_t n = blocks.size();
  // With old blocks A B C and new ones A X B C, head is 1 and tail is 2, so only X is shaped. The
  // tail stops where the head ended in either list; otherwise repeated equal blocks could be
  // counted twice.
  size_t head = 0, tail = 0;
  if (old && oldBlocks) {
    const size_t m = oldBlocks->size();
    while (head < n && head < m && blocks[head] == (*oldBlocks)[head]) head++;
    while (tail < n - head && tail < m - head && blocks[n - 1 - tail] == (*oldBlocks)[m - 1 - tail]) tail++;
  }
  layouter lay(sh, width);
  out->blocks.reserve(n);
  out->tops.reserve(n);
  float y = 0;
  // Tail blocks are matched from the end: for i = 3 with n = 4 and three old blocks, the old index
  // is 3 - (4 - 3) = 2.
  for (size_t i = 0; i < n; i++) {
    std::shared_ptr<const blockLaid> b;
    if (i < head)
      b = old->blocks[i];
    else if (i >= n - tail)
      b = old->blocks[oldBlocks->size() - (n - i)];
    else
      b = lay.run(blocks[i]);
    // Tops are summed afresh even for reused blocks. Their pieces are relative to the block, so
    // they can be shared with the old layout although they moved.
    out->tops.push_back(y);
    y += b->height;
    out->blocks.push_back(std::move(b));
  }
  out->height = y;
  return out;
}

}  // namespace

void markdownView(kit::Frame& f, Doc& d, const kit::Theme& th, bool light) {
  f.key("markdown")
      .scroll(kit::Axis::Vertical,
              [&] {
                f.column([&] {
                   auto body = f.key("mdBody").custom().fillWidth();
                   mdCache& c = body.state<mdCache>();
                   // The width of the last layout; before the first, the window's less the padding.
                   float width = body.lastRect().w;
                   if (width <= 0) width = std::max(f.size().w - 64, 100.f);
                   const uint64_t gen = f.shaper().generation();
                   // The layout's font sizes go through uiText(), so its value for 1 tells whether
                   // the text scale changed since the last layout.
                   const float scale = look::uiText(1);
                   const bool sameFonts = c.laid && c.width == width && c.generation == gen && c.scale == scale;
                   const uint64_t version = d.buf->Version();
                   if (!c.blocks || c.version != version || !sameFonts) {
                     // If only the width or fonts changed, the parsed blocks are kept and all of
                     // them are shaped again. If only the text changed, it is parsed again and
                     // unchanged blocks keep their pieces.
                     auto blocks = c.blocks && c.version == version
                                       ? c.blocks
                                       : std::make_shared<const std::vector<mdBlock>>(parseMarkdown(d.buf->String()));
                     // Must run before the cache is updated below, since it reads the old blocks
                     // and the old layout together.
                     c.laid = layout(f.shaper(), width, *blocks, sameFonts ? c.blocks.get() : nullptr,
                                     sameFonts ? c.laid.get() : nullptr);
                     c.blocks = std::move(blocks);
                     c.version = version;
                     c.width = width;
                     c.generation = gen;
                     c.scale = scale;
                   }
                   // The callback shares ownership of the layout, so a later pass may replace the
                   // cached one without pulling it away from a pending draw.
                   body.height(c.laid->height).draw(
                       [laid = c.laid, pal = palette{th, &look::codeTheme(light)}, width, s = f.services()](
                           kit::Painter& p, kit::Rect r) {
                         // This pass used the width of the previous one. After a resize the drawn
                         // width differs, and the redraw lets the next pass lay out for the new
                         // one.
                         if (std::abs(r.w - width) > 0.5f) s.redraw();  // laid out for another width
                         paint(p, *laid, pal);
                       });
                 })
                    .padding(24, 32)
                    .fillWidth();
              })
      .grow()
      .fillWidth()
      .minHeight(0)
      .background(th.background)
      .scrollbars(true);
}

}  // namespace kestrava::app
