// The diff view's element: the side-by-side row and the unified box, their draw callbacks
// (lay out, prepare, lay out again), the fit-content layout, the bars, and the geometry
// watch that asks for one more frame when painting moved what the separators stand on.
#include "editor/diffview/diff_view.h"

#include <algorithm>

#include "editor/diffview/message_memo.h"
#include "editor/element/element.h"
#include "editor/element/paint_pass.h"
#include "editor/element/popups.h"

namespace kestrava::editor {

namespace {

// Asks for a frame when the new editor's scroll offset moved during the pass.
struct scrollWatch {
  // The offset is taken on construction and compared in the destructor. DiffView declares its
  // watch as a local, so the check runs after the returned element has been built and sees
  // scrolling done during the build.
  DiffState& s;
  kit::Services services;
  double before;
  scrollWatch(DiffState& d, const kit::Services& sv) : s(d), services(sv), before(d.eds[1] ? d.eds[1]->scrollY : 0) {}
  ~scrollWatch() {
    if (s.eds[1] && s.eds[1]->scrollY != before) services.redraw();
  }
};

options withExtras(DiffState& s, DiffSide side, sharedScroll* scroll, bool noBar) {
  options o = s.sideOptions(side);
  o.decor = &s.sides[side];
  o.signs = s.Indicators == DiffSigns;
  o.sharedScroll = scroll;
  o.noScrollbar = noBar;
  return o;
}

// prepare works on wraps and heights, so the editor is first laid out at the real size. The second
// layout takes in what prepare changed, and the geometry comparison has to come last to see the
// final result.
void unifiedDraw(DiffState& s, kit::Painter& p, kit::Rect r) {
  Editor& n = *s.eds[1];
  layout(n, r.w, r.h, p.scale());
  s.styleOldView(n, p.scale());
  s.prepare();
  layout(n, r.w, r.h, p.scale());
  s.rebuildIfMoved();
}

void sideDraw(DiffState& s, kit::Painter& p, kit::Rect r) {
  if (!s.eds[0] || !s.eds[1]) return;
  Editor& a = *s.eds[0];
  Editor& b = *s.eds[1];
  // The build pass reads split.width for the divider and the bars, and it runs before this draw. A
  // new width therefore needs another frame before those stand in the right place.
  if (r.w != s.split.width) {
    s.split.width = r.w;
    b.services.redraw();
  }
  const auto [wa, wb] = s.split.widths(r.w);
  auto both = [&] {
    layout(a, wa, r.h, p.scale());
    layout(b, wb, r.h, p.scale());
  };
  both();
  if (s.Wrap && a.view.wrapWidth != b.view.wrapWidth) {
    a.view.measureWraps(a.anchorLine, Duration::zero());
    b.view.measureWraps(b.anchorLine, Duration::zero());
  }
  s.prepare();
  both();
  // Fit-content panes get no shared offset, so there is nothing to set or reveal here.
  if (!s.FitContent) {
    s.scroll.set(s.scroll.y);
    // The new side goes first. When both sides have a reveal waiting, the old side's offset is set
    // last and decides.
    for (Editor* e : {&b, &a}) {
      if (e->reveal == revealNone) continue;
      e->doReveal();
      s.scroll.set(e->scrollY);
    }
  }
  s.rebuildIfMoved();
}

kit::Element unifiedView(kit::Frame& f, DiffState& s, const Theme& theme) {
  s.attachOldView(theme);
  Editor& n = s.editorOf(DiffNew);
  // fit has to run before the element is made, because the height set below is read from the line
  // heights that fit brings up to date.
  if (s.FitContent) s.fit(f.scale());
  return f.element([&](kit::Element el) {
    el.direction(kit::Axis::Horizontal).clip().draw([&s](kit::Painter& p, kit::Rect r) { unifiedDraw(s, p, r); });
    kit::Element ed = build(n, f, s.New, withExtras(s, DiffNew, nullptr, false)).grow();
    if (s.FitContent) ed.fillWidth();
    s.buildSeparators(f, theme);
    s.buildBars(f, {1});
    // As tall as the comparison, whatever room its parent has: the parent scrolls it.
    if (s.FitContent) el.height(float(n.view.heights.total())).noShrink();
  });
}

kit::Element sideBySide(kit::Frame& f, DiffState& s, const Theme& theme) {
  Editor& a = s.editorOf(DiffOld);
  Editor& b = s.editorOf(DiffNew);
  if (s.FitContent) s.fit(f.scale());
  return f.element([&](kit::Element el) {
    el.direction(kit::Axis::Horizontal).clip().draw([&s](kit::Painter& p, kit::Rect r) { sideDraw(s, p, r); });
    sharedScroll* shared = s.FitContent ? nullptr : &s.scroll;
    std::array<kit::Element, 2> panes{el, el};
    std::optional<kit::Element> divider;
    for (DiffSide side : {DiffOld, DiffNew}) {
      Editor& e = side == DiffOld ? a : b;
      // A width of zero leaves the sharing of the row to the grow weights set after the loop.
      panes[side] = build(e, f, side == DiffOld ? s.Old : s.New, withExtras(s, side, shared, side == DiffOld)).width(0);
      // When neither pane has the focus, the last answer stays.
      if (e.focused) s.oldActive = side == DiffOld;
      // Made between the two panes so that it stands between them in the row.
      if (side == DiffOld) divider = f.key("diff divider").box().width(1).noShrink();
    }
    // buildDivider writes split.grow, so it must run before the two weights are read below.
    s.splitMoved_ = s.buildDivider(f, *divider, theme);
    panes[0].grow(s.split.grow[0]);
    panes[1].grow(s.split.grow[1]);
    s.buildSeparators(f, theme);
    s.buildBars(f, {0, 1});
    if (s.FitContent) el.height(float(std::max(a.view.heights.total(), b.view.heights.total()))).noShrink();
  });
}

}  // namespace

// One pixel is kept for the divider: w = 1001 with weights 0.4 and 0.6 gives 400 and 600. Weights
// count by proportion, so 400 and 600 give the same. The negated test also catches a NaN sum.
std::pair<float, float> diffSplit::widths(float w) const {
  const float sum = grow[0] + grow[1];
  if (!(sum > 0)) return {0, 0};
  const float avail = std::max(w - 1, 0.f);
  return {grow[0] * avail / sum, grow[1] * avail / sum};
}

void DiffState::watchNew(const kit::Services& s) {
  // The callback is made again when there is none or the services changed; otherwise the same
  // handle is passed to the buffer in each pass.
  if (!watchHandle_ || !(watchServices_ == s)) {
    watchServices_ = s;
    watchHandle_ = std::make_shared<const std::function<void()>>([s] { s.redraw(); });
  }
  New->watch(watchHandle_);
}

diffGeom DiffState::geom() {
  diffGeom g;
  g.blocks = blocksV;
  if (editor::view* a = oldTextView()) g.wrapsA = a->heights.wraps.version;
  if (eds[1]) {
    g.wrapsB = eds[1]->view.heights.wraps.version;
    g.total = eds[1]->view.heights.total();
    g.scroll = eds[1]->scrollY;
  }
  return g;
}

// Compares the current geometry with the one kept in built; a difference in blocks, wraps, total
// height or scroll offset asks for one more frame.
void DiffState::rebuildIfMoved() {
  if (eds[1] && geom() != built) eds[1]->services.redraw();
}

void DiffState::fit(float scale) {
  const float sc = std::max(safeScale(scale), 1.f);
  std::vector<Editor*> list;
  if (Layout == DiffSideBySide) list.push_back(eds[0].get());
  list.push_back(eds[1].get());
  if (Layout == DiffUnified) styleOldView(*eds[1], sc);
  auto step = [&] {
    prepare();
    for (Editor* e : list) {
      // Before a first layout there is no width, so 600 stands in for it; the draw later lays out
      // at the real one.
      const double w = e->laidW > 0 ? e->laidW : e->r.w > 0 ? e->r.w : 600;
      layout(*e, w, e->viewH, sc);
    }
  };
  step();
  bool moved = false;
  for (Editor* e : list) {
    const uint64_t v = e->view.heights.wraps.version;
    e->view.measureWraps(0, std::chrono::seconds(1));
    moved = moved || e->view.heights.wraps.version != v;
  }
  if (moved) step();
}

void DiffState::buildBars(kit::Frame& f, std::initializer_list<int> list) {
  const auto [wa, wb] = split.widths(split.width);
  for (int side : list) {
    Editor* e = eds[size_t(side)].get();
    if (!e || !(e->find.open || e->goTo.open)) continue;
    kit::Absolute at{.top = 0, .bottom = 0};
    if (Layout == DiffUnified) {
      at.left = 0, at.right = 0;
    } else if (side == 0) {
      at.left = 0, at.width = wa;
    } else {
      at.right = 0, at.width = wb;
    }
    f.key("diff bars " + std::to_string(side)).element([&](kit::Element el) {
      // The qualified name is needed: inside this member, plain buildBars would find the member
      // itself.
      el.absolute(at).passThrough();
      editor::buildBars(*e, f);
    });
  }
}

kit::Element DiffView(kit::Frame& f, DiffState& s) {
  // watchNew dereferences New, so an empty buffer must be there first.
  if (!s.New) s.New = NewBuffer("");
  s.watchNew(f.services());
  s.ensure();
  s.endMark = "  " + diffMessage(f.locale(), "noNewlineAtEnd");
  // Cleared in each pass because the unified layout builds no divider that would set it.
  s.splitMoved_ = false;
  s.editorOf(DiffNew);
  scrollWatch watch(s, f.services());
  const Theme theme = resolve(s.Theme, f.theme());
  s.renewSides();
  return s.Layout == DiffUnified ? unifiedView(f, s, theme) : sideBySide(f, s, theme);
}

}  // namespace kestrava::editor
