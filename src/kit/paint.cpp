// Painting the laid-out tree: style, draw callbacks, text, clips, scrollbars, focus.
#include "kit/detail_core.h"
#include "kit/layouter.h"
#include "kit/scroll_thumb.h"

namespace kestrava::kit::detail {

namespace {

// Walks the laid-out tree depth first: node picks the transformed or the plain route, and plain
// paints a node's own box, then its children, then its scrollbar and focus ring. The clip member
// is narrowed alongside the painter's clip and put back afterwards; it decides what is skipped and
// what a draw callback is told it can see.
struct Paint {
  WindowCore& c;
  const Tree& t;
  Painter& p;
  Rect clip;

  // Only styled buttons change with the pointer. Disabled beats pressed, and pressed beats
  // hovered; a disabled button that is not primary simply keeps its own background.
  Color background(const Node& n) const {
    const Theme& th = c.theme;
    if (n.kind != Kind::Button || n.look == ButtonLook::Unstyled) return n.background;
    bool off = n.flags & FDisabled;
    bool down = n.st->pressed && !off, over = n.st->hovered && !off;
    if (n.look == ButtonLook::Primary)
      return off ? th.accentInactive : down ? th.accentPressed : over ? th.accentHovered : th.accent;
    return down ? th.pressedSurface : over ? th.hoveredSurface : n.background;
  }

  void border(const Node& n) {
    Insets b = n.borderW;
    Rect r = n.rect;
    // Equal sides become one stroke, which can follow the corner radius. The rect is inset by half
    // the width to keep the stroke inside the box: width 2 on a 100 by 50 box at the origin
    // strokes {1, 1, 98, 48}.
    if (b.top == b.right && b.top == b.bottom && b.top == b.left) {
      if (b.top > 0)
        p.strokeRect({r.x + b.top / 2, r.y + b.top / 2, r.w - b.top, r.h - b.top}, n.borderColor, b.top,
                     n.radius);
      return;
    }
    if (b.top > 0) p.fillRect({r.x, r.y, r.w, b.top}, n.borderColor);
    if (b.bottom > 0) p.fillRect({r.x, r.bottom() - b.bottom, r.w, b.bottom}, n.borderColor);
    if (b.left > 0) p.fillRect({r.x, r.y, b.left, r.h}, n.borderColor);
    if (b.right > 0) p.fillRect({r.right() - b.right, r.y, b.right, r.h}, n.borderColor);
  }

  void text(const Node& n) {
    if (!n.para) return;
    const ParagraphLayout& l = *n.para;
    Rect in{n.rect.x + n.padding.left + n.borderW.left, n.rect.y + n.padding.top + n.borderW.top,
            n.rect.w - n.padding.horizontal() - n.borderW.horizontal(), 0};
    const FieldState* fs = (n.flags & FSelectable) ? n.st->field.get() : nullptr;
    // Painted before the lines so that the glyphs lie on top of the selection.
    if (fs && fs->model.hasSelection() && c.input.focused == n.id)
      for (const Rect& r :
           l.selectionRects(fs->shownPos(fs->model.selFrom()), fs->shownPos(fs->model.selTo())))
        p.fillRect(r.translated(in.x, in.y), c.theme.selection);
    for (int k = 0; k < l.lineCount(); k++) {
      // Alignment is worked out per line from its own width: a 120 wide line in a 200 wide content
      // box moves right by 40 when centred and by 80 at the end.
      float x = in.x, lw = l.line(k).width;
      if (n.textAlign == TextAlign::Center)
        x += (in.w - lw) / 2;
      else if (n.textAlign == TextAlign::End)
        x += in.w - lw;
      p.drawLine(l, k, x, in.y + l.ascent() + l.lineHeight() * float(k), n.rtext);
    }
  }

  // A text field: selection, text (or its placeholder), input-method marks, the blinking
  // caret while it has the focus, and the invalid mark.
  void field(const Node& n) {
    const FieldState* fs = n.st->field.get();
    if (!fs || !n.para) return;
    const ParagraphLayout& l = *n.para;
    const FieldModel& m = fs->model;
    const Theme& th = c.theme;
    // The origin is relative to the node's rect and shifts selection, text, marks and caret
    // together, so they stay aligned with each other.
    float ox = n.rect.x + fs->origin.x, oy = n.rect.y + fs->origin.y, lh = l.lineHeight();
    p.save();
    p.clipRect(PaddingBox(n));
    if (!fs->placeholder && m.hasSelection())
      for (const Rect& r : l.selectionRects(fs->shownPos(m.selFrom()), fs->shownPos(m.selTo())))
        p.fillRect(r.translated(ox, oy), th.selection);
    Color color = fs->placeholder ? th.textMuted : n.rtext;
    for (int k = 0; k < l.lineCount(); k++) p.drawLine(l, k, ox, oy + l.ascent() + lh * float(k), color);
    if (m.marked())
      for (const Rect& r : l.selectionRects(fs->shownPos(m.markFrom), fs->shownPos(m.markTo)))
        p.fillRect({ox + r.x, oy + r.bottom() - 1, r.w, 1}, n.rtext);
    bool focused = c.active && c.input.focused == n.id;
    if (focused) {
      using std::chrono::milliseconds;
      auto since = std::chrono::duration_cast<milliseconds>(c.frame.time - fs->blinkFrom).count();
      // A blink start later than the frame time counts as zero, which shows the caret and keeps
      // the remainder below from going negative.
      if (since < 0) since = 0;
      // The caret shows in even half seconds. At 1200 ms, 1200 / 500 is 2, so it is shown, and the
      // repaint is asked for 300 ms later, when the phase flips.
      if ((since / 500) % 2 == 0) {
        int pos = fs->shownPos(m.caret);
        p.fillRect({ox + l.caretX(pos), oy + lh * float(l.lineOf(pos)), FieldCaretWidth, lh}, n.rtext);
      }
      // Each paint books just the next flip, so the blinking ends by itself once the field loses
      // the focus or the window is no longer active.
      p.requestRepaintAfter(milliseconds(500 - since % 500));
    }
    p.restore();
    // Drawn after the restore, because the clip at the padding box would cut off a mark that runs
    // along the outer edge.
    if (fs->invalid)
      p.strokeRect({n.rect.x + 0.5f, n.rect.y + 0.5f, n.rect.w - 1, n.rect.h - 1}, th.danger, 1, n.radius);
  }

  void callback(const Node& n) {
    p.save();
    p.translate(n.rect.x, n.rect.y);
    // The clip is moved into the element's coordinates to match the translation: an element at y
    // 50 under a clip ending at 80 sees its top 30 pixels.
    Rect vis = clip.intersected(n.rect).translated(-n.rect.x, -n.rect.y);
    p.setContext(c.sink, vis, c.frame.scale, c.frame.time);
    t.draws[size_t(n.drawIdx)](p, {0, 0, n.rect.w, n.rect.h});
    p.restore();
  }

  void picture(const Node& n) {
    Insets in = n.padding, b = n.borderW;
    Rect r{n.rect.x + in.left + b.left, n.rect.y + in.top + b.top,
           n.rect.w - in.horizontal() - b.horizontal(), n.rect.h - in.vertical() - b.vertical()};
    // An icon takes the text colour as its tint, so a fully transparent text colour draws no icon
    // at all.
    p.image(t.images[size_t(n.imageIdx)], r, (n.flags & FIcon) ? std::optional(n.rtext) : std::nullopt);
  }

  // A transformed element paints in its own coordinates; the clip follows, as the box
  // holding the window's clip mapped back.
  void transformed(uint32_t i) {
    const Node& n = t.nodes[i];
    Transform m = t.transforms[size_t(n.transformIdx)].about(n.rect);
    Rect saved = clip;
    p.save();
    p.transform(m);
    // The nodes below compare their untransformed rects with this clip, so it must be in the same
    // coordinates. It is put back afterwards for the siblings.
    clip = m.inverted().bounds(clip);
    plain(i);
    p.restore();
    clip = saved;
  }

  void node(uint32_t i) {
    if (t.nodes[i].transformIdx >= 0)
      transformed(i);
    else
      plain(i);
  }

  void scrollbars(const Node& n) {
    if (auto r = ScrollbarOf(c, n)) p.scrollbar(*r);
  }

  void plain(uint32_t i) {
    const Node& n = t.nodes[i];
    bool visible = !clip.intersected(n.rect).empty();
    if (visible) {
      if (n.shadowIdx >= 0) p.shadow(n.rect, n.radius, t.shadows[size_t(n.shadowIdx)]);
      p.fillRect(n.rect, background(n), n.radius);
      border(n);
      if (n.drawIdx >= 0) callback(n);
      if (n.kind == Kind::Text) text(n);
      if (n.kind == Kind::Field) field(n);
      if (n.imageIdx >= 0) picture(n);
    }
    bool clips = n.flags & FClip;
    // A hidden node that clips hides its whole subtree. One that does not clip is still walked,
    // since its children may lie outside its rect.
    if (clips && !visible) return;
    Rect saved = clip;
    if (clips) {
      // At the padding box, so that scrolled content never paints over the border.
      Rect box = PaddingBox(n);
      // The inner corner is the outer radius less the widest border: radius 6 with a border of 2
      // clips at 4, and a thicker border than the radius gives square corners.
      float inset = std::max({n.borderW.top, n.borderW.right, n.borderW.bottom, n.borderW.left});
      p.save();
      p.clipRect(box, std::max(0.f, n.radius - inset));
      clip = clip.intersected(box);
    }
    if (n.flags & FZChildren) {
      std::vector<uint32_t> order;
      ChildrenInZOrder(t, n, order);
      for (uint32_t ch : order) node(ch);
    } else {
      for (uint32_t ch = n.first; ch != NoNode; ch = t.nodes[ch].next) node(ch);
    }
    // After the children, so the bar lies over the content, but still within the container's own
    // clip.
    if (n.kind == Kind::Scroll && (n.flags & FScrollbars)) scrollbars(n);
    if (clips) {
      p.restore();
      clip = saved;
    }
    // The ring reaches outside the rect by the offset, so it has to come after the node's own clip
    // is undone. The clips of its ancestors still apply.
    if (visible && c.input.focusVisible && n.id == c.input.focused && (n.flags & FFocusable) &&
        !(n.flags & FNoFocusRing)) {
      float o = c.theme.focusRingOffset;
      p.focusRing({n.rect.x - o, n.rect.y - o, n.rect.w + 2 * o, n.rect.h + 2 * o}, n.radius + o,
                  c.theme.focus);
    }
  }
};

}  // namespace

std::optional<ScrollbarRecord> ScrollbarOf(const WindowCore& c, const Node& n) {
  const KeptState& s = *n.st;
  bool vert = n.dir == Axis::Vertical;
  float view = vert ? s.viewport.h : s.viewport.w, content = vert ? s.content.h : s.content.w;
  // Content that exceeds the view by no more than half a pixel counts as fitting, so rounding does
  // not bring up a scrollbar.
  if (content <= view + 0.5f || view <= 0) return std::nullopt;
  ScrollbarRecord r =
      RecordOf({n.dir, n.rect, view, content, vert ? s.scroll.y : s.scroll.x, c.theme.resolvedScrollbar()});
  r.hovered = c.input.pointerPos && r.track.contains(*c.input.pointerPos);
  r.active = s.thumbDrag >= 0;
  return r;
}

void PaintTree(WindowCore& c, Painter& p) {
  if (c.build.last.nodes.size() < 2) return;
  Rect win{0, 0, c.frame.size.w, c.frame.size.h};
  // The context is needed outside draw callbacks too: a field's caret books its repaint through
  // this sink and frame time.
  p.setContext(c.sink, win, c.frame.scale, c.frame.time);
  Paint paint{c, c.build.last, p, win};
  // Both roots are painted in this order, so everything under node 1, the overlay layer, covers
  // node 0 regardless of z-order inside either.
  paint.node(0);
  paint.node(1);
}

}  // namespace kestrava::kit::detail
