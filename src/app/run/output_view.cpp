// The run page: the output lines in a list that follows its end; one click on a line that
// names a source location opens the file there.
#include <cmath>

#include "app/app.h"
#include "app/run/output.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"

namespace kestrava::app {

void App::runView(kit::Frame& f) {
  if (out.empty()) {
    panelEmpty(f, i18n::T("panel.noOutput"));
    return;
  }
  outState.selected = int(outSel);
  bool menu = false;
  auto list = f.key("output")
                  .list(int(out.size()), std::round(look::uiText(18)), outState,
                        [&](int i) { panelListRow(outRow(f, i), outState, i, menu); })
                  .height(0)  // the panel's room decides its height, never the rows': only those in view are built
                  .grow()
                  .fillWidth()
                  .padding(0, 10)
                  .role(kit::Role::List);
  outSel = outState.selected;
  if (outState.changed && outSel >= 0 && out[size_t(outSel)].Loc) jumpTo(out[size_t(outSel)].Loc);
  if (menu) openListPop(f, list, outputMenuEntries());
}

kit::Element App::outRow(kit::Frame& f, int64_t i) {
  const task::OutLine& l = out[size_t(i)];
  const std::string monoFamily = applied.FontFamily.empty() ? "monospace" : applied.FontFamily;
  return f.row([&] {
     if (l.At != std::chrono::system_clock::time_point{}) {
       f.text(clockText(l.At)).fontSize(look::uiText(11)).textColor(th.textMuted).noShrink();
       f.box().width(8).noShrink();
     }
     auto text = f.text(l.Text).fontSize(look::uiText(12)).textColor(outColour(th, l.Kind)).singleLine();
     // What a program printed keeps the columns it aligned with spaces and tabs.
     if (l.Program) text.font({.family = monoFamily, .size = look::uiText(12), .features = {}});
   })
      .fillWidth()
      .fillHeight()
      .alignItems(kit::Align::Center)
      .padding(0, l.Kind == task::OutCommand ? 0 : 14)
      .background(i == outSel ? th.selection : kit::Color{})
      .role(kit::Role::ListItem)
      .selected(i == outSel);
}

}  // namespace kestrava::app
