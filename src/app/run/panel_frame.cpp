// The bottom panel's frame: its height, the page bar with the page's buttons, the page by
// number, and the status-bar button that shows or hides the panel.
#include <algorithm>

#include "app/app.h"
#include "app/views/bottom_card.h"
#include "i18n/catalog.h"
#include "look/icons.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

// Builds the panel anew on every frame: the height is clamped first, then panelTab is corrected,
// and the title, icon, buttons and page are all chosen from that one number. Each button call both
// draws the button and reports its click, so its action runs in the middle of the build. The
// condition in front of a button therefore decides whether it appears at all.
std::string_view pageIcon(int64_t page) {
  switch (page) {
    case 1: return "warning";
    case 2: return "debug";
    case 3: return "terminal";
    case 4: return "breakpoint";
    case 5: return "test";
    case 6: return "coverage";
    default: return "output";
  }
}

}  // namespace

void App::panelBody(kit::Frame& f) {
  f.key("panelBody").column([&] { panelPanel(f); }).fillWidth().height(panelHeight(f)).noShrink();
}

// The upper limit is applied before the lower one, so 96 wins over a smaller maximum: a panelH of
// 300 becomes 200 under a maximum of 200, and 96 under a maximum of 50. The result is stored in
// panelH, so a panel that was cut down does not grow back here when the maximum rises.
float App::panelHeight(kit::Frame& f) {
  panelH = std::max(std::min(panelH, panelMaxH(f)), 96.f);
  return panelH;
}

void App::panelPanel(kit::Frame& f) {
  // These two pages need a debug session or a breakpoint. The correction comes before anything
  // reads panelTab, so the bar and the page agree within the frame.
  if (panelTab == 2 && !debugging()) panelTab = 0;
  if (panelTab == 4 && bps.empty()) panelTab = 0;
  f.column([&] {
     f.key("pageBar")
         .row([&] {
           look::icon(f, pageIcon(panelTab), 13, th.textMuted);
           f.text(panelPageTitle()).fontSize(look::uiText(12)).textColor(th.textMuted).singleLine();
           f.box().grow();
           if (panelTab == 1 && hasGo() &&
               look::iconButton(f, "test", i18n::T("panel.check"), i18n::T("panel.checkHint"), th.textMuted))
             RunWorkspaceCheck();
           if (panelTab == 0) {
             // The cached command decides whether the button shows and gives its hint. The click
             // does not run that copy: execRun builds the command again.
             if (auto c = cachedRunCmd(actBuild);
                 c && look::iconButton(f.key("build"), "build", i18n::T("panel.build"), c->label, th.textMuted))
               execRun(actBuild);
             if (auto c = cachedRunCmd(actRun);
                 c && look::iconButton(f.key("run"), "run", i18n::T("panel.run"), c->label, th.accent))
               execRun(actRun);
             // The click goes to RunTestAction and not straight to execRun, because Go tests take
             // another route.
             if (auto c = cachedRunCmd(actTest);
                 c && look::iconButton(f.key("test"), "test", i18n::T("panel.test"), c->label, th.textMuted))
               RunTestAction();
             if (running && look::iconButton(f, "stop", i18n::T("panel.stop"), i18n::T("panel.stopHint"), th.danger))
               StopTask();
             if (look::iconButton(f, "clear", i18n::T("panel.clear"), i18n::T("panel.clearHint"), th.textMuted))
               ClearOutput();
           }
           if (look::iconButtonEl(f.key("hidePanel"), "hide", "", i18n::T("panel.hide"), th.textMuted)
                   .accessibleName(i18n::T("panel.hide"))
                   .clicked())
             TogglePanel();
         })
         .fillWidth()
         .noShrink()
         .padding(3, 8)
         .gap(5)
         .alignItems(kit::Align::Center)
         .border(kit::Insets(0, 0, 1, 0), th.border);
     // Page 1 has no case of its own and lands in the default, as does an unknown number.
     switch (panelTab) {
       case 0: runView(f); break;
       case 2: debugView(f); break;
       case 3: terminalView(f); break;
       case 4: breakpointView(f); break;
       case 5: testView(f); break;
       case 6: coverageView(f); break;
       default: problemView(f); break;
     }
   })
      .fillWidth()
      .fillHeight()
      .minHeight(0);  // a long page scrolls inside the panel instead of stretching it
}

void App::panelEmpty(kit::Frame& f, std::string_view text) {
  f.column([&] { f.text(text).fontSize(look::uiText(12)).textColor(th.textMuted); })
      .grow()
      .fillWidth()
      .fillHeight()
      .alignItems(kit::Align::Center)
      .justify(kit::Justify::Center);
}

void App::statusPanelHint(kit::Frame& f) {
  auto b = f.key("panelHint").button([&] {
    // A running task changes the text and the colour, but the click toggles the panel in both
    // states.
    f.text(i18n::T(running ? "status.panelRun" : "status.panel"))
        .fontSize(look::uiText(11))
        .textColor(running ? th.accent : th.textMuted);
  });
  b.padding(0, 8).noShrink();
  if (b.clicked()) TogglePanel();
}

}  // namespace kestrava::app
