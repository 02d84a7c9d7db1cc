/*
 * Builds an editor's element anew for a frame. build first brings the editor up to date with its
 * buffer, options and services, then sets up the element: focus and text input, layout and
 * scrolling, hover timing, and last the overlay children. The steps share the editor's state, so
 * their order matters: layout precedes the anchors that read scroll positions, and a departed
 * pointer is handled before a hover can be requested. Painting, input and accessibility are handed
 * over as callbacks that refer to the editor, which must outlive them.
 */
#include "editor/element/element.h"

#include "editor/core/assist.h"
#include "editor/core/input.h"
#include "editor/core/pointer.h"
#include "editor/core/replacement_elements.h"
#include "editor/core/state.h"
#include "editor/core/wheel.h"
#include "editor/element/accessibility.h"
#include "editor/element/git_diff.h"
#include "editor/element/paint_pass.h"
#include "editor/element/popups.h"

namespace kestrava::editor {

namespace {

// Edits made from any thread ask the window of the last build for a frame.
void watchBuffer(Editor& e, const kit::Services& s) {
  if (!e.watchHandle || !(e.watchServices == s)) {
    e.watchServices = s;
    // The callback holds its own copy of the services and not the editor, so calling it from
    // another thread does not touch e.
    e.watchHandle = std::make_shared<const std::function<void()>>([s] { s.redraw(); });
  }
  e.buf()->watch(e.watchHandle);
}

void followFocus(Editor& e, kit::Element el, TimePoint now) {
  const bool has = el.focused();
  if (has != e.focused) {
    e.focused = has;
    e.blinkStart = now;
    // Losing focus closes the completion list and ends a running gesture; gaining it only restarts
    // the blink.
    if (!has) {
      e.complete.close();
      e.gesture.active = false;
    }
  }
  if (e.refocus) {
    e.refocus = false;
    el.requestFocus();
  }
}

std::string accessibleName(const Editor& e) {
  if (!e.o.label.empty()) return e.o.label;
  const char* key = e.o.diffSide == 1 ? "newText" : e.o.diffSide == 2 ? "oldText" : "codeEditor";
  return editorMessages().Format(e.locale, key);
}

void describe(Editor& e, kit::Element el) {
  el.role(kit::Role::TextField).accessibleName(accessibleName(e));
  el.accessible([&e](kit::AccessibleNode& n) { accessibility(e, n); });
  if (e.o.decor && e.o.decor->isDiffSide()) {
    // Made once and kept in the editor. It refers to e by address, so the editor must not move
    // while the function is in use.
    if (!e.accessLinesFn)
      e.accessLinesFn = [&e](const kit::AccessibleNode& n, const kit::AccessibleEmit& emit) {
        accessLines(e, n, emit);
      };
    el.accessibleChildren(e.accessLinesFn);
  }
}

void takeText(Editor& e, kit::Element el) {
  if (e.o.readOnly) return;
  // Input methods can be switched off during a composition. Its marked state is then dropped and
  // the buffer's group ended, as no client is offered below to finish it.
  if (e.o.noInputMethod && e.markedActive) {
    e.markedActive = false;
    e.marked.clear();
    e.buf()->endGroup();
  }
  // The kit offers input methods to an element with a client; without them the editor
  // still types what keys produce.
  if (!e.o.noInputMethod) el.textInput(&e.textInput);
}

kit::CursorShape pointerShape(Editor& e, kit::Mods mods) {
  e.link = linkAt(e, mods);
  if (e.link.first < e.link.second) return kit::CursorShape::PointingHand;
  return e.region != regionText ? kit::CursorShape::Arrow : kit::CursorShape::TextBeam;
}

void size(Editor& e, kit::Frame& f, kit::Element el) {
  const float scale = safeScale(f.scale());
  if (e.o.fitContent) {
    // The width last laid out is preferred, then the painted box, then 600 for an editor that has
    // neither yet.
    const double w = e.laidW > 0 ? e.laidW : e.r.w > 0 ? e.r.w : 600;
    layout(e, w, e.viewH, scale);
    if (!(e.o.decor && e.o.decor->isDiffSide())) e.view.measureWraps(0, std::chrono::seconds(1));
    // Read after layout and wrap measuring, since both can change the total height.
    el.height(float(e.view.heights.total()));
    e.scrollY = 0;
    return;
  }
  // Before the first paint there is no width to lay out for, so scroll restoring and reveals wait
  // for a later build.
  if (e.r.w <= 0) return;
  layout(e, e.r.w, e.r.h, scale);
  if (!e.o.sharedScroll) {
    e.restoreScroll();
    e.doReveal();
  }
}

// The pointer counts as gone when nothing holds it: not over the element, no gesture,
// no thumb drag.
bool pointerGone(Editor& e, kit::Element el) {
  return !el.hovered() && !e.gesture.active && !e.scrollbar.active;
}

void pointerLeaving(Editor& e, bool gone) {
  if (!gone || !e.pointerIn) return;
  e.pointerIn = false;
  e.hoverLine = -1;
  e.hover.pending = false;
  e.hover.restOff = -1;
}

void hoverRest(Editor& e, kit::Frame& f) {
  if (!e.hover.pending || !e.pointerIn || e.gesture.active) return;
  // A delay below one tick, zero included, means the default.
  const Duration delay = e.o.hoverDelay >= Duration(1) ? e.o.hoverDelay : defaultHoverDelay;
  // A pointer that has rested 250 of 600 ms leaves 350, and a frame is asked for at that time,
  // because a still pointer causes none itself.
  const Duration remaining = delay - (f.time() - e.hover.restAt);
  if (remaining <= Duration::zero()) {
    // Cleared before the request, so one rest asks only once.
    e.hover.pending = false;
    requestHover(e, e.hover.restOff);
    e.hover.byPointer = true;
    return;
  }
  f.services().redrawAt(f.time() + remaining);
}

// A one-pixel box at the caret rectangle of an offset, which a pop-up attaches to; none
// when the offset has no caret rectangle (it is folded away).
std::optional<kit::Element> anchorAt(Editor& e, kit::Frame& f, const char* key, int64_t offset) {
  const caretBox c = e.caretRect(offset);
  // Callers then skip the pop-up for this frame, while its own state stays open.
  if (!c.visible) return std::nullopt;
  return f.key(key)
      .box()
      .absolute({.left = float(c.x + e.textX - e.scrollX),
                 .top = float(c.y - e.scrollY),
                 .width = 1.f,
                 .height = float(c.h)})
      .passThrough();
}

void children(Editor& e, kit::Frame& f) {
  std::optional<kit::Element> caret, hoverAnchor;
  if (completing(e)) caret = anchorAt(e, f, "code caret", e.complete.at);
  if (e.hover.shown) hoverAnchor = anchorAt(e, f, "code hover anchor", e.hover.start);
  buildReplacements(e, f, [&e](const kit::Wheel& w) { return wheel(e, w); });
  // A diff side builds its own block widgets; its bars come from the diff view.
  if (e.o.decor && e.o.decor->isDiffSide()) {
    e.o.decor->buildBlocks(f, e);
  } else {
    buildBars(e, f);
  }
  if (caret) buildCompletions(e, f, *caret);
  if (hoverAnchor) buildHover(e, f, *hoverAnchor);
}

void hoverHiding(Editor& e, kit::Frame& f, bool gone) {
  hover& h = e.hover;
  if (!h.shown) return;
  if (h.over || h.focused) {
    // Pointer over the card or focus in it cancels a running deadline.
    h.hideAt = {};
  } else if (gone && h.byPointer && h.hideAt == TimePoint{}) {
    // Set only when no deadline runs, so later frames do not push it back: a pointer gone at 1000
    // ms gives 1300, and a frame at 1100 keeps that.
    h.hideAt = f.time() + hoverHideDelay;
  }
  if (h.hideAt == TimePoint{}) return;
  if (h.hideAt > f.time()) {
    f.services().redrawAt(h.hideAt);
    return;
  }
  h.close();
  // The card was already built among this frame's children, so another frame is needed to remove
  // it.
  e.services.redraw();
}

}  // namespace

kit::Element View(kit::Frame& f, State& s) {
  if (!s.Buffer) s.Buffer = NewBuffer("");
  return build(s.ed(), f, s.Buffer, s.options());
}

kit::Element build(Editor& e, kit::Frame& f, const std::shared_ptr<Buffer>& buffer, const options& o) {
  e.view.sys = &f.shaper();
  e.locale = f.locale();
  e.init(buffer, &f.theme(), o);
  e.services = f.services();
  e.builtViewH = e.viewH;
  watchBuffer(e, e.services);
  e.sync();
  syncGitDiff(e);
  e.frameNow = f.time();
  if (e.o.fitContent) e.builtY = fitRange(e);
  // From here until the next paint paintedBuild is behind, and the accessibility code reports no
  // line boxes.
  e.builds++;
  return f.element([&](kit::Element el) {
    el.direction(kit::Axis::Horizontal).focusable().focusRing(false).clip();
    followFocus(e, el, f.time());
    describe(e, el);
    takeText(e, el);
    el.cursor(pointerShape(e, f.modifiers()));
    el.draw([&e](kit::Painter& p, kit::Rect r) { paint(e, p, r); });
    el.contextMenu([&e](kit::MenuBuilder& m) { menu(e, m); });
    size(e, f, el);
    const bool gone = pointerGone(e, el);
    pointerLeaving(e, gone);
    hoverRest(e, f);
    children(e, f);
    // Set after the children: raw events go to the innermost handler first, so the bars'
    // fields keep their Enter and Escape.
    el.onInput([&e](const kit::InputEvent& ev) { return input(e, ev); });
    hoverHiding(e, f, gone);
    e.needsBuild = false;
  });
}

}  // namespace kestrava::editor
