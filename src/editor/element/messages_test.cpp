// The editor's keyed messages in both UI languages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/core/editor.h"

namespace kestrava::editor {
namespace {

// Formats each row twice through the same catalog, once per language, and compares the whole
// string, so a changed word, a renamed placeholder or another number format shows up as a failure.
// The closing count is taken from this table's own keys, so it has to move together with the rows.
TEST(EditorMessages, EveryKeyInBothLanguages) {
  struct Case {
    std::string key;
    // Values are bound to placeholders by name. The rows give numbers as int64_t and text as
    // std::string, and messages without placeholders get an empty list.
    MessageArgs args;
    // Both are the complete expected result. Argument text passes through untranslated, which is
    // why "12 lines" stays English inside the Chinese string.
    std::string en, zh;
  };
  // The unmodifiedLines key has two rows because English changes with the number: n = 1 gives
  // "line", n = 2 gives "lines", while the Chinese form stays the same. The five-digit numbers pin
  // that digits come out without a grouping separator, "12345" and not "12,345".
  const Case cases[] = {
      {"cut", {}, "Cut", "剪切"},
      {"copy", {}, "Copy", "复制"},
      {"paste", {}, "Paste", "粘贴"},
      {"selectAll", {}, "Select All", "全选"},
      {"find", {}, "Find", "查找"},
      {"codeEditor", {}, "Code editor", "代码编辑器"},
      {"goToDefinition", {}, "Go to Definition", "转到定义"},
      {"toggleComment", {}, "Toggle Comment", "切换注释"},
      {"selection", {}, "Selection", "选择"},
      {"transform", {}, "Transform", "转换"},
      {"folding", {}, "Folding", "折叠"},
      {"selectNextOccurrence", {}, "Select Next Occurrence", "选择下一处匹配"},
      {"selectAllOccurrences", {}, "Select All Occurrences", "选择所有匹配"},
      {"expandSelection", {}, "Expand Selection", "扩大选择范围"},
      {"splitIntoLines", {}, "Split into Lines", "拆分为多行"},
      {"upperCase", {}, "Upper Case", "转为大写"},
      {"lowerCase", {}, "Lower Case", "转为小写"},
      {"titleCase", {}, "Title Case", "转为词首大写"},
      {"snakeCase", {}, "Snake Case", "转为蛇形命名"},
      {"kebabCase", {}, "Kebab Case", "转为短横线命名"},
      {"camelCase", {}, "Camel Case", "转为小驼峰命名"},
      {"pascalCase", {}, "Pascal Case", "转为大驼峰命名"},
      {"sortLines", {}, "Sort Lines", "排序行"},
      {"reverseLines", {}, "Reverse Lines", "反转行序"},
      {"uniqueLines", {}, "Unique Lines", "去除重复行"},
      {"joinLines", {}, "Join Lines", "合并行"},
      {"trimTrailingWhitespace", {}, "Trim Trailing Whitespace", "删除行尾空白"},
      {"fold", {}, "Fold", "折叠"},
      {"unfold", {}, "Unfold", "展开"},
      {"foldAll", {}, "Fold All", "全部折叠"},
      {"unfoldAll", {}, "Unfold All", "全部展开"},
      {"expandUp", {}, "Expand up", "向上展开"},
      {"expandDown", {}, "Expand down", "向下展开"},
      {"expandAll", {}, "Expand all", "全部展开"},
      {"expand", {{"what", std::string("12 lines")}}, "Expand 12 lines", "展开 12 lines"},
      {"unmodifiedLines", {{"n", int64_t(1)}}, "1 unmodified line", "1 行未修改"},
      {"unmodifiedLines", {{"n", int64_t(2)}}, "2 unmodified lines", "2 行未修改"},
      {"unmodifiedLineNumbers",
       {{"from", int64_t(12345)}, {"to", int64_t(23456)}},
       "Lines 12345 to 23456",
       "第 12345 到 23456 行"},
      {"unmodifiedLineNumbersOldNew",
       {{"oldFrom", int64_t(1)}, {"oldTo", int64_t(2)}, {"newFrom", int64_t(3)}, {"newTo", int64_t(12345)}},
       "Old lines 1 to 2, new lines 3 to 12345",
       "旧文本第 1 到 2 行，新文本第 3 到 12345 行"},
      {"noNewlineAtEnd", {}, "No newline at end of file", "文件末尾没有换行符"},
      {"revert", {}, "Revert", "还原"},
      {"keep", {}, "Keep", "保留"},
      {"hunkAction", {{"action", std::string("X")}}, "X change", "X更改"},
      {"line", {{"n", int64_t(12345)}}, "Line 12345", "第 12345 行"},
      {"oldLine", {{"n", int64_t(7)}}, "Old line 7", "旧文本第 7 行"},
      {"newText", {}, "New text", "新文本"},
      {"oldText", {}, "Old text", "旧文本"},
      {"invalid", {}, "Invalid", "无效"},
      {"noResults", {}, "No results", "没有结果"},
      {"matches", {{"current", int64_t(1)}, {"total", int64_t(12345)}}, "1 of 12345", "第 1 项，共 12345 项"},
      {"matchesMore",
       {{"current", int64_t(2)}, {"total", int64_t(100000)}},
       "2 of 100000+",
       "第 2 项，共 100000 项以上"},
      {"matchCase", {}, "Match case", "区分大小写"},
      {"matchWholeWord", {}, "Match whole word", "匹配整个单词"},
      {"useRegularExpression", {}, "Use regular expression", "使用正则表达式"},
      {"findInSelection", {}, "Find in selection", "在选中范围内查找"},
      {"previousMatch", {}, "Previous match", "上一处匹配"},
      {"nextMatch", {}, "Next match", "下一处匹配"},
      {"replace", {}, "Replace", "替换"},
      {"replaceAll", {}, "Replace All", "全部替换"},
      {"close", {}, "Close", "关闭"},
      {"goToLine", {}, "Go to line", "转到行"},
      {"lineRange",
       {{"lines", int64_t(12345)}},
       "Line 1 to 12345, then :column",
       "第 1 到 12345 行，可加 :列"},
      {"currentLine",
       {{"line", int64_t(3)}, {"lines", int64_t(12345)}, {"column", int64_t(4)}},
       "Current line 3 of 12345, column 4",
       "第 3 行，共 12345 行，第 4 列"},
      {"completions", {}, "Completions", "补全"},
  };
  // A set, so the two unmodifiedLines rows count as one key.
  std::set<std::string> keys;
  const MessageCatalog& m = editorMessages();
  for (const Case& c : cases) {
    keys.insert(c.key);
    // EXPECT rather than ASSERT lets the loop go on, so one run lists every wrong message. The key
    // is printed because the loop gives no other hint of the row; where two rows share a key, the
    // expected string tells them apart.
    EXPECT_EQ(m.Format("en", c.key, c.args), c.en) << c.key;
    EXPECT_EQ(m.Format("zh-CN", c.key, c.args), c.zh) << c.key;
  }
  // The table has 64 rows and one repeated key, which leaves 63. A row dropped by accident, or a
  // new row that reuses a key by mistake, is caught here.
  EXPECT_EQ(keys.size(), 63u);
}

}  // namespace
}  // namespace kestrava::editor
