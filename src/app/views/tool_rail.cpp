// The tool rail's page buttons: one per offered bottom-panel page, with a busy dot, a click
// that opens or closes the panel on the page, and drags that reorder the buttons.
#include "app/views/tool_rail.h"

#include <array>
#include <cmath>

#include "app/app.h"
#include "i18n/catalog.h"
#include "look/icons.h"

namespace kestrava::app {
namespace {

// The terminal (3) comes last.
constexpr std::array<int64_t, 7> kDefaultPanelOrder = {0, 1, 2, 4, 5, 6, 3};

// The key is looked up in the catalog for the name; the icon's name also identifies the button in
// the rail, so no two pages may share one.
struct pageInfo {
  std::string_view key, icon;
};
// The index is the page number, which the stored order and the page checks below use too, so an
// entry can't change its place alone.
constexpr std::array<pageInfo, 7> kPages = {{
    {"panel.run", "output"},
    {"panel.problems", "warning"},
    {"panel.debug", "debug"},
    {"panel.terminal", "terminal"},
    {"panel.breakpoints", "breakpoint"},
    {"panel.test", "test"},
    {"panel.coverage", "coverage"},
}};

const pageInfo& pageOf(int64_t page) { return kPages[page >= 0 && page < 7 ? size_t(page) : 0]; }

constexpr float kButton = 30;
// Has to stay kButton plus the gap of 5 set in toolWindowRail, or drop slots and drag feedback
// drift away from the buttons.
constexpr float kPitch = 35;  // a button and the column's gap

}  // namespace

std::vector<int64_t> normalizePanelOrder(std::span<const int64_t> order) {
  std::vector<int64_t> out;
  out.reserve(kDefaultPanelOrder.size());
  std::array<bool, 7> kept{};
  // Both loops go through this one filter, so the result holds each of the seven pages exactly
  // once. For {9, 3, 3} the first loop keeps only 3; the second adds 0, 1, 2, 4, 5, 6 and drops
  // its own 3.
  auto keep = [&](int64_t page) {
    if (page < 0 || page > 6 || kept[size_t(page)]) return;
    kept[size_t(page)] = true;
    out.push_back(page);
  };
  for (int64_t page : order) keep(page);
  for (int64_t page : kDefaultPanelOrder) keep(page);
  return out;
}

std::string_view panelPageName(int64_t page) { return i18n::T(pageOf(page).key); }
std::string_view panelPageIcon(int64_t page) { return pageOf(page).icon; }

bool panelPageOffered(int64_t page, bool debugging, bool breakpoints) {
  if (page == 2) return debugging;
  if (page == 4) return breakpoints;
  return true;
}

std::vector<int64_t> moveVisiblePanel(std::span<const int64_t> order, int64_t from, int64_t to,
                                      const std::function<bool(int64_t)>& shown) {
  std::vector<int64_t> full = normalizePanelOrder(order);
  // Positions in full, not page numbers. With pages 2 and 4 hidden in the default order these are
  // 0, 1, 4, 5, 6; moving index 0 to 2 places the pages as 1, 5, 0, 6, 3 and gives 1, 5, 2, 4, 0,
  // 6, 3.
  std::vector<size_t> vis;
  for (size_t i = 0; i < full.size(); i++)
    if (shown(full[i])) vis.push_back(i);
  const auto n = int64_t(vis.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return full;
  const int64_t moved = full[vis[size_t(from)]];
  std::vector<int64_t> placed;
  for (int64_t i = 0; i < n; i++)
    if (i != from) placed.push_back(full[vis[size_t(i)]]);
  // The moved page is already out of placed, so it ends at exactly index to; the largest, n - 1,
  // is the end of placed and still a valid place to insert.
  placed.insert(placed.begin() + to, moved);
  for (size_t i = 0; i < vis.size(); i++) full[vis[i]] = placed[i];
  return full;
}

kit::Color railButtonBg(const kit::Theme& th, bool active, bool hovered) {
  // Active is tested first, so the open page's button keeps its tint under the pointer.
  if (active) return th.accent.withAlpha(0.14);
  if (hovered) return th.background.withAlpha(0.85);
  return {};
}

bool App::panelPageBusy(int64_t page) {
  switch (page) {
    case 0: return running;
    case 5: return test.running;
    case 6: return cover.running;
    default: return false;
  }
}

bool App::panelTabShown(int64_t page) { return panelPageOffered(page, debugging(), !bps.empty()); }

std::vector<int64_t> App::visiblePanelPages() {
  std::vector<int64_t> out;
  for (int64_t page : normalizePanelOrder(panelOrder))
    if (panelTabShown(page)) out.push_back(page);
  return out;
}

std::string App::panelPageTitle() {
  if (panelTab == 2) return debugTabLabel();
  if (panelTab == 5) return testTabLabel();
  return std::string(panelPageName(panelTab));
}

void App::togglePanelPage(int64_t page) {
  // Only a click on the page now showing closes the panel; with another page showing it switches
  // and the panel stays open.
  if (panel && panelTab == page) {
    panel = false;
    focusEditorSoon();
  } else {
    panel = true;
    panelTab = page;
    // A height too small to use is replaced on opening: 79 becomes 168, while 80 stays.
    if (panelH < 80) panelH = 168;
  }
  saveSession();
  refresh();
}

int64_t App::railDropSlot(int64_t n) {
  // An empty rail must leave here, since clamp is undefined when its upper bound, -1, is below the
  // lower one.
  if (n == 0 || railDrag < 0) return 0;
  // Rounds to the nearest whole button: 17 pixels are 0.49 of a pitch and stay, 18 are 0.51 and
  // move by one.
  const auto q = int64_t(std::round(railDragDY / kPitch));
  return std::clamp(railDrag + q, int64_t(0), n - 1);
}

void App::finishRailDrag(int64_t from, int64_t n) {
  // Read before railDrag is cleared, because railDropSlot answers 0 when no drag is on.
  const int64_t to = railDropSlot(n);
  railDrag = -1;
  if (to == from) return;
  panelOrder = moveVisiblePanel(panelOrder, from, to, [this](int64_t page) { return panelTabShown(page); });
  saveSession();
  refresh();
}

void App::toolWindowRail(kit::Frame& f) {
  const std::vector<int64_t> pages = visiblePanelPages();
  f.key("pages")
      .column([&] {
        // A button may reorder the rail or toggle a page while this loop runs; pages is a copy, so
        // the pass finishes on the order it began with.
        for (size_t i = 0; i < pages.size(); i++) railToolButton(f, pages[i], int64_t(i));
        // The drag feedback lies over the buttons and takes no input.
        const kit::Color accent = th.accent;
        // Taken after the buttons have run, so the feedback includes this pass's movement, and
        // held by value for the painter.
        const int64_t drag = railDrag, n = int64_t(pages.size()), slot = railDropSlot(n);
        const float dy = railDragDY;
        f.custom()
            .absolute({.left = 0, .top = 0, .right = 0, .bottom = 0})
            .passThrough()
            .draw([=](kit::Painter& p, kit::Rect r) {
              // The dragged index can fall outside the list when a page stops being offered, and
              // under 4 pixels nothing is drawn, so a slightly shaky click shows no feedback.
              if (drag < 0 || drag >= n || std::abs(dy) < 4) return;
              p.fillRect({r.x + (r.w - kButton) / 2, r.y + kPitch * float(drag) + dy, kButton, kButton},
                         accent.withAlpha(0.12), 6);
              if (slot == drag) return;
              const float y = drag < slot ? r.y + kPitch * (float(slot) + 0.5f) - 1
                                          : r.y + kPitch * (float(slot) - 0.5f) - 1;
              p.fillRect({r.x + 3, y, r.w - 6, 2}, accent, 1);
            });
      })
      .gap(5)
      .alignItems(kit::Align::Center);
}

void App::railToolButton(kit::Frame& f, int64_t page, int64_t i) {
  const bool active = panel && panelTab == page;
  const kit::Color iconColour = active ? th.accent : th.textMuted;
  const std::string_view name = panelPageName(page);
  auto b = f.key(panelPageIcon(page))
               .button([&] {
                 f.row([&] { look::icon(f, panelPageIcon(page), 16, iconColour); })
                     .fillWidth()
                     .fillHeight()
                     .alignItems(kit::Align::Center)
                     .justify(kit::Justify::Center);
                 if (panelPageBusy(page))
                   f.key("busy").box().absolute({.left = 21, .top = 4}).size(5, 5).radius(3).background(th.warning);
               })
               .size(kButton, kButton)
               .noShrink()
               .radius(6)
               .accessibleName(name)
               .tooltip(name);
  b.background(railButtonBg(th, active, b.hovered()));

  // The kit adds each pass's movement to the accumulator, so the step is its change.
  kit::Point& acc = b.state<kit::Point>();
  const float before = acc.y;
  const bool dragging = b.dragged(kit::Axis::Vertical, &acc);
  bool released = false;  // this pass ends the button's drag
  if (dragging) {
    // The first button to report a drag claims it by its index; the others add no movement and
    // can't end it.
    if (railDrag < 0) {
      railDrag = i;
      railDragDY = 0;
    }
    if (railDrag == i) railDragDY += acc.y - before;
  } else if (railDrag == i) {
    const float d = std::abs(railDragDY);
    // finishRailDrag still needs the distance, so d is saved above and railDragDY is zeroed only
    // afterwards.
    finishRailDrag(i, int64_t(visiblePanelPages().size()));
    railDragDY = 0;
    railSkipClick = d >= 8;
    acc = {};
    released = true;
  }

  // The kit reports no click for a release that ends a drag; a short drag released over
  // the button still counts as one, a real one never does.
  bool clicked = b.clicked();
  if (released) {
    const auto at = f.pointer();
    clicked = at && b.lastRect().contains(*at);
    // Released elsewhere, there is no click to swallow; a flag left set would eat the next real
    // one.
    if (!clicked) railSkipClick = false;
  }
  if (!clicked) return;
  // After 20 pixels of drag, a release still over the button stops here; after 5 it goes on and
  // toggles the page.
  if (railSkipClick) {
    railSkipClick = false;
    return;
  }
  togglePanelPage(page);
}

}  // namespace kestrava::app
