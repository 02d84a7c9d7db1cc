/*
 * Holds the built-in UI rows to their agreed shape: key order, unique keys, area sizes, texts in
 * both languages and matching printf verbs. The order comes from a fixture file. The texts are
 * read straight from UiStrings or through the two catalogues, which also exercises the key index
 * between them. The current language plays no part, as T is not used.
 */
#include "i18n/ui_strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "base/test_paths.h"

namespace kestrava::i18n {
namespace {

// Reads one key per line and skips blank lines. A file that cannot be opened gives an empty list,
// which the size check in the order test then reports.
std::vector<std::string> fixtureKeys() {
  std::ifstream in(std::string(KESTRAVA_TESTDATA) + "/keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) keys.push_back(line);
  return keys;
}

// The printf verbs of a text in order ("%d", "%s" ...); "%%" is not one.
std::vector<std::string> placeholders(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Skips flags, width and precision up to the verb. For "%-3d" at position 0, j passes '-' and
    // '3' and stops at 3, so the four characters "%-3d" are taken.
    std::size_t j = i + 1;
    while (j < s.size() && std::string_view("-+ #0123456789.").find(s[j]) != std::string_view::npos) ++j;
    if (j < s.size() && s[j] != '%') out.emplace_back(s.substr(i, j - i + 1));
    // Continues after the verb. In "100%% %-3d" this steps over the second percent sign, which
    // would otherwise be read as the start of a new verb.
    i = j;
  }
  return out;
}

TEST(UiStrings, KeysInCatalogueOrderWithAreaCounts) {
  auto rows = UiStrings();
  auto want = fixtureKeys();
  // Both sizes must hold before the loop, which uses one index for the two lists.
  ASSERT_EQ(want.size(), kUiStringCount);
  ASSERT_EQ(rows.size(), kUiStringCount);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].key, want[i]) << "row " << i;

  std::set<std::string_view> unique;
  std::vector<std::pair<std::string, int>> areas;  // in order of first appearance
  for (const auto& r : rows) {
    EXPECT_TRUE(unique.insert(r.key).second) << r.key;
    std::string area(r.key.substr(0, r.key.find('.')));
    // Compares with the last area only, so the rows of an area must stand together: the order
    // menu, file, menu would give three entries and fail the comparison below.
    if (areas.empty() || areas.back().first != area) areas.push_back({area, 0});
    ++areas.back().second;
  }
  // The numbers add up to 406, the value of kUiStringCount. A new row therefore needs a change to
  // that constant, to the fixture file and to this list.
  const std::vector<std::pair<std::string, int>> wantAreas = {
      {"menu", 74},   {"settings", 85}, {"dialog", 11}, {"rename", 2},  {"commit", 3},   {"bp", 2},
      {"run", 20},    {"about", 3},     {"welcome", 3}, {"view", 16},   {"palette", 31}, {"file", 21},
      {"unsaved", 7}, {"new", 3},       {"ctx", 24},    {"status", 9},  {"lsp", 6},      {"outline", 2},
      {"panel", 35},  {"kind", 9},      {"fmt", 22},    {"viewer", 11}, {"notice", 5},   {"save", 2},
  };
  EXPECT_EQ(areas, wantAreas);
}

TEST(UiStrings, BothTextsPresentWithTheSamePlaceholders) {
  for (const auto& r : UiStrings()) {
    EXPECT_FALSE(r.en.empty()) << r.key;
    EXPECT_FALSE(r.zh.empty()) << r.key;
    // The order counts too, because arguments are filled in by position.
    EXPECT_EQ(placeholders(r.en), placeholders(r.zh)) << r.key;
  }
  // Checks the helper itself: if it found nothing in any text, the comparison above would still
  // pass.
  EXPECT_EQ(placeholders("%s · %d of %d selected"), (std::vector<std::string>{"%s", "%d", "%d"}));
  EXPECT_EQ(placeholders("100%% %-3d"), (std::vector<std::string>{"%-3d"}));
}

TEST(UiStrings, SampledTexts) {
  struct Case {
    const char* key;
    const char* en;
    const char* zh;
  };
  // Compared exactly, so the newlines that open file.delHint and the blank that ends
  // palette.badRegex are part of the text.
  const Case cases[] = {
      {"menu.file", "File", "文件"},
      {"menu.edit.foldToggle", "Toggle Fold (Ctrl+.)", "折叠 / 展开（Ctrl+.）"},
      {"settings.previewText", "Font preview Go 1.27 · fmt.Println(\"Hello, world\")",
       "字体预览 Go 1.27 · fmt.Println(\"Hello, 世界\")"},
      {"palette.indexCap", "Index truncated to %d files", "索引已截断至 %d 个文件"},
      {"palette.badRegex", "Invalid match pattern: ", "匹配规则有误: "},
      {"palette.fileCount", "%d hits  %s", "%d 处  %s"},
      {"file.delHint", "\n\nMoving to trash can be undone; permanent deletion cannot.",
       "\n\n移到回收站可以恢复；永久删除不可恢复。"},
      {"ctx.editor.find", "Find (Ctrl+F)", "查找（Ctrl+F）"},
      {"ctx.editor.revealOS", "Show in File Manager", "在文件管理器中显示"},
      {"file.explorer", "Open in File Manager", "在文件管理器中打开"},
      {"status.lspDown", "%s unavailable (", "%s 不可用（"},
      {"lsp.install.go", "not installed (install: go install golang.org/x/tools/gopls@latest)",
       "未安装（安装：go install golang.org/x/tools/gopls@latest）"},
      {"unsaved.switchHint", "Switching workspaces will close the currently open files.",
       "切换工作区会关闭当前打开的文件。"},
      {"fmt.png", "PNG image", "PNG 图片"},
      {"fmt.ole", "OLE compound document", "Office 复合文档"},
      {"viewer.size", "Size %s", "大小 %s"},
      {"save.binary", "This is a binary file and cannot be saved from the editor",
       "这是二进制文件，不能用编辑器保存"},
  };
  for (const auto& c : cases) {
    // A missing key gives nullopt, which does not equal any text, so it fails here instead of
    // falling back as T does.
    EXPECT_EQ(uiCatalog("en")->Find(c.key), c.en) << c.key;
    EXPECT_EQ(uiCatalog("zh-CN")->Find(c.key), c.zh) << c.key;
  }
}

// Covers rows that share a hash slot as well: one moved along by probing must still be found under
// its own key.
TEST(UiStrings, EveryRowIsFoundInBothTables) {
  for (const auto& r : UiStrings()) {
    EXPECT_EQ(uiCatalog("en")->Find(r.key), r.en) << r.key;
    EXPECT_EQ(uiCatalog("zh-CN")->Find(r.key), r.zh) << r.key;
  }
}

}  // namespace
}  // namespace kestrava::i18n
