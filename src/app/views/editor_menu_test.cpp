/*
 * Checks the context menu in two ways. The pure functions run on tables of cases, with item lists
 * written as one-line strings by outline and read back by parse, so a wrong item, state or
 * separator shows up in a plain string comparison. MenuBench then opens a real file in a headless
 * app and asks the document's editor state for its menu; those tests run the items' actions and
 * look at the setting, pending command, clipboard, log or reveal call that results. Reveal results
 * are read only after settle().
 */
#include "app/views/editor_menu.h"

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/log.h"
#include "kit/accelerator.h"
#include "kit/menu.h"
#include "kit/testing/fake_clipboard.h"

namespace kestrava::app {
namespace {

using testing::HeadlessApp;

// The items as one line: ids, "-" for separators, "(id)" when disabled, "id[x]" / "id[ ]"
// for a toggle.
std::string outline(const std::vector<editorMenuItem>& items) {
  std::string out;
  for (const editorMenuItem& it : items) {
    if (!out.empty()) out += ' ';
    if (it.sep) {
      out += '-';
      continue;
    }
    std::string s = it.id;
    if (it.toggle) s += it.checked ? "[x]" : "[ ]";
    // The check mark goes inside the parentheses, so a disabled toggle that is off would read
    // "(id[ ])".
    out += it.enabled ? s : "(" + s + ")";
  }
  return out;
}

// "a - b" back into items, every one enabled.
std::vector<editorMenuItem> parse(std::string_view line) {
  std::vector<editorMenuItem> out;
  for (size_t i = 0; i < line.size();) {
    // The last word has no space after it: find gives npos, min turns that into the length, and i
    // then passes the end. For "a - b" the words end at 1, 3 and 5, and i = 6 stops the loop. An
    // empty line gives no items.
    const size_t end = std::min(line.find(' ', i), line.size());
    editorMenuItem it;
    it.sep = line.substr(i, end - i) == "-";
    // Enabled, so that outline writes the bare id and the result compares directly with the
    // input's notation.
    if (!it.sep) it.id = std::string(line.substr(i, end - i)), it.enabled = true;
    out.push_back(it);
    i = end + 1;
  }
  return out;
}

TEST(EditorMenu, ItemsByWhatIsTrueOfTheDocument) {
  struct Case {
    const char* name;
    std::string path;  // "W/" stands for the workspace
    bool readOnly, server, softWrap;
    std::string want;
  };
  const std::string tail = " - revealTree revealOS history - copyRel copyAbs";
  // Outside the workspace there is no tree row to reveal and no relative path to copy; the
  // absolute path still serves the others.
  const std::string outside = " - (revealTree) revealOS history - (copyRel) copyAbs";
  // Read-only turns off what edits the text but leaves findRefs. X_TEST.GO has no test items
  // because that suffix is matched exactly, and a test file outside the workspace has none either.
  // A relative path disables even copyAbs.
  const Case cases[] = {
      {"read-only Go file with a server", "W/a.go", true, true, false,
       "(codeActions) findRefs (rename) - (format) find - softWrap[ ]" + tail},
      {"writable Go file with a server", "W/a.go", false, true, true,
       "codeActions findRefs rename - format find - softWrap[x]" + tail},
      {"TypeScript file with a server", "W/a.ts", false, true, false,
       "(codeActions) (findRefs) (rename) - (format) find - softWrap[ ]" + tail},
      {"a test file in the workspace", "W/pkg/x_test.go", false, false, false,
       "(codeActions) (findRefs) (rename) - (format) find - softWrap[ ] - runTest testPkg" + tail},
      {"a test file outside it", "/elsewhere/x_test.go", false, false, false,
       "(codeActions) (findRefs) (rename) - (format) find - softWrap[ ]" + outside},
      {"X_TEST.GO", "W/X_TEST.GO", false, false, false,
       "(codeActions) (findRefs) (rename) - (format) find - softWrap[ ]" + tail},
      {"a file outside the workspace", "/elsewhere/notes.txt", false, false, false,
       "(codeActions) (findRefs) (rename) - (format) find - softWrap[ ]" + outside},
      {"a relative path", "notes.txt", false, false, false,
       "(codeActions) (findRefs) (rename) - (format) find - softWrap[ ] - (revealTree) (revealOS) (history) - "
       "(copyRel) (copyAbs)"},
  };
  HeadlessApp h;
  h->root = "/w/proj";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    // substr(1) drops only the "W" and keeps the slash: "W/a.go" becomes "/w/proj/a.go".
    if (path.starts_with("W/")) path = h->root + path.substr(1);
    auto d = h->newDoc(path, editor::NewBuffer(""));
    d->st.ReadOnly = c.readOnly;
    h->set.SoftWrap = c.softWrap;
    editorMenuCaps caps = h->editorMenuCap(*d);
    EXPECT_FALSE(caps.server);  // no server runs in a test
    // Overwritten after the real conditions are taken, so the server cases need no process; the
    // other conditions still come from the app.
    caps.server = c.server;
    EXPECT_EQ(outline(editorMenuItems(caps)), c.want);
  }
}

TEST(EditorMenu, CompactingSeparatorRuns) {
  // A list of nothing but separators must come out empty, not with one left.
  const std::pair<const char*, const char*> cases[] = {
      {"- - a - - - b - -", "a - b"}, {"a b", "a b"}, {"- -", ""}, {"a - - b - c -", "a - b - c"}};
  for (auto [in, want] : cases) EXPECT_EQ(outline(compactEditorMenu(parse(in))), want) << in;
}

TEST(EditorMenu, Shortcuts) {
  const std::pair<const char*, const char*> cases[] = {
      {"find", "Ctrl+F"},        {"format", "Ctrl+Alt+L"}, {"rename", "F2"}, {"findRefs", "Shift+F2"},
      {"codeActions", "Alt+Enter"}, {"softWrap", ""},      {"copyRel", ""},  {"", ""}};
  for (auto [id, want] : cases) {
    const auto c = editorMenuShortcut(id);
    // An item without a chord compares as "", and so does an unknown, empty id.
    EXPECT_EQ(c ? kit::AcceleratorText(*c) : "", want) << id;
  }
}

TEST(EditorMenu, RelativePaths) {
  // "/w2/a.go" starts with the characters of "/w" but is not inside it, so a plain prefix test
  // would fail here. "." parts and double slashes vanish from a path inside the root, while a
  // backslash stays, as part of a file name.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/w", "/w/pkg/a.go", "pkg/a.go"}, {"/w", "/w", "/w"},       {"/w", "/w2/a.go", "/w2/a.go"},
      {"", "/w/a.go", "/w/a.go"},        {"/w", "", ""},           {"/", "/a.go", "a.go"},
      {"/w/", "/w/./pkg//a.go", "pkg/a.go"}, {"/w", "/w/a\\b.go", "a\\b.go"},
  };
  for (auto [root, path, want] : cases) EXPECT_EQ(menuRelPath(root, path), want) << root << " " << path;
}

// A workbench with the workspace W holding pkg/a.go, open and active.
struct MenuBench {
  HeadlessApp h;
  // Built from h.home(), so h has to stay declared above these two; members are initialized in
  // declaration order.
  std::string root = h.home() + "/w", file = root + "/pkg/a.go";
  std::shared_ptr<Doc> doc;
  MenuBench() {
    // Written first, so that the file is on disk by the time the workspace opens and loadDoc reads
    // it.
    testing::writeFile(file, "package pkg\n");
    h->setRoot(root);
    h.settle();
    doc = *h->loadDoc(file);
  }
  // The workbench's items of the editor's context menu, as the editor asks for them now.
  std::vector<kit::MenuItem> items() {
    // A new builder for each call, so the items reflect the settings and the document at that
    // moment.
    kit::MenuBuilder m;
    doc->st.ContextMenu(m);
    return m.take();
  }
  // The label must match in full, including a chord in its full-width parentheses. The item is
  // returned by value and outlives the list it came from; with no match the test fails and gets a
  // default item.
  kit::MenuItem item(std::string_view label) {
    for (auto& it : items())
      if (it.label == label) return it;
    ADD_FAILURE() << "no item " << label;
    return {};
  }
};

TEST(EditorMenu, TheBuiltMenuShowsLabelsShortcutsAndStates) {
  MenuBench b;
  const auto items = b.items();
  // pkg/a.go is not a test file, so the runTest group is missing. That puts the first separator at
  // index 3, after three code items, and find at 5.
  ASSERT_EQ(items.size(), 15u);  // 11 items and 4 separators
  EXPECT_EQ(items[0].label, "代码动作（Alt+Enter）");
  EXPECT_EQ(items[0].shortcut, "Alt+Enter");
  EXPECT_FALSE(items[0].enabled);
  EXPECT_EQ(items[3].kind, kit::MenuItem::Kind::Separator);
  EXPECT_EQ(items[5].label, "查找（Ctrl+F）");
  EXPECT_EQ(items[5].shortcut, "Ctrl+F");
  EXPECT_TRUE(items[5].enabled);
  EXPECT_EQ(items.back().label, "复制绝对路径");
  EXPECT_EQ(items.back().shortcut, "");
  // Nothing for no document.
  kit::MenuBuilder none;
  b.h->buildEditorMenu(none, nullptr);
  EXPECT_TRUE(none.items().empty());
}

TEST(EditorMenu, WordWrapsCheckMarkFollowsTheSetting) {
  MenuBench b;
  b.h->set.SoftWrap = false;
  auto wrap = b.item("自动换行");
  EXPECT_FALSE(wrap.checked);
  wrap.action();
  EXPECT_TRUE(b.h->set.SoftWrap);
  // Fetched again, because the item held in wrap keeps the check mark from when it was built.
  EXPECT_TRUE(b.item("自动换行").checked);
  b.item("自动换行").action();
  EXPECT_FALSE(b.h->set.SoftWrap);
  EXPECT_FALSE(b.item("自动换行").checked);
}

TEST(EditorMenu, ActionsReachTheirServices) {
  MenuBench b;
  kit::testing::FakeClipboard clip;
  std::vector<std::string> revealed;
  b.h->revealInFileManager = [&](const std::string& p) -> Result<void> {
    revealed.push_back(p);
    return Ok();
  };
  b.item("查找（Ctrl+F）").action();
  // Choosing find only leaves a command pending for the editor; the test does not wait for it to
  // run.
  EXPECT_EQ(b.h->pendingCmd, editor::Command::Find);
  b.item("复制相对路径").action();
  EXPECT_EQ(clip.text, "pkg/a.go");
  b.item("复制绝对路径").action();
  EXPECT_EQ(clip.text, b.file);
  b.item("在文件管理器中显示").action();
  // The reveal is not expected to have happened when action() returns, unlike the copies above.
  b.h.settle();
  EXPECT_EQ(revealed, std::vector<std::string>{b.file});
  // A menu whose document has gone does nothing.
  auto copy = b.item("复制相对路径");
  // The item was built while the document was open. b.doc still keeps the Doc alive, so the action
  // has to notice that the app has dropped it, not that the object is gone.
  b.h->removeDoc(b.file);
  copy.action();
  EXPECT_EQ(clip.text, b.file);
  // The two copies made earlier; the last action must not write at all, not even the same text.
  EXPECT_EQ(clip.writes, 2);
}

TEST(EditorMenu, FailuresAreOnlyLogged) {
  MenuBench b;
  LogCapture log;
  int writes = 0;
  b.h->clipboardWrite = [&](std::string_view) -> Result<void> {
    writes++;
    return Fail("剪贴板被占用");
  };
  b.h->copyToClipboard("");
  EXPECT_EQ(writes, 0);  // nothing for an empty text
  b.item("复制绝对路径").action();
  EXPECT_EQ(writes, 1);
  b.h->revealInFileManager = [](const std::string&) -> Result<void> { return Fail("没有文件管理器"); };
  b.item("在文件管理器中显示").action();
  // The reveal's failure reaches the log only once its work has finished, so the log is read after
  // this.
  b.h.settle();
  EXPECT_NE(log.Text().find("写剪贴板失败：剪贴板被占用"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("在文件管理器中显示失败：没有文件管理器"), std::string::npos) << log.Text();
  EXPECT_TRUE(b.h.window().record().messages.empty());  // no box for either
}

}  // namespace
}  // namespace kestrava::app
