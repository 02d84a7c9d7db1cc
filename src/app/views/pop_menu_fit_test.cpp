// Every menu of the workbench's pop-up, shaped with the program's real fonts: in both
// languages and at UI scales 1 and 1.5 no label or shortcut is cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

using K = kit::testing::PaintOp::Kind;

// The texts a row paints, in order: its mark, its label, its shortcut.
std::vector<std::pair<std::string, float>> rowTexts(const std::vector<menuEntry>& entries) {
  // The sizes 11, 12 and 10 are unscaled; the test passes them through look::uiText. The order
  // matters too, since the result is matched by index with the lines painted.
  std::vector<std::pair<std::string, float>> out;
  for (const menuEntry& e : entries) {
    if (e.divider) continue;
    if (!e.mark.empty()) out.push_back({e.mark, 11});
    out.push_back({e.label, 12});
    if (!e.shortcut.empty()) out.push_back({e.shortcut, 10});
  }
  return out;
}

// Compares the width each text was painted with against the width the same shaper gives that text
// alone, so a shortened one shows up as a smaller number.
TEST(PopMenuFit, EveryMenuShowsItsLabelsAndShortcutsWhole) {
  kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  for (const char* lang : {"zh-CN", "en"}) {
    // Scale 1 is size 13, so 19.5 gives 19.5 / 13 = 1.5.
    for (float uiFontSize : {13.f, 19.5f}) {
      SCOPED_TRACE(std::string(lang) + " at UI font size " + std::to_string(uiFontSize));
      ASSERT_TRUE(i18n::SetLang(lang));
      // Language and scale come first: the labels collected and the widths shaped below depend on
      // them.
      look::setUIFontScale(uiFontSize);
      testing::HeadlessApp h;
      App& a = h.app();
      const std::string root = h.home() + "/proj";
      std::filesystem::create_directories(root);
      std::ofstream(root + "/a.go") << "package p\n";
      a.setRoot(root);
      ASSERT_TRUE(a.loadDoc(root + "/a.go"));
      std::vector<std::pair<std::string, std::vector<menuEntry>>> menus;
      // No role runner is passed: only the texts matter here, and no entry is run.
      for (const kit::AppMenuItem& top : a.Menu()) menus.push_back({top.label, entriesFromMenu(top.submenu)});
      menus.push_back({"tree file", a.treeEntries(root + "/a.go", false)});
      menus.push_back({"tree folder", a.treeEntries(root, true)});
      menus.push_back({"tree new", a.addEntries()});
      menus.push_back({"tab", a.tabEntries(root + "/a.go")});
      menus.push_back({"tab overflow", a.tabOverflowEntries()});
      menus.push_back({"output", a.outputMenuEntries()});
      menus.push_back({"problems", a.problemMenuEntries({})});
      kit::testing::Harness frames(
          [&](kit::Frame& f) {
            f.setTheme(a.th);
            a.popMenu(f);
          },
          *shaper, {1320, 860});
      for (const auto& [name, entries] : menus) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(entries.empty());
        a.openPopAt(entries, 10, 40, 0, 0);
        // The menu was opened outside a pass, so a redraw has to be asked for before its panel can
        // be measured.
        frames.window.services().redraw();
        frames.settle();
        const kit::Rect panel = frames.rect("panel").value_or(kit::Rect{});
        EXPECT_LE(panel.right(), 1320);
        std::vector<float> painted;
        // Collects widths in painting order, which is what lets them be paired with rowTexts
        // below.
        for (const auto& op : frames.painter.of(K::DrawLine))
          if (panel.contains({op.rect.x, op.rect.y - 1})) painted.push_back(op.rect.w);
        const auto texts = rowTexts(a.popEntries);
        // Asserted rather than expected, because the loop indexes both lists with the same i.
        ASSERT_EQ(painted.size(), texts.size());
        for (size_t i = 0; i < texts.size(); i++) {
          kit::TextStyle style;
          style.family = a.th.fontFamily;
          style.size = look::uiText(texts[i].second);
          const float whole = shaper->shape(texts[i].first, style)->width();
          EXPECT_NEAR(painted[i], whole, 0.5) << "cut short: " << texts[i].first;
        }
        a.closePop();
      }
    }
  }
  // Both settings are made through free functions, not on the app, so they are put back for tests
  // that run later in the same process.
  look::setUIFontScale(13);
  i18n::SetLang("zh-CN");
}

}  // namespace
}  // namespace kestrava::app
