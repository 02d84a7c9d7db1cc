/*
 * Drives the app's pop-up menu through test frames and checks where it opens, how it scrolls and
 * what its rows, dividers and backdrop do. Most tests use a small bench that draws an anchor
 * button and the pop-up: a list is opened, frames run, and then the app's pop-up state is compared
 * with the rectangles and accessible names of the last frame. Two tests need no frames and check
 * how application menus and their shortcuts become entries. The last one uses a whole workbench,
 * because it follows the keyboard between the pop-up and the editor.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "kit/testing/harness.h"
#include "kit/testing/menu_items.h"

namespace kestrava::app {
namespace {

using kit::testing::Item;
using testing::HeadlessApp;
using Role = kit::AppMenuItem::Role;

menuEntry entry(std::string label, std::function<void()> action = {}, std::string mark = {}) {
  menuEntry e;
  e.label = std::move(label);
  e.action = std::move(action);
  e.mark = std::move(mark);
  return e;
}

menuEntry divider() {
  menuEntry e;
  e.divider = true;
  return e;
}

std::vector<menuEntry> threeAndADivider() { return {entry("打开"), entry("保存"), divider(), entry("关闭")}; }

// The pop-up alone over an anchor button, in a window of the given size.
struct PopBench {
  // Declared before frames, whose build function uses it; members are destroyed in reverse order,
  // so the app also outlives the harness.
  HeadlessApp h;
  kit::testing::Harness frames;
  // An engaged optional is a request, even when its list is empty; nullopt means there is nothing
  // to open.
  std::optional<std::vector<menuEntry>> onPress;  // opened by a press on the anchor
  std::optional<std::vector<menuEntry>> next;     // opened with openPop by the next pass

  explicit PopBench(kit::Size size = {800, 600})
      : frames(
            [this](kit::Frame& f) {
              f.setTheme(h->th);
              auto anchor = f.key("anchor").button([] {}).size(60, 20).absolute({.left = 100, .top = 40});
              // The exchange clears the request while taking it, so later passes do not open the
              // pop-up again.
              if (next) h->openPop(anchor, *std::exchange(next, std::nullopt));
              if (onPress && anchor.pressed()) h->openPop(anchor, *std::exchange(onPress, std::nullopt));
              // Comes after the openings above, so that a pop-up opened in this pass is also built
              // in it.
              h->popMenu(f);
            },
            size) {
    // The first pass runs here and not in the initializer list, because the build function reads
    // onPress and next, which are constructed after frames.
    frames.frame();
  }
  App* operator->() { return &h.app(); }
  // The rectangle is the anchor's, not the panel's. Opening happens outside a pass, hence the
  // redraw before settling.
  void open(std::vector<menuEntry> entries, kit::Rect at) {
    h->openPopAt(std::move(entries), at.x, at.y, at.w, at.h);
    frames.window.services().redraw();
    frames.settle();
  }
  kit::Rect panel() const { return frames.rect("panel").value_or(kit::Rect{}); }
};

TEST(PopMenu, Placement) {
  struct Case {
    const char* name;
    kit::Size window;
    kit::Rect anchor;
    kit::Point want;
  };
  // Three entries and a divider: an estimated height of 8 + 3 x 24 + 11 = 91.
  const Case cases[] = {
      {"2 below the anchor", {800, 600}, {100, 50, 40, 20}, {100, 72}},
      {"just fits below", {800, 600}, {100, 491, 40, 10}, {100, 503}},
      {"flips above", {800, 600}, {100, 492, 40, 10}, {100, 492 - 91 - 2}},
      {"flips but stays 6 from the top", {800, 110}, {100, 20, 40, 10}, {100, 6}},
      {"right edge", {800, 600}, {760, 50, 40, 20}, {800 - 196, 72}},
      {"never left of 6", {150, 600}, {100, 50, 40, 20}, {6, 72}},
  };
  // The panel wants to start 2 below the anchor and end at least 6 above the window's bottom. With
  // the anchor at 491 it spans 503 to 594, exactly 600 - 6; at 492 it would end at 595, so it goes
  // above, to 399. In the window of 110 neither side has room: above would be 20 - 91 - 2 = -73,
  // which is raised to 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopBench p(c.window);
    p.open(threeAndADivider(), c.anchor);
    EXPECT_EQ(p.panel().x, c.want.x);
    EXPECT_EQ(p.panel().y, c.want.y);
    // 190 is the least width, kept even in the window of 150; the 196 in the table is this width
    // and the margin of 6.
    EXPECT_EQ(p.panel().w, 190);
    EXPECT_FALSE(p.frames.rect("rows").has_value());  // no scroll container: they fit
  }
}

// A row too wide for 190 widens the panel to what it needs (label, gap, shortcut and the
// paddings), placed with that width; never wider than the window's margins leave.
TEST(PopMenu, ALongRowWidensThePanelWhichIsPlacedWithItsWidth) {
  struct Case {
    const char* name;
    kit::Size window;
    kit::Rect anchor;
    float x, w;
  };
  // "整理模块依赖（go mod tidy）": 8 wide characters and 11 narrow ones, 216 pixels; the
  // shortcut "Ctrl+Shift+T" 96; with the gap of 14 and the paddings of 16, 10 and 2: 354.
  const Case cases[] = {
      {"at the anchor", {800, 600}, {100, 50, 40, 20}, 100, 354},
      {"moved left from the right edge", {800, 600}, {700, 50, 40, 20}, 800 - 6 - 354, 354},
      {"a window too narrow", {300, 600}, {100, 50, 40, 20}, 6, 300 - 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopBench p(c.window);
    // Only one row is long, and the whole panel follows it. The bench's text is 8 wide per narrow
    // character and 16 per wide one: 8 x 16 + 11 x 8 = 216 for the label, 12 x 8 = 96 for the
    // shortcut.
    std::vector<menuEntry> rows = threeAndADivider();
    rows[1].label = "整理模块依赖（go mod tidy）";
    rows[1].shortcut = "Ctrl+Shift+T";
    p.open(std::move(rows), c.anchor);
    EXPECT_EQ(p.panel().x, c.x);
    EXPECT_EQ(p.panel().w, c.w);
  }
}

TEST(PopMenu, ALongListScrollsToItsFirstMarkedRow) {
  PopBench p({800, 600});
  // Forty rows of 24 need 960, more than the window has, so the list gets a scroll container. Row
  // 30 starts 720 down, beyond the 578 that are visible, and is seen only if the list scrolled to
  // it. Row 35 has a mark as well, to show that the first one decides.
  std::vector<menuEntry> rows;
  for (int i = 0; i < 40; i++)
    rows.push_back(entry("文件 " + std::to_string(i), {}, i == 30 ? "✓" : i == 35 ? "●" : ""));
  p.open(std::move(rows), {100, 50, 40, 20});
  const auto scroll = p.frames.rect("rows");
  ASSERT_TRUE(scroll.has_value());
  EXPECT_EQ(scroll->h, 600 - 22);
  EXPECT_EQ(scroll->w, 180);
  // Row 30 is in view; row 0 scrolled out above.
  const auto marked = p.frames.window.accessibilityTree();
  kit::Rect r30, r0;
  for (const auto& n : marked) {
    // A marked row's accessible name begins with its mark, while an unmarked row is known by its
    // label alone.
    if (n.name.starts_with("✓"))
      r30 = {float(n.bounds.x), float(n.bounds.y), float(n.bounds.w), float(n.bounds.h)};
    if (n.name == "文件 0") r0 = {float(n.bounds.x), float(n.bounds.y), float(n.bounds.w), float(n.bounds.h)};
  }
  EXPECT_GE(r30.y, scroll->y);
  EXPECT_LE(r30.bottom(), scroll->bottom());
  EXPECT_LT(r0.y, scroll->y);
  // Only once: the list may be scrolled away afterwards.
  EXPECT_FALSE(p->popScrollActive);
}

TEST(PopMenu, TheMarkColumnIsTwelveWideWhenAnyRowHasAMark) {
  // Filled by two runs, first without a mark and then with one, so the difference is what the mark
  // column adds.
  float labelX[2];
  for (int marked = 0; marked < 2; marked++) {
    PopBench p;
    p.open({entry("甲", {}, marked ? "✓" : ""), entry("乙")}, {100, 50, 40, 20});
    const auto label = p.frames.rect("label");  // the first row's label
    ASSERT_TRUE(label.has_value());
    labelX[marked] = label->x - p.panel().x;
  }
  // 12 for the column itself and 14 for the gap that follows it.
  EXPECT_EQ(labelX[1] - labelX[0], 12 + 14);
}

TEST(PopMenu, TheOpeningPressDoesNotCloseIt) {
  PopBench p;
  p.onPress = threeAndADivider();
  // The anchor's centre is (130, 50) and the panel starts at y = 40 + 20 + 2 = 62, so the press
  // lies outside the panel, where a click would otherwise close the pop-up.
  p.frames.press(p.frames.center("anchor")).frame();
  EXPECT_TRUE(p->popOpen);
  EXPECT_FALSE(p->popJustOpened);  // cleared by the pass that built it
  p.frames.release(p.frames.center("anchor")).frame();
  p.frames.settle();
  EXPECT_TRUE(p->popOpen);
  // openPop remembers the anchor's own rectangle, without the distance of 2.
  EXPECT_EQ(p->popRect, *p.frames.rect("anchor"));
}

TEST(PopMenu, RowsBackdropAndDisabledRows) {
  PopBench p;
  // The rows add 1 and 100, so the total tells which of them ran.
  int ran = 0;
  auto entries = [&] {
    std::vector<menuEntry> v = {entry("打开", [&] { ran++; }), entry("禁用", [&] { ran += 100; })};
    v[1].disabled = true;
    return v;
  };
  p.open(entries(), {100, 50, 40, 20});
  // Still valid for the click after reopening, since the same entries and anchor give the same
  // place.
  const kit::Rect panel = p.panel();
  // The disabled second row: nothing runs, the pop-up stays.
  p.frames.click({panel.x + 40, panel.bottom() - 12});
  p.frames.settle();
  EXPECT_TRUE(p->popOpen);
  EXPECT_EQ(ran, 0);
  // Outside the panel: closed, nothing runs.
  p.frames.click({700, 500});
  p.frames.settle();
  EXPECT_FALSE(p->popOpen);
  EXPECT_TRUE(p->popEntries.empty());
  EXPECT_EQ(ran, 0);
  // The first row: closed, then its action.
  p.open(entries(), {100, 50, 40, 20});
  p.frames.click({panel.x + 40, panel.y + 16});
  p.frames.settle();
  EXPECT_FALSE(p->popOpen);
  EXPECT_EQ(ran, 1);
}

TEST(PopMenu, DividersNeverStartEndOrFollowEachOther) {
  PopBench p;
  // Six entries shrink to three: the dividers at both ends go, and the two in the middle become
  // one.
  p.open({divider(), entry("新建"), divider(), divider(), entry("删除"), divider()}, {100, 50, 40, 20});
  ASSERT_EQ(p->popEntries.size(), 3u);
  EXPECT_EQ(p->popEntries[0].label, "新建");
  EXPECT_TRUE(p->popEntries[1].divider);
  EXPECT_EQ(p->popEntries[2].label, "删除");
  p.open({divider(), divider()}, {100, 50, 40, 20});  // nothing but dividers: nothing opens
  // Still the three entries of the pop-up opened before; a list that trims down to nothing leaves
  // that one as it was.
  EXPECT_EQ(p->popEntries.size(), 3u);
}

TEST(PopMenu, AnActionThatOpensAnotherPopUpLeavesItOpen) {
  PopBench p;
  // The pop-up has to close before the action runs. In the other order the close would also take
  // away the one the action has just opened.
  p.open({entry("更多", [&] { p->openPopAt({entry("子项")}, 300, 300, 10, 10); })}, {100, 50, 40, 20});
  p.frames.click(kit::Point{p.panel().x + 40, p.panel().y + 16});
  p.frames.settle();
  ASSERT_TRUE(p->popOpen);
  ASSERT_EQ(p->popEntries.size(), 1u);
  EXPECT_EQ(p->popEntries[0].label, "子项");
  EXPECT_EQ(p.panel().x, 300);
}

TEST(PopMenu, AnEmptyListOrNoWindowOpensNothing) {
  PopBench p;
  p.open({}, {100, 50, 40, 20});
  EXPECT_FALSE(p->popOpen);
  EXPECT_FALSE(p.frames.rect("panel").has_value());
  p.open(threeAndADivider(), {100, 50, 40, 20});
  // An empty list does not replace an open pop-up: the four entries, divider included, and the
  // first anchor's x of 100 remain.
  p.open({}, {300, 300, 10, 10});
  EXPECT_TRUE(p->popOpen);
  EXPECT_EQ(p->popEntries.size(), 4u);
  EXPECT_EQ(p->popRect.x, 100);
  // An empty list inside the optional, not nullopt, so that the next pass really calls openPop
  // with nothing.
  p.next = std::vector<menuEntry>{};
  p.frames.window.services().redraw();
  p.frames.frame();
  EXPECT_TRUE(p->popOpen);
  EXPECT_EQ(p->popEntries.size(), 4u);  // openPop with nothing leaves it alone
  // Closed first; otherwise popOpen would still be true from the earlier pop-up and the check
  // without a window would prove nothing.
  p->closePop();
  auto w = std::exchange(p->win, nullptr);
  p->openPopAt(threeAndADivider(), 1, 1, 1, 1);
  EXPECT_FALSE(p->popOpen);
  // Given back before the bench is torn down.
  p->win = w;
}

TEST(EntriesFromMenu, ItemsSeparatorsAndRoles) {
  HeadlessApp h;
  int opened = 0;
  auto fullScreen = Item("切换全屏", "", {}, Role::ToggleFullScreen);
  std::vector<kit::AppMenuItem> file = {
      Item("打开文件夹…", "CmdOrCtrl+O", [&] { opened++; }),
      Item("保存", "CmdOrCtrl+S", [] {}),
      {.label = "", .kind = kit::AppMenuItem::Kind::Separator},
      Item("退出", "", {}, Role::Quit),
      Item("", "", {}, Role::ToggleFullScreen),  // no label of its own: left out
      fullScreen,
      kit::testing::Menu("子菜单", {Item("深处", "")}),
  };
  // The second argument runs an entry that has a role instead of an action of its own; here it
  // goes to the app, whose window records the calls.
  auto entries = entriesFromMenu(file, [&](Role r) { h->runMenuRole(r); });
  struct Want {
    const char* label;
    const char* shortcut;
    bool divider;
  };
  // Seven items give six entries, as the one without a label is dropped. Ctrl+Q and F11 come from
  // the roles, since those items carry no shortcut text.
  const Want want[] = {{"打开文件夹…", "Ctrl+O", false}, {"保存", "Ctrl+S", false},  {"", "", true},
                       {"退出", "Ctrl+Q", false},        {"切换全屏", "F11", false}, {"子菜单", "", false}};
  // Asserted, because the loop below and the fixed indexes after it rely on six entries.
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_EQ(entries[i].label, want[i].label) << i;
    EXPECT_EQ(entries[i].shortcut, want[i].shortcut) << i;
    EXPECT_EQ(entries[i].divider, want[i].divider) << i;
    EXPECT_FALSE(entries[i].disabled);
    EXPECT_TRUE(entries[i].mark.empty());
  }
  entries[0].action();
  EXPECT_EQ(opened, 1);
  // Entries 3 and 4 are the two roles, so the window must have recorded them in this order.
  entries[3].action();
  entries[4].action();
  EXPECT_EQ(h.window().record().frame, (std::vector<std::string>{"quit", "toggleFullScreen"}));
  EXPECT_FALSE(entries[5].action);  // submenus are not descended into
}

TEST(ShortcutText, Prefixes) {
  // Only a known prefix with its plus sign is translated, and the case must match: "Cmd+K" becomes
  // "Super+K", but "Cmd" alone and "cmdorctrl+S" come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+F", "Ctrl+Shift+F"},
      {"CommandOrControl+W", "Ctrl+W"},
      {"Cmd+K", "Super+K"},
      {"Command+K", "Super+K"},
      {"Ctrl+F9", "Ctrl+F9"},
      {"Shift+F10", "Shift+F10"},
      {"Alt+1", "Alt+1"},
      {"F5", "F5"},
      {"", ""},
      {"cmdorctrl+S", "cmdorctrl+S"},
      {"Cmd", "Cmd"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(shortcutText(in), want) << in;
}

// The centre of the button the last frame exposed under that name.
std::optional<kit::Point> buttonAt(const testing::Workbench& w, std::string_view name) {
  // The first match wins. Callers that dereference the result at once need the button to be in the
  // last frame.
  for (const auto& n : w.frames.window.accessibilityTree())
    if (n.role == kit::Role::Button && n.name == name)
      return kit::Point{float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)};
  return std::nullopt;
}

// While a pop-up is open the editor under it gets no key, and Escape closes it; however it
// closes, the keyboard is the editor's again (the right click on a tree row or a tab gave it
// to the row).
TEST(PopMenu, KeysReachNothingUnderItAndTheEditorHasThemAfterwards) {
  using testing::Workbench;
  struct Case {
    const char* name;
    std::function<void(Workbench&)> open;
  };
  const Case opens[] = {
      {"a title-bar menu",
       [](Workbench& w) {
         // The menu's buttons are looked up by name only after this click and a redraw, and again
         // for the release, because the press has run a frame in between.
         w.frames.click(w.frames.center("hamburger"));
         w.redraw();
         w.frames.press(*buttonAt(w, w->menuItems()[0].label)).frame();
         w.frames.release(*buttonAt(w, w->menuItems()[0].label)).frame();
       }},
      {"a tree row's menu", [](Workbench& w) { w.frames.click(*buttonAt(w, "a.go"), kit::SecondaryButton); }},
      {"a tab's menu", [](Workbench& w) { w.frames.click(w.frames.center("label"), kit::SecondaryButton); }},
      {"the tree's new-entry menu", [](Workbench& w) { w.frames.click(w.frames.center("plus")); }},
      {"an output line's menu",
       [](Workbench& w) {
         // The line has to exist and its panel page has to be showing before a frame can expose it
         // as a list item to click.
         w->appendOut("一行");
         w->panel = true;
         w->panelTab = 0;
         w.redraw();
         for (const auto& n : w.frames.window.accessibilityTree())
           if (n.role == kit::Role::ListItem && n.name == "一行")
             w.frames.click({float(n.bounds.x + 10), float(n.bounds.y + n.bounds.h / 2)},
                            kit::SecondaryButton);
       }},
  };
  const char* closes[] = {"Escape", "a click outside"};
  for (const Case& c : opens) {
    for (const char* close : closes) {
      SCOPED_TRACE(std::string(c.name) + ", closed by " + close);
      // A new workbench for each of the ten combinations, so neither focus nor text carries over.
      Workbench w;
      const std::string root = w.openWorkspace();
      testing::writeFile(root + "/a.go", "package a\n");
      auto d = w->loadDoc(root + "/a.go").value();
      w.redraw();
      w.frames.settle();
      // The starting point: without focus in the editor beforehand, the keys below would prove
      // nothing.
      ASSERT_TRUE(d->st.ed().focused);
      c.open(w);
      w.frames.settle();
      ASSERT_TRUE(w->popOpen);
      // Each key would leave a trace in the editor: q and Enter change its text, Down moves the
      // caret. Enter does not pick a row either, as the pop-up is still open afterwards.
      w.frames.type("q").key(kit::Key::Down).key(kit::Key::Enter).frame();
      w.frames.settle();
      EXPECT_TRUE(w->popOpen);
      EXPECT_EQ(d->buf->String(), "package a\n");
      EXPECT_EQ(d->st.CursorPos(), (editor::Pos{0, 0}));
      // Compared as string_view, since == on two char pointers would compare addresses.
      if (std::string_view(close) == "Escape")
        w.frames.key(kit::Key::Escape).frame();
      else
        w.frames.click({600, 400});
      w.frames.settle();
      EXPECT_FALSE(w->popOpen);
      w.redraw();
      w.redraw();  // the editor sees its focus when next built
      w.frames.type("x").frame();
      // The x lands in front because the caret is still at 0, 0, which also shows that the earlier
      // keys were not merely delayed.
      EXPECT_EQ(d->buf->String(), "xpackage a\n");
    }
  }
}

}  // namespace
}  // namespace kestrava::app
