// The main window's view: the size-jump guard, then the title bar, the pop-up menu and the
// dialogs over either the welcome view or the workspace layout (rail, sidebar and its
// splitter, the main panel, the bottom card).
#include <algorithm>

#include "app/app.h"
#include "i18n/catalog.h"
#include "look/icons.h"

namespace kestrava::app {
namespace {

// A pass whose size differs from the previous one by more than about a fifth either way.
bool sizeJump(kit::Size last, kit::Size now) {
  if (!(last.w > 0)) return false;
  const float rw = now.w / last.w, rh = now.h / last.h;  // 0 / 0 is no jump
  return rw > 1.2f || rw < 0.83f || rh > 1.2f || rh < 0.83f;
}

}  // namespace

void App::view(kit::Frame& f) {
  f.setTheme(th);
  syncTitle();  // typing changes the edited mark, so every frame looks
  noteEdits();  // any document's edit, shown or not, starts the history's pause
  const kit::Size size = f.size();
  const bool jump = sizeJump(lastSize, size);
  lastSize = size;
  if (jump) {
    // Nothing else is built, so the kit forgets which element had the keyboard; the
    // editor that had it takes it back when it is built again.
    if (Doc* d = doc(); d && d->st.ed().focused) d->st.ed().refocus = true;
    f.key("jump").box().fillWidth().fillHeight().background(th.background);
    f.services().redraw();
    lspSyncAll();
    return;
  }
  f.key("root")
      .column([&] {
        titleBar(f);
        popMenu(f);
        if (newOpen) newEntryDialog(f);
        paletteView(f);
        renameDialog(f);
        renameEntryDialog(f);
        commitDialog(f);
        settingsDialog(f);
        breakpointCondDialog(f);
        runConfigDialog(f);
        if (root.empty())
          f.key("welcome").column([&] { welcomeView(f); }).grow();
        else
          workspaceRow(f);
        resizeEdges(f);
      })
      .fillWidth()
      .fillHeight()
      .background(th.background)
      .textColor(th.text);
  // After the editors took this pass's keys, whichever documents they changed.
  lspSyncAll();
}

void App::workspaceRow(kit::Frame& f) {
  f.key("workspace")
      .row([&] {
        toolRail(f);
        f.column([&] {
           f.key("editors")
               .row([&] {
                 if (sidebarOn) {
                   f.key("sidebar").column([&] { sidebarView(f); }).width(sidebar).noShrink();
                   splitter(f);
                 }
                 mainPanel(f);
               })
               .grow();
           // The splitters are the only gaps between the sidebar, the main panel and the card.
           if (panel)
             panelSplitter(f);
           else
             f.key("panelGap").box().fillWidth().height(6).noShrink();
           bottomCard(f);
         })
            .grow()
            .minWidth(0);
      })
      .grow()
      .gap(6)
      .padding(6, 8, 8, 8);
}

void App::mainPanel(kit::Frame& f) {
  f.key("mainPanel")
      .column([&] {
        if (!docs.empty()) tabBar(f);
        editorArea(f, true);
      })
      .grow()
      .fillWidth()
      .radius(th.cornerRadius)
      .background(th.surface)
      .clip();
}

void App::toolRail(kit::Frame& f) {
  f.key("rail")
      .column([&] {
        railButton(f, "folder", i18n::T("view.rail.project"), 0);
        railButton(f, "outline", i18n::T("view.rail.outline"), 1);
        f.box().grow();
        toolWindowRail(f);
      })
      .width(40)
      .noShrink()
      .radius(th.cornerRadius)
      .background(th.surface)
      .clip()
      .gap(5)
      .padding(5, 0)
      .alignItems(kit::Align::Center)
      .justify(kit::Justify::Start)
      .keepFocusOnClick();  // switching the sidebar leaves the keyboard with the editor
}

void App::railButton(kit::Frame& f, std::string_view icon, std::string_view tooltip, int64_t kind) {
  const bool on = sidebarOn && panelKind == kind;
  auto b = f.key(icon)
               .button([&] {
                 f.row([&] { look::icon(f, icon, 16, on ? th.accent : th.textMuted); })
                     .fillWidth()
                     .fillHeight()
                     .alignItems(kit::Align::Center)
                     .justify(kit::Justify::Center);
               })
               .size(30, 30)
               .noShrink()
               .radius(6)
               .accessibleName(tooltip);
  b.background(railButtonBg(th, on, b.hovered()));
  if (!tooltip.empty()) b.tooltip(tooltip);
  if (!b.clicked()) return;
  if (on) {
    sidebarOn = false;
  } else {
    sidebarOn = true;
    panelKind = kind;
  }
  refresh();
}

void App::sidebarView(kit::Frame& f) {
  f.column([&] {
     if (panelKind == 1)
       outlineView(f);
     else
       sidebarPanel(f);
   }).grow();
}

void App::splitter(kit::Frame& f) {
  auto s = f.key("splitter")
               .box()
               .width(6)
               .noShrink()
               .cursor(kit::CursorShape::ResizeLeftRight)
               .keepFocusOnClick();
  if (s.dragged(kit::Axis::Horizontal, &splitDrag)) {
    if (!splitHeld) {
      splitHeld = true;
      splitBase = sidebar;
    }
    float w = std::max(splitBase + splitDrag.x, 190.f);
    if (const float W = f.size().w; W > 0) w = std::min(w, W - 420);
    sidebar = w;
  } else if (splitHeld) {
    splitHeld = false;
    splitDrag = {};
    saveSession();
  }
}

void App::ToggleSidebar() {
  sidebarOn = !sidebarOn;
  refresh();
}

void App::ToggleMinimap() {
  minimapOn = !minimapOn;
  refresh();
}

}  // namespace kestrava::app
