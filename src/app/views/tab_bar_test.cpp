/*
 * Opens sets of files through the Tabs fixture and checks the strip from the outside, by button
 * names, rectangles and the window title, and from the inside, by the app's own fields. The
 * fixture leaves the last file active, which the click and scroll tests build on. Simulated clicks
 * are followed by a settle, so that their effects are in place before anything is read. The colour
 * test needs no window, since tabColors depends on its arguments alone.
 */
#include <gtest/gtest.h>

#include "app/views/tab_bar.h"
#include "app/views/tabs_fixture.h"

namespace kestrava::app {
namespace {

using testing::English;
using testing::Tabs;

// The names of the buttons in the tab strip, in tab order (the close buttons have none).
std::vector<std::string> tabTexts(const Tabs& t) {
  std::vector<std::string> out;
  const auto strip = t.w.frames.rect("tabStrip");
  if (!strip) return out;
  // The tree covers the whole window, so a button counts only if its centre lies inside the strip.
  // A tab scrolled out of view would be missing from the result.
  for (const auto& n : t.w.frames.window.accessibilityTree())
    if (n.role == kit::Role::Button && !n.name.empty() &&
        strip->contains({float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)}))
      out.push_back(n.name);
  return out;
}

TEST(TabBar, LabelsTellSameNamedFilesApart) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int modified;  // index of the file edited, -1 for none
    std::vector<std::string> labels;
  };
  // A label grows from the right until no other file of the same name shares it. For a/b/main.go,
  // b/main.go is also the end of d/b/main.go, so it needs three parts, while c/main.go is unique
  // with two. U+212A, the Kelvin sign, has the lower case k, so its file counts as having the same
  // name as K.go.
  const Case cases[] = {
      {"same name, other folder", {"a/src/main.go", "b/src/main.go"}, -1, {"a/src/main.go", "b/src/main.go"}},
      {"names that differ in case only", {"x/Main.go", "y/main.go"}, -1, {"x/Main.go", "y/main.go"}},
      {"beyond ASCII", {"x/Файл.go", "y/файл.go", "z/K.go", "w/\u212A.go"}, -1,
       {"x/Файл.go", "y/файл.go", "z/K.go", "w/\u212A.go"}},
      {"a lone file", {"a/src/main.go"}, -1, {"main.go"}},
      {"three, two levels deep",
       {"a/b/main.go", "a/c/main.go", "d/b/main.go"},
       -1,
       {"a/b/main.go", "c/main.go", "d/b/main.go"}},
      {"modified", {"x.go", "y.go"}, 1, {"x.go", "● y.go"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tabs t(c.files);
    if (c.modified >= 0) t.edit(size_t(c.modified));
    // The modified mark is part of the label's text, so it appears only once the strip is built
    // again.
    t.w.redraw();
    EXPECT_EQ(tabTexts(t), c.labels);
  }
}

TEST(TabBar, ClicksMakeATabActiveAndNameItInTheTitle) {
  Tabs t({"a.go", "b.go"});
  ASSERT_EQ(t.w->active, t.path("b.go"));
  t.w.frames.click(t.w.frames.center("label"));  // the first tab's label
  t.w.frames.settle();
  EXPECT_EQ(t.w->active, t.path("a.go"));
  EXPECT_EQ(t.w.h.window().record().titles.back(), "a.go — proj");
  // A right click opens the tab's menu on the tab it made active.
  t.w.frames.click(t.w.frames.center("label"), kit::SecondaryButton);
  t.w.frames.settle();
  EXPECT_TRUE(t.w->popOpen);
  ASSERT_FALSE(t.w->popEntries.empty());
  // The label is in Chinese because this test does not switch the catalogue with English.
  EXPECT_EQ(t.w->popEntries[0].label, "关闭");
}

TEST(TabBar, OverflowListsEveryTabAndClosesAll) {
  Tabs t({"a.go", "b.go", "c.go"});
  English en;
  t.edit(0);
  // Set directly, so that the edited tab and the active tab differ and both marks appear in one
  // list.
  t.w->active = t.path("b.go");
  const std::vector<menuEntry> list = t.w->tabOverflowEntries();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].label, "a.go");
  EXPECT_EQ(list[0].mark, "●");
  EXPECT_EQ(list[1].mark, "✓");
  EXPECT_EQ(list[2].mark, "");
  EXPECT_TRUE(list[3].divider);
  EXPECT_EQ(list[4].label, "Close All (3)");
  // The action changes active and the title at once, with no settle in between. The title carries
  // the modified mark of a.go, edited above.
  list[0].action();
  EXPECT_EQ(t.w->active, t.path("a.go"));
  EXPECT_EQ(t.w.h.window().record().titles.back(), "● a.go — proj");

  Tabs none;
  EXPECT_TRUE(none.w->tabOverflowEntries().empty());
}

TEST(TabBar, TheOverflowButtonShowsOnlyWhenTabsDoNotFit) {
  Tabs few({"a.go", "b.go"});
  EXPECT_EQ(few.w->tabScroll.max.x, 0);
  EXPECT_FALSE(few.w.frames.rect("tabsOverflow").has_value());

  std::vector<std::string> names;
  // Thirty long names are far wider than the window, which makes the strip scroll.
  for (int i = 0; i < 30; i++) names.push_back("file_number_" + std::to_string(i) + ".go");
  Tabs many(names);
  EXPECT_GT(many.w->tabScroll.max.x, 0);
  const auto button = many.w.frames.rect("tabsOverflow");
  ASSERT_TRUE(button.has_value());
  EXPECT_EQ(button->w, 22);
  // The 4 is the bar's own padding; the button sits at its far end.
  EXPECT_EQ(button->right(), many.w.frames.rect("tabBar")->right() - 4);
  // The active tab, the last, was scrolled to (the button came after that, taking its end).
  EXPECT_GT(many.w->tabScroll.offset.x, many.w->tabScroll.max.x - 30);
  many.w.frames.click(many.w.frames.center("tabsOverflow"));
  many.w.frames.settle();
  EXPECT_TRUE(many.w->popOpen);
  // Thirty tabs, the divider and Close All.
  EXPECT_EQ(many.w->popEntries.size(), 32u);
}

TEST(TabBar, TabColours) {
  const kit::Theme th = kit::DarkTheme();
  EXPECT_EQ(tabColors(th, true, false), std::make_pair(th.surface, th.textMuted.withAlpha(0.65)));
  // Hovering must not change the active tab.
  EXPECT_EQ(tabColors(th, true, true), tabColors(th, true, false));
  EXPECT_EQ(tabColors(th, false, true), std::make_pair(th.background.withAlpha(0.45), kit::Color{}));
  EXPECT_EQ(tabColors(th, false, false), std::make_pair(kit::Color{}, kit::Color{}));
}

}  // namespace
}  // namespace kestrava::app
