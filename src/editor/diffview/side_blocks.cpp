// The elements a diff side places over its visible lines: the caller's annotations, the
// active hunk's revert and keep buttons and the hovered line's gutter button.
#include <fmt/format.h>

#include <map>

#include "editor/core/wheel.h"
#include "editor/diffview/diff_parts.h"
#include "editor/diffview/diff_state.h"
#include "editor/element/paint_pass.h"
#include "editor/element/popup_style.h"

namespace kestrava::editor {

namespace {

// Both ends are inclusive.
struct visibleLines {
  int first = 0, last = 0;
};

// With fitContent the range comes from builtY, the stretch that was built, and not from the scroll
// position and view height.
visibleLines visibleOf(Editor& e) {
  heights& h = e.view.heights;
  if (e.o.fitContent) return {h.lineAt(e.builtY.first), h.lineAt(e.builtY.second)};
  return {h.lineAt(e.scrollY), h.lineAt(e.scrollY + e.viewH)};
}

// Where the first annotation below a line goes: the line's text bottom plus the blocks
// below it that come before its first annotation block.
double annotationTop(heights& h, int line) {
  const lineGeometry g = h.geometry(line);
  double y = g.textBottom;
  for (const block& b : h.blocksOf(line).below) {
    if (b.kind == blockAnnotation) break;
    y += b.height;
  }
  return y;
}

// The document top of the deleted-lines block of hunk k among the visible lines' blocks.
std::optional<double> deletedBlockTop(Editor& e, int k) {
  // Only blocks in view are visited, so an off-screen block gives no value.
  std::optional<double> top;
  blocksInView(e, [&](const block& b, double y) {
    if (!top && b.kind == blockDeleted && b.hunk == k) top = y;
  });
  return top;
}

kit::Element overlay(kit::Frame& f, const std::string& key, const kit::Absolute& at, FnRef<void(kit::Element)> content) {
  return f.key(key).element([&](kit::Element el) {
    el.absolute(at).onInput(shield);
    content(el);
  });
}

}  // namespace

void diffSide::buildBlocks(kit::Frame& f, Editor& e) {
  // Written as a negated comparison so that a NaN width returns too.
  if (!d || !(e.r.w > 0)) return;
  heights& h = e.view.heights;
  const visibleLines vis = visibleOf(e);
  const float lh = e.view.lineHeight, gw = float(e.gutterW);

  if (d->RenderAnnotation && !d->Annotations.empty()) {
    std::map<std::pair<int, int>, float> stacked;  // (placed on an old line, line) -> height so far
    for (const DiffAnnotation& a : d->Annotations) {
      // A split side takes only its own annotations, while the unified editor takes those of both
      // sides.
      if (a.Side > DiffNew || (!unified && a.Side != side())) continue;
      double top = 0;
      std::pair<int, int> place{0, a.Line};
      std::optional<int64_t> line = a.Line;
      if (unified && a.Side == DiffOld) {
        // An unchanged old line maps to its new line and is placed there. A deleted one has no new
        // line and goes into its hunk's deleted-lines block.
        line = d->model.newLineOf(a.Line);
        if (!line) {
          const int k = d->model.hunkAt(a.Line, true);
          const std::optional<double> bt = k >= 0 ? deletedBlockTop(e, k) : std::nullopt;
          const diff::Hunk* hk = k >= 0 ? &d->model.hunks()[size_t(k)] : nullptr;
          // Skipped when the block is out of view or has no recorded top for this line yet.
          if (!bt || size_t(k) >= d->deletedTops.size() || a.Line - hk->A0 >= int64_t(d->deletedTops[size_t(k)].size()))
            continue;
          top = *bt + d->deletedTops[size_t(k)][size_t(a.Line - hk->A0)] + oldRows(a.Line) * double(lh);
          place = {1, a.Line};
        }
      }
      if (line) {
        if (*line < vis.first || *line > vis.last || h.isHidden(int(*line))) continue;
        top = annotationTop(h, int(*line));
        // Uses the mapped line, so an old and a new annotation that land on one line share a
        // stack.
        place = {0, int(*line)};
      }
      float& below = stacked[place];
      // Copied before the sum grows: annotations of heights 30 and 20 on one line get offsets 0
      // and 30, in list order.
      const float offset = below;
      below += a.Height;
      overlay(f, fmt::format("annotation {} {} {} {}", int(a.Side), a.Line, a.Key, offset),
              {.left = gw, .top = float(top + offset - e.scrollY), .width = e.r.w - gw, .height = a.Height},
              [&](kit::Element) { d->RenderAnnotation(f, a.Side, a.Line, a.Key, a.Height); });
    }
  }

  if (d->HunkActions && !old) {
    const int k = d->activeHunk();
    const std::vector<diff::Hunk>& hs = d->model.hunks();
    if (k >= 0 && size_t(k) < hs.size()) {
      const diff::Hunk& hk = hs[size_t(k)];
      const int count = int(e.view.text.LineCount());
      // The extra line lets in a hunk that starts just below the last visible line, such as a
      // deletion at the end of the text.
      if (hk.B0 <= vis.last + 1 && (hk.B1 >= vis.first || hk.B0 >= vis.first)) {
        std::optional<double> top;
        if (unified && hk.A1 > hk.A0) {
          // In the unified layout the buttons sit at the deleted lines, above the new ones. For a
          // hunk past the last line, that line's text bottom is used instead.
          top = hk.B0 >= count ? std::optional(h.geometry(count - 1).textBottom) : deletedBlockTop(e, k);
        }
        // A deletion at the end has B0 equal to the line count, so it is clamped to the last line.
        if (!top) top = h.geometry(int(std::min<int64_t>(hk.B0, count - 1))).textTop;
        if (*top >= e.scrollY - lh && *top <= e.scrollY + e.viewH) {
          const double track = trackWidth(e);
          DiffHunkActions acts{k, {int(hk.A0), int(hk.A1), int(hk.B0), int(hk.B1)}, d};
          overlay(f, fmt::format("hunk actions {}", k),
                  {.top = float(*top - e.scrollY + 2), .right = float(6 + track)}, [&](kit::Element el) {
                    el.direction(kit::Axis::Horizontal).cursor(kit::CursorShape::Arrow).keepFocusOnClick();
                    if (d->RenderHunkActions) {
                      d->RenderHunkActions(f, el, acts);
                    } else {
                      DefaultHunkActions(f, el, acts);
                    }
                  });
        }
      }
    }
  }

  // The button shows while the pointer is over the gutter or within 40 units to its right, so it
  // can still be reached from the text's edge.
  if (d->OnGutterButton && !empty() && e.pointerIn && e.hoverLine >= 0 && !h.isHidden(e.hoverLine) &&
      e.pointer.x < gw + 40) {
    const int line = e.hoverLine;
    const lineGeometry g = h.geometry(line);
    const DiffSide s = side();
    bool clicked = false;
    overlay(f, "gutter button", {.left = 2, .top = float(g.textTop - e.scrollY + 2), .width = 16, .height = lh - 4},
            [&](kit::Element el) {
              el.cursor(kit::CursorShape::PointingHand).keepFocusOnClick();
              if (d->RenderGutterButton) {
                d->RenderGutterButton(f, el, s, line, line);
              } else {
                DefaultGutterButton(f, el, s, line, line);
              }
              clicked = el.clicked();
            });
    // Called only after the element is finished, so the callback does not run in the middle of
    // building it.
    if (clicked) d->OnGutterButton(s, line, line);
  }
}

}  // namespace kestrava::editor
