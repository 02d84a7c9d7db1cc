// Context menus: declared on opening, placed inside the window, keys, submenus beside
// their item, a choice run once, closed by a choice, Escape or a press outside; no stray
// separators.
#include "kit/menu.h"

#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

struct MenuFixture : ::testing::Test {
  std::vector<std::string> ran;  // actions, in order
  int declared = 0;
  std::string value;
  int areaKeys = 0;  // keyboard events the menu's owner saw
  Size window{800, 600};
  std::unique_ptr<Harness> h;

  void SetUp() override { open(window); }

  void open(Size size) {
    h = std::make_unique<Harness>(
        [this](Frame& f) {
          f.column([&] {
             f.key("field").textField(value);
             f.key("area")
                 .custom()
                 .fillWidth()
                 .grow()
                 .focusable()
                 .onInput([this](const InputEvent& e) {
                   if (e.isKeyboard()) areaKeys++;
                   return e.isKeyboard();
                 })
                 .contextMenu([this](MenuBuilder& m) {
                   declared++;
                   auto run = [this](std::string what) { return [this, what] { ran.push_back(what); }; };
                   m.item("Cut", "Ctrl+X", true, false, run("cut"));
                   m.item("Copy", "Ctrl+C", false, false, run("copy"));  // disabled
                   m.separator();
                   m.submenu("More", [&](MenuBuilder& s) {
                     s.item("Wrap", "", true, true, run("wrap"));
                     s.item("Sort", run("sort"));
                   });
                   m.item("Paste", run("paste"));
                 });
           })
              .fillWidth()
              .fillHeight();
        },
        size);
    h->frame();
  }

  void rightClick(Point p) { h->press(p, SecondaryButton).release(p, SecondaryButton).frame(); }
  void key(Key k) { h->key(k).frame(); }
  bool isOpen() const { return h->rect("kit menu backdrop").has_value(); }
  Rect panel(int level) const { return h->rect("kit menu " + std::to_string(level)).value_or(Rect{}); }
  Point row(int level, int i) const {
    return h->center("kit menu " + std::to_string(level) + " row " + std::to_string(i));
  }
};

TEST_F(MenuFixture, OpensAtThePointerDeclaredAnewEachTime) {
  rightClick({100, 200});
  ASSERT_TRUE(isOpen());
  EXPECT_EQ(declared, 1);
  EXPECT_EQ(h->window.contextMenuRequest(), h->window.idOfKey("area"));
  key(Key::Escape);
  EXPECT_FALSE(isOpen());
  EXPECT_TRUE(ran.empty());
  rightClick({100, 200});
  EXPECT_EQ(declared, 2);  // not kept from the last opening
}

TEST_F(MenuFixture, KeysMoveSkipDisabledRowsAndChooseOnce) {
  rightClick({100, 200});
  ASSERT_TRUE(h->focused("area"));
  key(Key::Down);  // Cut
  key(Key::Down);  // Copy is disabled and the separator is skipped: More
  key(Key::Down);  // Paste
  h->type("x");    // the menu takes the keyboard
  h->frame();
  EXPECT_EQ(areaKeys, 0);
  h->key(Key::Enter).frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"paste"}));
  EXPECT_FALSE(isOpen());
  EXPECT_TRUE(h->focused("area"));  // the focus stayed where it was
  h->key(Key::Enter).frame();
  EXPECT_EQ(ran.size(), 1u);  // reported once; later keys go to the element again
  EXPECT_EQ(areaKeys, 1);
}

TEST_F(MenuFixture, SubmenusOpenBesideTheirItem) {
  rightClick({100, 200});
  key(Key::Up);     // wraps to Paste
  key(Key::Up);     // More
  key(Key::Right);  // opens it with its first row lit
  ASSERT_TRUE(h->rect("kit menu backdrop"));
  key(Key::Escape);  // closes only the submenu
  EXPECT_TRUE(isOpen());
  key(Key::Right);
  key(Key::Down);   // Sort
  key(Key::Left);   // closes the submenu again
  key(Key::Enter);  // on More: opens it
  key(Key::Enter);  // Wrap
  EXPECT_EQ(ran, (std::vector<std::string>{"wrap"}));
}

TEST_F(MenuFixture, ClicksChooseEnabledRowsAndPressesOutsideClose) {
  rightClick({100, 200});
  h->click(row(0, 1));  // Copy is disabled: nothing, and the menu stays
  EXPECT_TRUE(isOpen());
  h->click(row(0, 0));
  EXPECT_EQ(ran, (std::vector<std::string>{"cut"}));
  EXPECT_FALSE(isOpen());
  h->frame();
  EXPECT_EQ(ran.size(), 1u);

  rightClick({100, 200});
  h->move(row(0, 3)).frame();  // hovering More opens it
  ASSERT_GT(panel(1).w, 0);
  h->click(row(1, 1));
  EXPECT_EQ(ran, (std::vector<std::string>{"cut", "sort"}));

  rightClick({100, 200});
  h->click(h->center("field"));  // outside: closes, runs nothing and is not a click on the field
  EXPECT_FALSE(isOpen());
  EXPECT_FALSE(h->focused("field"));
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(MenuFixture, PanelsStayInsideTheWindow) {
  rightClick({100, 200});
  EXPECT_EQ(panel(0).x, 100);
  EXPECT_EQ(panel(0).y, 200);  // below the pointer
  key(Key::Up), key(Key::Up), key(Key::Right);
  Rect more = h->rect("kit menu 0 row 3").value();
  EXPECT_EQ(panel(1).x, more.right());  // beside its item, on the right
  EXPECT_EQ(panel(1).y, more.y);
  key(Key::Escape), key(Key::Escape);

  rightClick({790, 595});  // the bottom-right corner
  EXPECT_LE(panel(0).right(), 800);
  EXPECT_EQ(panel(0).bottom(), 595);  // above the pointer
  key(Key::Up), key(Key::Up), key(Key::Right);
  more = h->rect("kit menu 0 row 3").value();
  EXPECT_EQ(panel(1).right(), more.x);  // no room on the right: on the left
  EXPECT_LE(panel(1).bottom(), 600);
  EXPECT_GE(panel(1).y, 0);
}

// Opened in the middle of a tall window, a menu too tall for either side of the pointer but
// not for the window moves up into it whole; only one taller than the window scrolls.
TEST(ContextMenu, AMenuThatFitsTheWindowIsShownWhole) {
  struct Case {
    int items;
    bool fits;
  };
  for (const Case c : {Case{8, true}, Case{30, true}, Case{200, false}}) {
    Harness h(
        [&](Frame& f) {
          f.key("area").custom().fillWidth().fillHeight().contextMenu([&](MenuBuilder& m) {
            for (int i = 0; i < c.items; i++) m.item("Item " + std::to_string(i), [] {});
          });
        },
        Size{1320, 860});
    h.frame();
    h.press({600, 430}, SecondaryButton).release({600, 430}, SecondaryButton).frame();
    const Rect panel = h.rect("kit menu 0").value();
    const Rect last = h.rect("kit menu 0 row " + std::to_string(c.items - 1)).value();
    EXPECT_GE(panel.y, 0) << c.items;
    EXPECT_LE(panel.bottom(), 860) << c.items;
    EXPECT_EQ(last.bottom() <= panel.bottom(), c.fits) << c.items << " items: the last row unseen without the wheel";
    if (!c.fits) EXPECT_EQ(panel.h, 860) << c.items;
  }
}

TEST(ContextMenu, SeparatorsNeverStartEndOrFollowEachOther) {
  Harness h([&](Frame& f) {
    f.key("area").custom().fillWidth().fillHeight().contextMenu([](MenuBuilder& m) {
      m.separator();
      m.item("Open", [] {});
      m.separator();
      m.separator();  // an item left out between them
      m.item("Delete", [] {});
      m.submenu("More", [](MenuBuilder& s) { s.separator(); });  // nothing but a separator
      m.separator();
    });
  });
  h.frame();
  const Point p = h.center("area");
  h.press(p, SecondaryButton).release(p, SecondaryButton).frame();
  std::vector<std::string> rows;
  for (int i = 0; h.rect("kit menu 0 row " + std::to_string(i)); i++) {
    const Rect r = *h.rect("kit menu 0 row " + std::to_string(i));
    rows.push_back(r.h <= 1 ? "-" : "item");
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"item", "-", "item", "item"}));
  // The submenu emptied by the rule cannot be opened.
  h.click(h.center("kit menu 0 row 3"));
  EXPECT_FALSE(h.rect("kit menu 1"));
}

}  // namespace
}  // namespace kestrava::kit
