/*
 * Feeds escape sequences, keys and text to an Emulator and compares what comes out. Two tests run
 * tables of cases: one looks at the cells and cursor of a Snapshot, the other at the bytes from
 * TakeOutput. Two short tests cover typed text with a query's answer, and a resize. Each table
 * case gets its own Emulator, so modes and colours set by one case cannot reach the next.
 */
#include "term/emulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrava::term {
namespace {

TEST(Emulator, EscapeSequencesToCells) {
  struct Case {
    const char* name;
    std::vector<std::string> feeds;  // fed one after another
    // A function rather than expected values, as the cases look at different parts of the screen.
    std::function<void(const Screen&)> check;
  } cases[] = {
      {"plain text and a line break", {"ab\r\ncd"},
       [](const Screen& s) {
         EXPECT_EQ(s.line(0), "ab");
         EXPECT_EQ(s.line(1), "cd");
         EXPECT_EQ(s.cursorRow, 1);
         EXPECT_EQ(s.cursorCol, 2);
       }},
      {"16 colours, bright and background", {"\x1b[31mr\x1b[0m\x1b[92;44mg\x1b[0mn"},
       [](const Screen& s) {
         EXPECT_EQ(s.at(0, 0).fg.kind, CellColor::Indexed);
         EXPECT_EQ(s.at(0, 0).fg.index, 1);
         // 92 is bright green: the bright range starts at 90 and maps to palette entries 8 to 15,
         // so 92 - 90 + 8 = 10. The background 44 gives 44 - 40 = 4.
         EXPECT_EQ(s.at(0, 1).fg.index, 10);
         EXPECT_EQ(s.at(0, 1).bg.index, 4);
         EXPECT_EQ(s.at(0, 2).fg, CellColor{});
         EXPECT_EQ(s.at(0, 2).bg, CellColor{});
       }},
      {"256 colours and true colour", {"\x1b[38;5;208mx\x1b[48;2;1;2;3my"},
       [](const Screen& s) {
         EXPECT_EQ(s.at(0, 0).fg.index, 208);
         EXPECT_EQ(s.at(0, 0).fg.kind, CellColor::Indexed);
         const CellColor bg = s.at(0, 1).bg;
         EXPECT_EQ(bg.kind, CellColor::Rgb);
         EXPECT_EQ(bg.r, 1);
         EXPECT_EQ(bg.g, 2);
         EXPECT_EQ(bg.b, 3);
       }},
      {"indexed colours carry the palette's colour", {"\x1b[31mr"},
       [](const Screen& s) {
         const CellColor c = s.at(0, 0).fg;
         // The palette's red is checked only by loose bounds, so its exact shade may change
         // without breaking the case.
         EXPECT_GT(c.r, 100);
         EXPECT_LT(c.g, 100);
       }},
      {"bold, underline, reverse and their ends", {"\x1b[1mb\x1b[22;4mu\x1b[24;7mr\x1b[27mn"},
       [](const Screen& s) {
         EXPECT_TRUE(s.at(0, 0).bold);
         EXPECT_FALSE(s.at(0, 1).bold);
         EXPECT_TRUE(s.at(0, 1).underline);
         EXPECT_TRUE(s.at(0, 2).reverse);
         EXPECT_FALSE(s.at(0, 2).underline);
         const Cell& n = s.at(0, 3);
         EXPECT_FALSE(n.bold || n.underline || n.reverse);
       }},
      {"cursor moves", {"\x1b[3;5HX\x1b[2AY\x1b[10DZ\x1b[1;1H"},
       [](const Screen& s) {
         // Positions in the sequence count from 1, so 3;5 is row 2, column 4 here. X leaves the
         // cursor in column 5, two rows up Y lands there, and ten columns left stops at column 0,
         // where Z goes.
         EXPECT_EQ(s.line(2), "    X");
         EXPECT_EQ(s.line(0), "Z    Y");
         EXPECT_EQ(s.cursorRow, 0);
         EXPECT_EQ(s.cursorCol, 0);
       }},
      {"erase in line to its end and to its start", {"abcdef\x1b[1;3H\x1b[K\r\nuvwxyz\x1b[2;3H\x1b[1K"},
       [](const Screen& s) {
         EXPECT_EQ(s.line(0), "ab");
         // An erase to the line's start includes the cursor's own cell: with the cursor in column
         // 2, columns 0 to 2 go blank and xyz stays in place.
         EXPECT_EQ(s.line(1), "   xyz");
       }},
      {"a wide character takes two columns", {"中a"},
       [](const Screen& s) {
         EXPECT_EQ(s.at(0, 0).text(), "中");
         EXPECT_EQ(s.at(0, 0).width, 2);
         // The right half is a cell of its own with width 0, so column numbers still match cell
         // indexes and the a sits at index 2.
         EXPECT_EQ(s.at(0, 1).width, 0);
         EXPECT_EQ(s.at(0, 2).text(), "a");
         EXPECT_EQ(s.line(0), "中a");
         EXPECT_EQ(s.cursorCol, 3);
       }},
      {"a character split across two reads", {"x\xe4\xb8", "\xady", "\xf0\x9f", "\x98", "\x80"},
       [](const Screen& s) { EXPECT_EQ(s.line(0), "x中y😀"); }},
      {"hidden cursor", {"\x1b[?25l"}, [](const Screen& s) { EXPECT_FALSE(s.cursorVisible); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator e(5, 20);
    for (const std::string& f : c.feeds) e.Feed(f);
    Screen s;
    e.Snapshot(s);
    // The size must be right before the checks index cells by row and column, so a mismatch ends
    // the test here.
    ASSERT_EQ(s.rows, 5);
    ASSERT_EQ(s.cols, 20);
    c.check(s);
  }
}

TEST(Emulator, KeysToBytes) {
  struct Case {
    const char* name;
    std::string setup;  // fed first: the modes a program sets
    Key key;
    Mods mods;
    std::string want;  // "" with sent false: the key is not the terminal's
    bool sent = true;
  } cases[] = {
      {"Enter", "", Key::Enter, 0, "\r"},
      {"Backspace", "", Key::Backspace, 0, "\x7f"},
      {"Tab", "", Key::Tab, 0, "\t"},
      {"Shift+Tab", "", Key::Tab, ModShift, "\x1b[Z"},
      {"Escape", "", Key::Escape, 0, "\x1b"},
      {"Up in normal cursor mode", "", Key::Up, 0, "\x1b[A"},
      {"Left in normal cursor mode", "", Key::Left, 0, "\x1b[D"},
      {"Up in application cursor mode", "\x1b[?1h", Key::Up, 0, "\x1bOA"},
      {"Right in application cursor mode", "\x1b[?1h", Key::Right, 0, "\x1bOC"},
      {"Ctrl+Right", "", Key::Right, ModCtrl, "\x1b[1;5C"},
      {"Ctrl+C", "", Key::C, ModCtrl, "\x03"},
      {"Ctrl+D", "", Key::D, ModCtrl, "\x04"},
      {"Alt+B", "", Key::B, ModAlt, "\x1b" "b"},
      {"Delete", "", Key::Delete, 0, "\x1b[3~"},
      {"F5", "", Key::F5, 0, "\x1b[15~"},
      {"a plain letter comes as text", "", Key::A, 0, "", false},
      {"Ctrl+Shift+C is the workbench's", "", Key::C, Mods(ModCtrl | ModShift), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator e(5, 20);
    e.Feed(c.setup);
    // Drops whatever the setup made the emulator answer, so that the comparison below sees the
    // key's bytes alone.
    e.TakeOutput();
    EXPECT_EQ(e.Key(c.key, c.mods), c.sent);
    EXPECT_EQ(e.TakeOutput(), c.want);
  }
}

TEST(Emulator, TextAndAnswers) {
  Emulator e(5, 20);
  e.Text("ls 中文");  // typed text and a committed input-method text go out as UTF-8
  EXPECT_EQ(e.TakeOutput(), "ls 中文");
  e.Feed("ab\x1b[6n");  // a program asking where the cursor is gets its answer
  // After ab the cursor is in row 0, column 2; the report counts from 1, hence 1;3.
  EXPECT_EQ(e.TakeOutput(), "\x1b[1;3R");
}

TEST(Emulator, ResizeKeepsTheTopLeft) {
  Emulator e(5, 20);
  e.Feed("hello");
  e.Resize(3, 8);
  Screen s;
  e.Snapshot(s);
  EXPECT_EQ(s.rows, 3);
  EXPECT_EQ(s.cols, 8);
  EXPECT_EQ(s.line(0), "hello");
  // 3 rows of 8 columns: the snapshot holds the new size exactly, with no cells left from the old
  // 5 by 20.
  EXPECT_EQ(s.cells.size(), 24u);
}

}  // namespace
}  // namespace kestrava::term
