// The coverage page of the bottom panel: the header with the summary and the run and clear
// buttons, the failure row of a run whose tests failed, and one row per file, least covered
// first.
#include <algorithm>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

// Both bounds are exclusive, so exactly 50 gets the warning colour and exactly 80 the success one.
// The value tested is unrounded: 79.6 is shown as "80%" in its row but still coloured as a
// warning.
kit::Color percentColour(const kit::Theme& th, double pct) {
  if (pct < 50) return th.danger;
  if (pct < 80) return th.warning;
  return th.success;
}

}  // namespace

void App::coverageView(kit::Frame& f) {
  const float small = look::uiText(11);
  f.key("coverHeader")
      .row([&] {
        // The total is also empty after a profile with no statements was applied, not just before
        // the first run.
        if (cover.total.empty())
          f.text(i18n::T("panel.noCoverage")).fontSize(small).textColor(th.textMuted).singleLine();
        else
          f.text(cover.total).fontSize(small).textColor(th.text).singleLine();
        f.box().grow();
        if (cover.running) f.text("统计中…").fontSize(small).textColor(th.accent).noShrink();
        // Stays clickable during a run, since RunCoverage returns at once while cover.running is
        // set.
        if (f.key("coverRun").plainButton("统计覆盖率").fontSize(small).noShrink().clicked()) RunCoverage();
        if (!cover.files.empty() && f.key("coverClear").plainButton("清除").fontSize(small).noShrink().clicked())
          clearCoverage();
      })
      .fillWidth()
      .noShrink()
      .padding(3, 10)
      .gap(8)
      .alignItems(kit::Align::Center)
      .border(kit::Insets(0, 0, 1, 0), th.border);
  // Tested before the empty check below: a failed run that wrote no profile sets failMsg without
  // filling cover.files, and its message must still appear.
  if (!cover.failMsg.empty()) {
    f.key("coverFail")
        .row([&] {
          f.text("⚠ " + cover.failMsg).fontSize(small).textColor(th.danger).singleLine();
          f.box().grow();
          if (f.key("coverOutput").plainButton(i18n::T("panel.viewTestOutput")).fontSize(small).noShrink().clicked())
            panelTab = 0;
        })
        .fillWidth()
        .noShrink()
        .padding(3, 10)
        .gap(8)
        .alignItems(kit::Align::Center)
        .background(th.danger.withAlpha(0.12));
  }
  if (cover.files.empty()) {
    panelEmpty(f, i18n::T("panel.noCoverageHint"));
    return;
  }
  // Points at the keys inside cover.files instead of copying them, so the rows are good only while
  // that container is unchanged.
  std::vector<std::pair<double, const std::string*>> rows;
  rows.reserve(cover.files.size());
  for (const auto& [key, file] : cover.files) rows.emplace_back(file.Percent(), &key);
  // Compares percentages alone; being stable, it leaves ties in the order of cover.files. Files at
  // 75, 0 and 50 come out as 0, 50, 75.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The scroll position lives in cover, so applyCoverage keeps it while clearCoverage resets it
  // with the rest.
  f.key("coverRows")
      .scroll(kit::Axis::Vertical, cover.scroll,
              [&] {
                f.column([&] {
                   for (const auto& [pct, key] : rows) {
                     // Keyed by profile entry, not by position, because a new profile can reorder
                     // the rows.
                     f.key(*key)
                         .row([&] {
                           f.text(Sprintf("%.0f%%", pct))
                               .fontSize(small)
                               .textColor(percentColour(th, pct))
                               .width(40)
                               .noShrink();
                           f.text(*key).fontSize(small).textColor(th.textMuted).singleLine();
                         })
                         .fillWidth()
                         .padding(2, 10)
                         .gap(10);
                   }
                 })
                    .fillWidth()
                    .gap(1);
              })
      .grow()
      .fillWidth()
      .scrollbars(true);
}

}  // namespace kestrava::app
