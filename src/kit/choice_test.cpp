// The segmented row and the drop-down: pointer, keyboard, values outside the choices, and
// what the accessibility tree shows of them.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

const AccessibleNode* byName(const std::vector<AccessibleNode>& t, std::string_view name) {
  for (const AccessibleNode& n : t)
    if (n.name == name) return &n;
  return nullptr;
}

TEST(Segmented, PointerAndKeysChooseAndReportOnce) {
  const std::vector<std::string> labels{"2", "4", "8"};
  int index = 7;  // outside: nothing highlighted, kept until a choice
  int changes = 0;
  Harness h([&](Frame& f) {
    if (f.key("seg").segmented(index, labels).accessibleName("Tab width").changed()) changes++;
  });
  h.frame();
  EXPECT_EQ(index, 7);
  auto tree = h.window.accessibilityTree();
  const AccessibleNode* group = byName(tree, "Tab width");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->role, Role::List);
  for (const char* l : {"2", "4", "8"}) {
    const AccessibleNode* seg = byName(tree, l);
    ASSERT_TRUE(seg) << l;
    EXPECT_EQ(seg->role, Role::ListItem);
    EXPECT_EQ(seg->parent, group->id);
    EXPECT_FALSE(seg->states & access::Selected) << l;
  }

  const AccessibleRect last = byName(tree, "8")->bounds;
  h.click({float(last.x + last.w / 2), float(last.y + last.h / 2)});
  EXPECT_EQ(index, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(byName(h.window.accessibilityTree(), "8")->states & access::Selected);

  // The click focused the segment: Left and Right move the choice, clamped at the ends.
  struct Step {
    Key key;
    int want;
  };
  for (Step s : {Step{Key::Left, 1}, Step{Key::Left, 0}, Step{Key::Left, 0}, Step{Key::Right, 1}}) {
    h.key(s.key).frame();
    EXPECT_EQ(index, s.want);
  }
  EXPECT_EQ(changes, 4);  // the clamped press changed nothing
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(changes, 4);
}

TEST(DropDown, ChoosesByPointerAndKeyboardAndKeepsAnOutsideValue) {
  const std::vector<std::string> sizes{"10", "12", "14"};
  int index = -1;  // 19 is not among them
  std::string shown = "19";
  int changes = 0;
  Harness h([&](Frame& f) {
    f.row([&] {
      if (f.key("dd").dropDown(index, sizes, shown).accessibleName("Font size").changed()) {
        changes++;
        shown = sizes[size_t(index)];
      }
      f.key("other").plainButton("Other");
    }).gap(200);
  });
  h.frame();
  auto tree = h.window.accessibilityTree();
  const AccessibleNode* dd = byName(tree, "Font size");
  ASSERT_TRUE(dd);
  EXPECT_EQ(dd->role, Role::Button);
  EXPECT_EQ(dd->value, "19");
  EXPECT_FALSE(byName(tree, "12"));  // closed

  // A click opens the list below; a click on an entry chooses it and closes.
  h.click(h.center("dd"));
  tree = h.window.accessibilityTree();
  ASSERT_TRUE(byName(tree, "12"));
  EXPECT_EQ(byName(tree, "12")->role, Role::ListItem);
  const Rect button = *h.rect("dd");
  const AccessibleNode* twelve = byName(tree, "12");
  EXPECT_GE(twelve->bounds.y, button.y + button.h - 1);
  h.click({float(twelve->bounds.x + twelve->bounds.w / 2), float(twelve->bounds.y + twelve->bounds.h / 2)});
  EXPECT_EQ(index, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(byName(h.window.accessibilityTree(), "10"));
  EXPECT_EQ(byName(h.window.accessibilityTree(), "Font size")->value, "12");
  EXPECT_TRUE(h.focused("dd"));  // the list never took the focus

  // Keyboard: Down opens at the current entry, Down moves, Enter chooses.
  h.key(Key::Down).frame();
  EXPECT_TRUE(byName(h.window.accessibilityTree(), "14"));
  EXPECT_TRUE(byName(h.window.accessibilityTree(), "12")->states & access::Selected);
  h.key(Key::Down).frame();
  h.key(Key::Down).frame();  // clamped at the last
  h.key(Key::Enter).frame();
  EXPECT_EQ(index, 2);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(byName(h.window.accessibilityTree(), "10"));

  // Escape and a press elsewhere close without a choice; Enter on the closed button opens.
  h.key(Key::Enter).frame();
  EXPECT_TRUE(byName(h.window.accessibilityTree(), "10"));
  h.key(Key::Up).frame();
  h.key(Key::Escape).frame();
  EXPECT_FALSE(byName(h.window.accessibilityTree(), "10"));
  h.click(h.center("dd"));
  EXPECT_TRUE(byName(h.window.accessibilityTree(), "10"));
  h.click(h.center("other"));
  EXPECT_FALSE(byName(h.window.accessibilityTree(), "10"));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kestrava::kit
