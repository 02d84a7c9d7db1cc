/*
 * Pins the number and the name of the editor commands. A data file gives the names in number
 * order, and a table ties chosen enumerators to literal numbers. The last two tests cover the
 * edges: what numbers past the end give, and that no name occurs twice.
 */
#include "editor/core/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

TEST(CommandString, NamesEveryNumberInOrder) {
  std::ifstream in(KESTRAVA_TESTDATA + "/command_names.txt");
  ASSERT_TRUE(in) << "missing command_names.txt";
  std::string name;
  uint16_t n = 0;
  // The line index is the command number, so a line inserted in the file shifts each comparison
  // after it.
  while (std::getline(in, name)) {
    EXPECT_EQ(String(Command(n)), name) << "command " << n;
    n++;
  }
  // The loop compares just the lines it finds; this makes a file that is too short or too long
  // fail.
  EXPECT_EQ(n, CommandCount);
}

TEST(CommandString, Numbers) {
  struct Case {
    Command c;
    uint16_t number;
    std::string_view name;
  };
  // The literal numbers fail when a command is inserted in the middle, even if the names file was
  // changed along with it.
  const Case cases[] = {
      {Command::None, 0, "none"},
      {Command::MoveLeft, 1, "moveLeft"},
      {Command::SelectAll, 35, "selectAll"},
      {Command::Cancel, 47, "cancel"},
      {Command::Undo, 48, "undo"},
      {Command::Redo, 49, "redo"},
      {Command::Cut, 50, "cut"},
      {Command::Copy, 51, "copy"},
      {Command::Paste, 52, "paste"},
      {Command::Delete, 54, "delete"},
      {Command::Tab, 75, "tab"},
      {Command::Backtab, 76, "backtab"},
      {Command::ToggleComment, 77, "toggleComment"},
      {Command::TrimTrailingWhitespace, 90, "trimTrailingWhitespace"},
      {Command::ToggleFold, 93, "toggleFold"},
      {Command::FoldAll, 94, "foldAll"},
      {Command::UnfoldAll, 95, "unfoldAll"},
      {Command::FoldLevel1, 99, "foldLevel1"},
      {Command::FoldLevel9, 107, "foldLevel9"},
      {Command::Find, 108, "find"},
      {Command::FindReplace, 109, "findReplace"},
      {Command::FindNext, 110, "findNext"},
      {Command::FindPrevious, 111, "findPrevious"},
      {Command::GoToDefinition, 118, "goToDefinition"},
      {Command::NextHunk, 121, "nextHunk"},
      {Command::PreviousHunk, 122, "previousHunk"},
      {Command::RevertHunk, 123, "revertHunk"},
      {Command::ToggleLineNumbers, 125, "toggleLineNumbers"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint16_t(c.c), c.number) << c.name;
    EXPECT_EQ(String(c.c), c.name);
  }
}

TEST(CommandString, UnknownAboveTheLast) {
  for (uint16_t n : {uint16_t(126), uint16_t(127), uint16_t(1000), uint16_t(65535)}) {
    EXPECT_EQ(String(Command(n)), "unknown") << n;
  }
}

TEST(CommandString, NamesAreDistinct) {
  std::set<std::string_view> seen;
  for (uint16_t n = 0; n < CommandCount; n++) {
    EXPECT_TRUE(seen.insert(String(Command(n))).second) << String(Command(n));
  }
  // A single command in range that fell through to "unknown" would still pass the distinctness
  // check above.
  EXPECT_FALSE(seen.contains("unknown"));
}

}  // namespace
}  // namespace kestrava::editor
