// The new-entry and rename dialogs in the kit's harness (fake shaper, fake clock).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using i18n::T;
using kit::Key;
using kit::testing::Harness;

// At namespace scope, so it exists before the first fixture and outlives the last.
kit::testing::FakeImageDecoder decoder;  // the close icon

// Each frame calls both dialog functions; a test opens one by changing the App's state and then
// drawing.
class EntryDialogs : public ::testing::Test {
 protected:
  EntryDialogs() {
    fs::create_directories(dir);
    h_.emplace([this](kit::Frame& f) {
      f.setTheme(a().th);
      a().newEntryDialog(f);
      a().renameEntryDialog(f);
    });
  }
  App& a() { return app_.app(); }
  Harness& h() { return *h_; }
  // Fetches the tree anew and matches a node's name or value exactly. The pointer leads into
  // tree_, so it holds only until the next call of node, shows or click.
  const kit::AccessibleNode* node(std::string_view name) {
    tree_ = h().window.accessibilityTree();
    for (const auto& n : tree_)
      if (n.name == name || n.value == name) return &n;
    return nullptr;
  }
  bool shows(std::string_view text) { return node(text) != nullptr; }
  // Clicks the middle of the node's bounds. The assertion leaves only this helper, so after a
  // missing node the test itself goes on.
  void click(std::string_view name) {
    const kit::AccessibleNode* n = node(name);
    ASSERT_TRUE(n) << name;
    h().click({float(n->bounds.x + n->bounds.w / 2), float(n->bounds.y + n->bounds.h / 2)});
  }
  void openNew(bool isDir = false) {
    a().beginNew(dir, isDir);
    h().window.services().redraw();  // what the posted redraw does in the program
    h().frame();
    app_.drain();
  }
  // The focus comes back to the editor 120 ms after the dialog closed, not before.
  void expectFocusReturns() {
    // Clears an earlier request first, so that only the delayed one can set it: still false at 119
    // ms, true at 120.
    a().wantFocus = false;
    app_.advance(119ms);
    EXPECT_FALSE(a().wantFocus);
    app_.advance(1ms);
    EXPECT_TRUE(a().wantFocus);
  }

  // The order of these members matters: dir is built from app_'s home, and h_, whose frame
  // function calls into app_, is destroyed before it.
  testing::HeadlessApp app_;
  std::string dir = app_.home() + "/w";
  std::optional<Harness> h_;
  std::vector<kit::AccessibleNode> tree_;
};

TEST_F(EntryDialogs, TypingShowsTheExampleOrTheHintAndEnterCreates) {
  openNew();
  EXPECT_TRUE(shows(T("file.new")));
  EXPECT_TRUE(shows(dir)) << "the folder under the title";
  EXPECT_TRUE(h().focused("newField"));
  // A name without an extension brings the hint. Adding .GO makes it notes.GO, which swaps the
  // hint for the example box, so the extension's letter case does not count.
  h().type("notes").frame();
  EXPECT_TRUE(shows(T("new.emptyHint")));
  EXPECT_FALSE(shows(T("new.example")));
  h().type(".GO").frame();
  EXPECT_FALSE(shows(T("new.emptyHint")));
  ASSERT_TRUE(shows(T("new.example")));
  EXPECT_TRUE(node(T("new.example"))->states & kit::access::Checked) << "on at every opening";
  h().key(Key::Enter).frame();
  EXPECT_FALSE(a().newOpen);
  EXPECT_EQ(testing::readFile(dir + "/notes.GO"), "package w\n\nimport \"fmt\"\n\n"
                                                  "// Example 是一个可直接运行的示例：go test 会执行它，\n"
                                                  "// 并把输出与下面的 Output 注释比对。\nfunc Example() {\n"
                                                  "\tfmt.Println(\"Hello, World!\")\n\t// Output: Hello, World!\n}\n");
  expectFocusReturns();
}

TEST_F(EntryDialogs, AFailureKeepsTheDialogWithTheNameAsTyped) {
  openNew();
  // A name with a slash is refused as a whole: not even the folder sub is made, and the reason
  // goes to the output panel with the name as typed.
  h().type("sub/x.go").frame();
  click(T("settings.ok"));
  h().frame();
  EXPECT_TRUE(a().newOpen);
  EXPECT_EQ(a().newName, "sub/x.go");
  EXPECT_TRUE(shows("sub/x.go"));
  EXPECT_FALSE(fs::exists(dir + "/sub"));
  EXPECT_EQ(a().out.back().Text, std::string(T("new.badName")) + "sub/x.go");
}

TEST_F(EntryDialogs, EscapeAndCancelClose) {
  // The second pass reuses the fixture, so it also shows that the dialog opens again after being
  // dismissed.
  for (bool escape : {true, false}) {
    openNew(true);
    EXPECT_TRUE(shows(T("file.newFolder")));
    EXPECT_FALSE(shows(T("new.emptyHint"))) << "nothing under a folder's name";
    // A name is typed first, so that a dismissal which created the folder after all would be
    // noticed.
    h().type("made").frame();
    if (escape)
      h().key(Key::Escape).frame();
    else
      click(T("palette.cancel"));
    h().frame();
    EXPECT_FALSE(a().newOpen) << escape;
    EXPECT_FALSE(fs::exists(dir + "/made")) << escape;
    expectFocusReturns();
  }
}

TEST_F(EntryDialogs, RenameOpensWithTheBaseNameFocused) {
  testing::writeFile(dir + "/x.go", "package w\n");
  a().BeginRename(dir + "/x.go", false);
  h().frame();
  EXPECT_TRUE(shows(T("dialog.renameFile")));
  EXPECT_TRUE(shows(dir)) << "the parent folder under the title";
  EXPECT_TRUE(shows(T("rename.entryHint")));
  EXPECT_TRUE(h().focused("renField"));
  ASSERT_TRUE(node(T("dialog.renameFile")));
  EXPECT_TRUE(shows("x.go"));
  h().type("sub/").frame();
  EXPECT_EQ(a().renEntry.name, "sub/x.go") << "the caret before the name";
  // Set through the state, since typing would only add to the text already there.
  a().renEntry.name = "y.go";
  click(T("dialog.ok"));
  h().frame();
  EXPECT_FALSE(a().renEntry.open);
  EXPECT_TRUE(fs::exists(dir + "/y.go"));
  expectFocusReturns();

  a().BeginRename(dir + "/y.go", false);
  // Called while the entry for y.go is set, so an empty path must leave that one in place.
  a().BeginRename("", false);
  EXPECT_EQ(a().renEntry.path, dir + "/y.go") << "an empty path opens nothing";
  // Asks for the redraw by hand, as openNew does, before drawing the frame that shows the dialog.
  h().window.services().redraw();
  h().frame();
  click(T("dialog.cancel"));
  h().frame();
  EXPECT_FALSE(a().renEntry.open);
  EXPECT_TRUE(fs::exists(dir + "/y.go"));
}

}  // namespace
}  // namespace kestrava::app
