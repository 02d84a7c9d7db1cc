// The accessibility tree read from a frame: roles, names, states, values and custom nodes.
#include <gtest/gtest.h>

#include <map>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

// Answers the first match in tree order, pointing into the vector, so the tree must outlive the
// result. Null when no node has the name, hence the assertions before each use.
const AccessibleNode* byName(const std::vector<AccessibleNode>& t, std::string_view name) {
  for (const AccessibleNode& n : t)
    if (n.name == name) return &n;
  return nullptr;
}

// Builds a toolbar with buttons, a check box and two fields beside a status text, then checks what
// each control reports without any fill callback in the test itself.
TEST(Accessibility, ControlsCarryRolesNamesAndStates) {
  bool wrap = true;
  std::string query = "héllo";
  std::string secret = "hunter2";
  Harness h([&](Frame& f) {
    f.key("bar")
        .row([&] {
          f.key("run").plainButton("Run");
          f.key("wrap").checkBox(wrap, "Wrap");
          f.key("off").primaryButton("Stop").disabled();
          f.key("q").textField(query, {.placeholder = "Find", .focus = true, .selectAll = true});
          f.key("pw").textField(secret, {.placeholder = {}, .masked = true});
        })
        .role(Role::Toolbar)
        .accessibleName("Tools");
    f.text("Ready").role(Role::Status);
  });
  h.frame();
  h.frame();
  const auto tree = h.window.accessibilityTree();

  const AccessibleNode* bar = byName(tree, "Tools");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->role, Role::Toolbar);
  EXPECT_EQ(bar->parent, 0u);

  // The bits in on must all be set and those in off all clear; bits in neither are not checked.
  struct Want {
    std::string_view name;
    Role role;
    uint32_t on, off;
  };
  const Want wants[] = {
      {"Run", Role::Button, access::Focusable, access::Disabled | access::Checkable},
      {"Wrap", Role::Toggle, access::Checkable | access::Checked, access::Disabled},
      {"Stop", Role::Button, access::Disabled, access::Checked},
      {"Ready", Role::Status, 0, access::Focusable},
  };
  for (const Want& w : wants) {
    const AccessibleNode* n = byName(tree, w.name);
    ASSERT_TRUE(n) << w.name;
    EXPECT_EQ(n->role, w.role) << w.name;
    EXPECT_EQ(n->states & w.on, w.on) << w.name;
    EXPECT_EQ(n->states & w.off, 0u) << w.name;
    // The status text is built outside the row, so the toolbar is not its parent.
    if (w.name != "Ready") {
      EXPECT_EQ(n->parent, bar->id) << w.name;
    }
  }
  // A button's label names it and is no node of its own.
  int runs = 0;
  // A label exposed as a text node would also be named "Run" and make the count 2.
  for (const AccessibleNode& n : tree) runs += n.name == "Run";
  EXPECT_EQ(runs, 1);

  std::vector<const AccessibleNode*> fields;
  for (const AccessibleNode& n : tree)
    if (n.role == Role::TextField) fields.push_back(&n);
  // Fields appear in build order, so the first is the search field and the second the masked one.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->value, "héllo");
  EXPECT_TRUE(fields[0]->states & access::Focused);
  // The whole text is selected. The é takes two bytes in UTF-8, so the end would be 6 in bytes but
  // is 5 in code points.
  EXPECT_EQ(fields[0]->selectionStart, 0);
  EXPECT_EQ(fields[0]->selectionEnd, 5);  // code points, not bytes
  EXPECT_TRUE(fields[1]->value.empty()) << "a masked field exposes no value";
  EXPECT_TRUE(fields[1]->states & access::Masked);
}

// A custom element fills its own node and emits two children, whose order and parent are then
// checked.
TEST(Accessibility, CustomNodesFillThemselvesAndAddChildren) {
  int asked = 0;
  Harness h([&](Frame& f) {
    f.key("ed")
        .custom()
        .size(200, 100)
        .role(Role::TextField)
        .accessibleName("Code editor")
        .accessible([&](AccessibleNode& n) {
          asked++;
          n.value = "a\nb";
          n.states |= access::MultiLine;
          // The bounds are already set when the callback runs, so the line box can be placed from
          // them.
          n.lines.push_back({0, 0, {n.bounds.x, n.bounds.y, 200, 20}});
        })
        .accessibleChildren([](const AccessibleNode& self, const AccessibleEmit& emit) {
          for (int line = 0; line < 2; line++) {
            AccessibleNode c;
            // Derived from the parent's id, so the two children differ from each other: a parent
            // id of 10 gives 311 and 312. The parent field stays 0 for the reader to fill in.
            c.id = self.id * 31 + uint64_t(line) + 1;
            c.role = line ? Role::Insertion : Role::Text;
            c.name = line ? "b" : "a";
            emit(std::move(c));
          }
        });
  });
  h.frame();
  EXPECT_EQ(asked, 0) << "nodes are filled when the tree is read, not while building";
  const auto tree = h.window.accessibilityTree();
  // One read of the tree calls the callback once.
  EXPECT_EQ(asked, 1);
  // The editor comes first, then its children in the order they were emitted.
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].name, "Code editor");
  EXPECT_EQ(tree[0].value, "a\nb");
  EXPECT_EQ(tree[0].bounds.w, 200);
  ASSERT_EQ(tree[0].lines.size(), 1u);
  for (int i : {1, 2}) EXPECT_EQ(tree[size_t(i)].parent, tree[0].id);
  EXPECT_EQ(tree[2].role, Role::Insertion);
}

// The rows have no accessibleName, so their names come from the texts inside them, and only the
// middle row is selected.
TEST(Accessibility, SelectedRowsAndElementsWithoutRolesAreTransparent) {
  Harness h([&](Frame& f) {
    f.key("list")
        .column([&] {
          for (int i = 0; i < 3; i++)
            f.key(i).box([&] { f.text("row " + std::to_string(i)); }).role(Role::ListItem).selected(i == 1);
        })
        .role(Role::List);
  });
  h.frame();
  const auto tree = h.window.accessibilityTree();
  ASSERT_EQ(tree.size(), 4u);  // the list and its rows; the row texts name the rows
  std::map<std::string, uint32_t> states;
  for (const AccessibleNode& n : tree) {
    if (n.role != Role::ListItem) continue;
    // A parent is emitted before its children, so the list is the first node.
    EXPECT_EQ(n.parent, tree[0].id);
    states[n.name] = n.states;
  }
  EXPECT_FALSE(states["row 0"] & access::Selected);
  EXPECT_TRUE(states["row 1"] & access::Selected);
}

// The row around the two boxes has no role, and the boxes have no content, so the names and the
// range come only from what is set on them.
TEST(Accessibility, SeparatorsAndGroupsWithARange) {
  Harness h([&](Frame& f) {
    f.row([&] {
      f.key("pane").box().width(100).role(Role::Group).accessibleName("Lines").accessible([](AccessibleNode& n) {
        n.description = "Lines 1 to 9";
      });
      f.key("split").box().width(1).role(Role::Separator).accessibleName("Divider").accessible([](AccessibleNode& n) {
        // In the order min, max, value, step: the divider is at 300, may move between 200 and 800,
        // and steps by 10.
        n.range = AccessibleRange{200, 800, 300, 10};
      });
    });
  });
  h.frame();
  const auto tree = h.window.accessibilityTree();
  const AccessibleNode* group = byName(tree, "Lines");
  const AccessibleNode* split = byName(tree, "Divider");
  // Both lookups must succeed before either pointer is read.
  ASSERT_TRUE(group && split);
  EXPECT_EQ(group->role, Role::Group);
  EXPECT_EQ(group->description, "Lines 1 to 9");
  // The group's callback sets only a description, so its optional range stays empty.
  EXPECT_FALSE(group->range);
  EXPECT_EQ(split->role, Role::Separator);
  // An empty optional never equals a value, so this also checks that a range is present.
  EXPECT_EQ(split->range, (AccessibleRange{200, 800, 300, 10}));
  EXPECT_STREQ(RoleName(Role::Separator), "separator");
  EXPECT_STREQ(RoleName(Role::Group), "group");
}

}  // namespace
}  // namespace kestrava::kit
