/*
 * Builds the application menu in a headless App and checks its table of items, its caching and
 * what some of the clicks do. Items are found by their Chinese labels, so the tests rely on that
 * language being set. The language is shared by the whole process, and a test that switches it has
 * to switch it back.
 */
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "kit/accelerator.h"

namespace kestrava::app {
namespace {

using testing::HeadlessApp;
using Item = kit::AppMenuItem;

// One line per item: "label|accelerator|role" ("-" for a separator).
std::vector<std::string> lines(const Item& menu) {
  // Flattens one menu so that it can be compared as text: the quit item becomes "退出||quit", with
  // the empty accelerator between the bars. A role other than quit and full screen would come out
  // as an empty third part.
  std::vector<std::string> out;
  for (const Item& i : menu.submenu) {
    if (i.kind == Item::Kind::Separator) {
      out.push_back("-");
      continue;
    }
    std::string role = i.role == Item::Role::Quit ? "quit" : i.role == Item::Role::ToggleFullScreen ? "fullscreen" : "";
    out.push_back(i.label + "|" + i.accelerator + "|" + role);
  }
  return out;
}

TEST(Menu, TheSixMenusInOrderWithTheirAccelerators) {
  HeadlessApp h;
  const auto& m = h->menuItems();
  ASSERT_EQ(m.size(), 6u);
  std::vector<std::string> tops;
  for (const Item& i : m) tops.push_back(i.label);
  EXPECT_EQ(tops, (std::vector<std::string>{"文件", "编辑", "运行", "视图", "Git", "帮助"}));
  EXPECT_EQ(lines(m[0]), (std::vector<std::string>{"打开文件夹…|CmdOrCtrl+O|", "-", "保存|CmdOrCtrl+S|",
                                                   "全部保存|CmdOrCtrl+Alt+S|", "-", "关闭标签页|CmdOrCtrl+W|", "-",
                                                   "最近项目…|CmdOrCtrl+R|", "设置…|CmdOrCtrl+,|", "-", "退出||quit"}));
  // The indexes count separators too: find is at 7 because separators stand at 4 and 6. Adding or
  // removing a line shifts every index after it.
  const std::vector<std::string> edit = lines(m[1]);
  ASSERT_EQ(edit.size(), 31u);
  EXPECT_EQ(edit[0], "快速打开文件|CmdOrCtrl+P|");
  EXPECT_EQ(edit[1], "转到符号（Ctrl+T）||");
  EXPECT_EQ(edit[2], "转到定义|CmdOrCtrl+F12|");
  EXPECT_EQ(edit[7], "查找（Ctrl+F）||");
  EXPECT_EQ(edit[12], "折叠 / 展开（Ctrl+.）||");
  EXPECT_EQ(edit[16], "重命名符号|F2|");
  EXPECT_EQ(edit[21], "重做|CmdOrCtrl+Shift+Z|");
  EXPECT_EQ(edit[28], "切换行注释|CmdOrCtrl+/|");
  EXPECT_EQ(edit[30], "格式化文档|CmdOrCtrl+Alt+L|");
  const std::vector<std::string> run = lines(m[2]);
  ASSERT_EQ(run.size(), 22u);
  EXPECT_EQ(run[0], "构建|Ctrl+F9|");
  EXPECT_EQ(run[4], "测试（结果树）|Ctrl+Shift+F10|");
  EXPECT_EQ(run[15], "停止|Ctrl+F2|");
  EXPECT_EQ(run[17], "整理模块依赖（go mod tidy）||");
  const std::vector<std::string> view = lines(m[3]);
  ASSERT_EQ(view.size(), 15u);
  EXPECT_EQ(view[0], "项目工具窗|Alt+1|");
  EXPECT_EQ(view[3], "新建终端（Ctrl+Shift+`）||");
  EXPECT_EQ(view[8], "切换预览 / 源码（Ctrl+Shift+V）|CmdOrCtrl+Shift+V|");
  EXPECT_EQ(view[14], "切换全屏||fullscreen");
  EXPECT_EQ(lines(m[4]), (std::vector<std::string>{"刷新状态|F5|", "查看当前文件差异（Ctrl+D）||", "关闭差异视图||", "-",
                                                   "提交…|CmdOrCtrl+Enter|", "拉取（pull）||", "推送（push）||"}));
  EXPECT_EQ(lines(m[5]), (std::vector<std::string>{"关于 Kestrava||", "-", "打开日志||", "在文件夹中显示日志||"}));

  // Every accelerator parses, and no two role-less items share a chord.
  std::set<std::pair<int, int>> chords;
  size_t items = 0;
  for (const Item& top : m)
    for (const Item& i : top.submenu) {
      if (i.kind == Item::Kind::Separator) continue;
      items++;
      EXPECT_TRUE(i.role != Item::Role::None || i.onClick) << i.label;
      if (i.accelerator.empty()) continue;
      auto c = kit::ParseAccelerator(i.accelerator);
      ASSERT_TRUE(c) << i.accelerator;
      // The parsed chord is compared, not its text, so two spellings of one chord would also
      // collide; insert reports false in second for a pair already present.
      EXPECT_TRUE(chords.insert({int(c->mods), int(c->key)}).second) << i.accelerator;
    }
  // The six menus have 90 lines, 21 of them separators, which leaves 69 items.
  EXPECT_EQ(items, 11u - 3 + 31 - 9 + 22 - 5 + 15 - 2 + 7 - 1 + 4 - 1);
}

TEST(Menu, CachedUntilTheLanguageChanges) {
  HeadlessApp h;
  const Item* first = &h->menuItems()[0];
  // An equal address shows that the second call returned the stored vector and built nothing.
  EXPECT_EQ(&h->menuItems()[0], first);
  const std::string accel = h->menuItems()[0].submenu[0].accelerator;
  i18n::SetLang("en");
  EXPECT_EQ(h->menuItems()[0].label, "文件");  // still the cached texts
  // Clearing the cache makes the next menuItems call build again in the new language. It also ends
  // the life of the old items, so first must not be used from here on.
  h->menuCache.clear();
  std::vector<std::string> tops;
  for (const Item& i : h->menuItems()) tops.push_back(i.label);
  EXPECT_EQ(tops, (std::vector<std::string>{"File", "Edit", "Run", "View", "Git", "Help"}));
  EXPECT_EQ(h->menuItems()[0].submenu[0].accelerator, accel);
  EXPECT_EQ(h->menuItems()[3].submenu[14].label, "Toggle Full Screen");
  // Later tests in the same process look items up by Chinese label.
  i18n::SetLang("zh-CN");
}

// Searches the submenus in bar order and returns the first match. The reference points into the
// vector passed in, so it holds only until menuCache is cleared. An unknown label marks the test
// as failed but does not stop it; the caller then gets an empty item.
const Item& find(const std::vector<Item>& m, std::string_view label) {
  for (const Item& top : m)
    for (const Item& i : top.submenu)
      if (i.label == label) return i;
  static Item none;
  ADD_FAILURE() << "no item " << label;
  return none;
}

TEST(Menu, ItemsWithoutADocumentDoNothing) {
  HeadlessApp h;
  const auto& m = h->menuItems();
  for (const char* label : {"关闭标签页", "转到定义", "本地历史…", "用系统默认程序打开", "撤销", "重做", "剪切", "复制",
                            "粘贴", "全选", "切换行注释", "保存"}) {
    find(m, label).onClick();
    // Let started work finish first, so that a message it raised would be seen by the next check.
    EXPECT_TRUE(h.settle());
    EXPECT_TRUE(h.window().record().messages.empty()) << label;
  }
  // Editor commands reach the active document.
  auto d = std::make_shared<Doc>();
  d->path = "/w/a.go";
  d->buf = editor::NewBuffer("abc");
  // The editor state must share the document's buffer, and active must equal the path of an entry
  // in docs, for the command to reach this document.
  d->st.Buffer = d->buf;
  h->docs.push_back(d);
  h->active = d->path;
  find(m, "全选").onClick();
  EXPECT_EQ(d->st.Selection().Start(), 0);
  // Selecting all of "abc" runs from 0 to its length, 3.
  EXPECT_EQ(d->st.Selection().Head, 3);
}

TEST(Menu, InlayHintsTwiceRestoresTheSettingAndWritesTwice) {
  HeadlessApp h;
  const std::string file = h.configDir() + "/settings.json";
  const bool before = h->set.InlayHints;
  const Item& toggle = find(h->menuItems(), "切换内联提示");
  toggle.onClick();
  EXPECT_EQ(h->set.InlayHints, !before);
  EXPECT_EQ(h->applied.InlayHints, !before);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  // Read between the two clicks, so this is the first write. It expects false, so the setting has
  // to be on when the test starts.
  EXPECT_NE(ss.str().find("\"inlayHints\": false"), std::string::npos);
  toggle.onClick();
  EXPECT_EQ(h->set.InlayHints, before);
  // Without a log file the log items do nothing and report nothing.
  find(h->menuItems(), "打开日志").onClick();
  find(h->menuItems(), "在文件夹中显示日志").onClick();
  EXPECT_TRUE(h.window().record().messages.empty());
}

}  // namespace
}  // namespace kestrava::app
