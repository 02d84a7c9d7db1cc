// The tests page of the bottom panel: the header with the command, the two switches, the
// counts and the run buttons, then the result tree. Rows are built only while in view; the
// selected row's details (rerun, jump, last output lines) are always built below it.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// testRow gives its button this height and a margin of 1, while testRows computes positions from
// the sum. Change them together, or rows and spacers drift apart.
constexpr float kRowH = 22;
constexpr float kPitch = kRowH + 1;  // a row and the gap below it
constexpr int kSlack = 3;            // rows built beyond each edge of the view

}  // namespace

void App::testView(kit::Frame& f) {
  // Straight into the panel's full-height column, as the run page's list.
  testHeader(f);
  // testRows needs at least one row: its clamp of the selection to 0..n-1 has no valid range for
  // an empty tree.
  if (test.nodes.empty()) {
    panelEmpty(f, i18n::T("panel.noTest"));
    return;
  }
  f.key("tests").scroll(kit::Axis::Vertical, test.scroll, [&] { testRows(f); }).grow().fillWidth().scrollbars(true);
}

void App::testHeader(kit::Frame& f) {
  const float small = look::uiText(11);
  f.key("testHeader")
      .row([&] {
        f.text(task::testCommandLabel(test.pattern, testFlags())).fontSize(small).textColor(th.textMuted).singleLine();
        f.key("race").checkBox(testRace, "-race").fontSize(small).noShrink();
        f.key("bench").checkBox(testBench, "-bench").fontSize(small).noShrink();
        f.box().grow();
        const int* n = test.tests;
        // Only finished tests count here; rows just seen or still running do not bring the counts
        // up.
        if (n[testPassed] + n[testFailed] + n[testSkipped] > 0)
          f.text(Sprintf("✓ %d   ✗ %d   ○ %d", n[testPassed], n[testFailed], n[testSkipped]))
              .fontSize(small)
              .textColor(th.textMuted)
              .noShrink();
        if (test.running) f.text(i18n::T("panel.testRunning")).fontSize(small).textColor(th.accent).noShrink();
        if (f.key("all").plainButton(i18n::T("panel.testAll")).fontSize(small).noShrink().clicked()) {
          // With -bench on, the run goes to the output panel as a plain command, and this tree is
          // left as it is.
          if (testBench)
            RunTests();
          else
            RunTestTree("");
        }
        if (f.key("pkg").plainButton(i18n::T("panel.testPkg")).fontSize(small).noShrink().clicked())
          runCurrentPackageTests();
      })
      .fillWidth()
      .noShrink()
      .padding(3, 10)
      .gap(8)
      .alignItems(kit::Align::Center)
      .border(kit::Insets(0, 0, 1, 0), th.border);
}

// Places rows by arithmetic instead of measuring them: all have the same pitch, and only the
// selected one has details below it. Spacers stand in for the rows not built, so the column keeps
// its full height and the scroll range stays right.
void App::testRows(kit::Frame& f) {
  const int64_t n = int64_t(test.nodes.size());
  test.sel = std::clamp<int64_t>(test.sel, 0, n - 1);
  // A click in testRow changes test.sel while the rows are being built; this copy keeps one
  // frame's positions consistent.
  const int64_t sel = test.sel;
  const float detail = test.detailH + 1;
  // With sel 2 and detailH 60, detail is 61 with its margin: row 2 starts at 46 and ends, details
  // included, at 130, where row 3 starts.
  auto top = [&](int64_t i) { return float(i) * kPitch + (i > sel ? detail : 0); };
  auto bottom = [&](int64_t i) { return top(i) + kPitch + (i == sel ? detail : 0); };
  // The inverse of top; a point within the details belongs to the selected row. In the example
  // above, y 80 gives row 2 and y 140 row 3. The result can lie outside the tree, so callers clamp
  // it.
  auto rowAt = [&](float y) -> int64_t {
    const float selEnd = float(sel + 1) * kPitch;
    if (y < selEnd) return int64_t(std::floor(y / kPitch));
    if (y < selEnd + detail) return sel;
    return sel + 1 + int64_t(std::floor((y - selEnd - detail) / kPitch));
  };
  const float view = test.scroll.viewport.h > 0 ? test.scroll.viewport.h : f.size().h;
  const float off = test.scroll.offset.y;
  const int64_t first = std::clamp<int64_t>(rowAt(off) - kSlack, 0, n);
  // The lower bound is first, so an offset far past the end gives an empty range and not a
  // reversed one.
  const int64_t end = std::clamp<int64_t>(rowAt(off + view) + kSlack + 1, first, n);
  // Ascending and without duplicates, as the spacers only go downwards: the selected row is added
  // before or after the range only when it lies outside it. It must be built even out of view,
  // since testDetail measures the height the positions rest on.
  std::vector<int64_t> built;
  if (sel < first) built.push_back(sel);
  for (int64_t i = first; i < end; i++) built.push_back(i);
  if (sel >= end) built.push_back(sel);
  // Fetched once for all rows, as modulePrefix may read go.mod from disk.
  const std::string mod = modulePrefix();
  f.column([&] {
    float y = 0;
    int gaps = 0;
    // Fills the space from y down to the next built row. Neighbouring rows leave no space and get
    // no box; with row 2 selected and row 10 built next, the box is 7 rows high, 161.
    auto spacer = [&](float to) {
      if (to - y >= 0.5f) f.key(Sprintf("gap%d", gaps++)).box().height(to - y).noShrink();
      y = to;
    };
    for (int64_t i : built) {
      spacer(top(i));
      testRow(f, i, mod);
      if (i == sel) testDetail(f, i);
      y = bottom(i);
    }
    spacer(bottom(n - 1));
  })
      .fillWidth();
}

void App::testRow(kit::Frame& f, int64_t i, std::string_view mod) {
  const testNode& r = test.nodes[size_t(i)];
  auto b = f.key(i).button([&] {
    f.row([&] {
       f.box().width(12.f * float(r.Depth)).noShrink();
       f.text(testMark(r.Status)).fontSize(look::uiText(11)).textColor(testColour(th, r.Status)).width(14).noShrink();
       std::string name = r.Name;
       if (name.empty()) {
         std::string_view pkg = r.Pkg;
         // The slash must follow the prefix: for module a/b, package a/b/p is shown as p, while
         // a/bc/p keeps its whole path.
         if (!mod.empty() && pkg.starts_with(mod) && pkg.size() > mod.size() && pkg[mod.size()] == '/')
           pkg.remove_prefix(mod.size() + 1);
         name = std::string(pkg) + "（整个包）";
       }
       f.text(name).fontSize(look::uiText(11)).textColor(th.text).singleLine();
       if (r.Elapsed > 0)
         f.text(Sprintf("%.2fs", r.Elapsed)).fontSize(look::uiText(10)).textColor(th.textMuted).noShrink();
     })
        .fillWidth()
        .fillHeight()
        .gap(6)
        .alignItems(kit::Align::Center);
  });
  b.fillWidth()
      .height(kRowH)
      .noShrink()
      .margin(0, 0, 1, 0)
      .padding(0, 6)
      .radius(3)
      .cursor(kit::CursorShape::PointingHand)
      .background(i == test.sel ? th.hoveredSurface : kit::Color{})
      .selected(i == test.sel);
  if (b.clicked()) {
    test.sel = i;
    refresh();
  }
}

void App::testDetail(kit::Frame& f, int64_t i) {
  const testNode& r = test.nodes[size_t(i)];
  const float pad = 12.f * float(r.Depth) + 28;
  auto d = f.key("detail").column([&] {
    f.row([&] {
       if (!r.Name.empty() && f.key("rerun").plainButton("重跑这个用例").fontSize(look::uiText(11)).clicked())
         runOneTest(r.Pkg, r.Name);
       if (r.Status == testFailed && !r.File.empty()) {
         const std::string label = "跳到 " + sys::BaseName(r.File) + ":" + std::to_string(r.Line);
         if (f.key("jump").plainButton(label).fontSize(look::uiText(11)).clicked())
           openAtLine(r.File.starts_with('/') ? r.File : sys::JoinPath(root, r.File), r.Line);
       }
     })
        .padding(2, pad)
        .gap(6);
    // The cut to six comes before blank lines are left out, so fewer than six may show.
    const size_t from = r.Output.size() > 6 ? r.Output.size() - 6 : 0;
    for (size_t k = from; k < r.Output.size(); k++) {
      const std::string& l = r.Output[k];
      if (l.find_first_not_of(" \t\r") == std::string::npos) continue;
      f.text(l).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine().padding(0, pad);
    }
  });
  d.fillWidth().noShrink().margin(0, 0, 1, 0);
  // The rows below are placed by this height; a change settles in the next frame.
  const float h = d.lastRect().h;
  // Differences under half a unit count as equal, so the page stops asking for frames once the
  // height has settled.
  if (h > 0 && std::abs(h - test.detailH) >= 0.5f) {
    test.detailH = h;
    f.services().redraw();
  }
}

}  // namespace kestrava::app
