// The lines a terminal keeps above its screen, and the text a selection over them copies,
// on streams as programs print them.
#include "term/scrollback.h"

#include <gtest/gtest.h>

#include <string>

#include "term/emulator.h"

namespace kestrava::term {
namespace {

// The grid is small so that a few short lines already push rows off the top and eleven columns of
// text already wrap. The expected counts below are worked out from these two sizes.
constexpr int kRows = 5, kCols = 10;

// Each number ends with a line break, so the cursor is left on an empty row and n numbers take n +
// 1 rows. On five rows, seq(1, 12) therefore scrolls off 12 + 1 - 5 = 8 lines.
std::string seq(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += std::to_string(i) + "\r\n";
  return out;
}

// Rows are joined in the copy only where text ran on: 25 letters fill three rows and come out as
// one line, while exactly ten letters followed by a line break stay apart from the next line. In
// the wide character case column 9 stays unused, and the copy must show no blank for it.
TEST(Scrollback, KeepsWhatScrolledOffAndCopiesItAsShown) {
  struct Case {
    const char* name;
    std::string stream;
    int scrollback;       // lines kept above the screen
    int back;             // scrolled back by
    std::string firstRow;  // the first row shown then
    std::string text;      // every line, copied
  } cases[] = {
      {"seq", seq(1, 12), 8, 8, "1", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"},
      {"scrolled back part of the way", seq(1, 12), 8, 3, "6", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"},
      {"more back than there is", seq(1, 6), 2, 50, "1", "1\n2\n3\n4\n5\n6\n"},
      {"ls --color", "\x1b[0m\x1b[01;34mbin\x1b[0m  \x1b[01;32ma.sh\x1b[0m\r\n" + seq(1, 5), 2, 2,
       "bin  a.sh", "bin  a.sh\n1\n2\n3\n4\n5\n"},
      {"a CJK line", "中文 go\r\n" + seq(1, 5), 2, 2, "中文 go", "中文 go\n1\n2\n3\n4\n5\n"},
      {"a wrapped line joins without a line break", "abcdefghijklmnopqrstuvwxy\r\n" + seq(1, 4), 3, 3, "abcdefghij",
       "abcdefghijklmnopqrstuvwxy\n1\n2\n3\n4\n"},
      {"a full line then a line break is two lines", "abcdefghij\r\nk\r\n" + seq(1, 4), 2, 2, "abcdefghij",
       "abcdefghij\nk\n1\n2\n3\n4\n"},
      {"a wide character that did not fit wraps", "abcdefghi中x\r\n" + seq(1, 4), 2, 2, "abcdefghi",
       "abcdefghi中x\n1\n2\n3\n4\n"},
      {"trailing blanks are dropped", "a   \r\n" + seq(1, 5), 2, 2, "a", "a\n1\n2\n3\n4\n5\n"},
      {"a full-screen program keeps none", "top\r\n\x1b[?1049h" + seq(1, 30) + "\x1b[?1049l", 0, 1, "top", "top\n\n\n\n"},
      {"the alternate screen shows no scroll-back", seq(1, 8) + "\x1b[?1049h\x1b[H" + seq(1, 3), 0, 4, "1", "1\n2\n3\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator e(kRows, kCols);
    e.Feed(c.stream);
    Screen s;
    e.Snapshot(s, c.back);
    EXPECT_EQ(s.scrollback, c.scrollback);
    EXPECT_EQ(s.line(0), c.firstRow);
    // The top line shown plus the distance scrolled back is the top of the live screen. It takes
    // s.back, not c.back, because a request can exceed what is kept: 50 asked for with 2 kept has
    // to count as 2.
    const int64_t screenTop = s.topLine + s.back;
    // Column kCols is one past the last, so the final row is taken whole.
    EXPECT_EQ(e.Text({screenTop - s.scrollback, 0}, {screenTop + kRows - 1, kCols}), c.text);
  }
}

TEST(Scrollback, KeepsColoursAndWideCharacters) {
  Emulator e(kRows, kCols);
  e.Feed("\x1b[1;34mdir\x1b[0m 中\r\n" + seq(1, 5));
  Screen s;
  e.Snapshot(s, 2);
  ASSERT_EQ(s.line(0), "dir 中");
  EXPECT_EQ(s.at(0, 0).fg.index, 4);
  EXPECT_TRUE(s.at(0, 0).bold);
  EXPECT_EQ(s.at(0, 3).fg, CellColor{});
  // The wide character covers columns 4 and 5; its right half is a cell of width 0.
  EXPECT_EQ(s.at(0, 4).width, 2);
  EXPECT_EQ(s.at(0, 5).width, 0);
  // The cursor's row is below the rows shown.
  EXPECT_FALSE(s.cursorVisible);
}

TEST(Scrollback, KeepsTheNewestTenThousandLines) {
  Emulator e(kRows, kCols);
  // With the cursor's empty row this makes kScrollbackLines + 501 rows. Five are on the screen and
  // kScrollbackLines are kept, so 496 are dropped and "497" is the oldest left.
  e.Feed(seq(1, kScrollbackLines + 500));
  Screen s;
  e.Snapshot(s, kScrollbackLines);
  EXPECT_EQ(s.scrollback, kScrollbackLines);
  // Five rows on the screen (the last one empty) and the ten thousand before them.
  EXPECT_EQ(s.line(0), std::to_string(500 - kRows + 2));
  // A line number stays its line when older ones are dropped.
  const int64_t line = s.topLine;
  // Three more lines drop "497" to "499": the remembered number now copies as nothing, and the one
  // three later is "500".
  e.Feed(seq(1, 3));
  EXPECT_EQ(e.Text({line, 0}, {line, kCols}), "");
  EXPECT_EQ(e.Text({line + 3, 0}, {line + 3, kCols}), std::to_string(500 - kRows + 5));
}

TEST(Scrollback, ResizeTakesLinesBackAndGivesThemAgain) {
  Emulator e(kRows, kCols);
  e.Feed(seq(1, 7));  // 3 lines above, then 4..7 and the cursor's empty row
  // Two more rows take back the newest lines first, "3" and then "2", so only "1" stays above and
  // the cursor moves down two rows with its text.
  e.Resize(kRows + 2, kCols);
  Screen s;
  e.Snapshot(s);
  EXPECT_EQ(s.scrollback, 1);
  EXPECT_EQ(s.line(0), "2");
  EXPECT_EQ(s.cursorRow, kRows + 1);
  // Of the eight rows in all, three fit, so five go above.
  e.Resize(3, kCols);
  e.Snapshot(s);
  EXPECT_EQ(s.scrollback, 5);
  EXPECT_EQ(s.text(), "6\n7\n");
}

TEST(Selection, WordsAndLines) {
  struct Case {
    const char* name;
    std::string stream;
    CellPos at;
    std::string word, line;
  } cases[] = {
      {"a path is one word", "ls /usr/b\r\n", {0, 5}, "/usr/b", "ls /usr/b"},
      {"on a blank, that cell (copied as nothing)", "ab  cd\r\n", {0, 2}, "", "ab  cd"},
      {"CJK text is a word", "x 中文 y\r\n", {0, 4}, "中文", "x 中文 y"},
      {"a line with its wrapped rows", "0123456789abcde\r\n", {1, 2}, "abcde", "0123456789abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator e(kRows, kCols);
    e.Feed(c.stream);
    // A word stops at the row's edge where a line does not: from the wrapped row the word is
    // "abcde", the line all fifteen characters.
    const auto [w0, w1] = e.WordAt(c.at);
    EXPECT_EQ(e.Text(w0, w1), c.word);
    const auto [l0, l1] = e.LineAt(c.at);
    EXPECT_EQ(e.Text(l0, l1), c.line);
  }
}

// Without bracketing only the control bytes go, so an escape sequence leaves its printable rest,
// "[A". With it, other controls such as \x03 pass, but an end marker inside the text is removed
// whole.
TEST(Paste, BracketedWhenAskedElseWithoutControls) {
  struct Case {
    const char* name;
    std::string modes, paste, sent;
  } cases[] = {
      {"plain text", "", "go test", "go test"},
      {"line breaks are Enter", "", "a\nb\r\nc", "a\rb\rc"},
      {"controls are dropped", "", "rm\x1b[A\x03 x\x7f", "rm[A x"},
      {"bracketed", "\x1b[?2004h", "a\nb\x03", "\x1b[200~a\rb\x03\x1b[201~"},
      {"a bracketed paste cannot end itself", "\x1b[?2004h", "a\x1b[201~b", "\x1b[200~ab\x1b[201~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator e(kRows, kCols);
    e.Feed(c.modes);
    // Empties the output first, so that the comparison below sees the paste's bytes alone.
    e.TakeOutput();
    e.Paste(c.paste);
    EXPECT_EQ(e.TakeOutput(), c.sent);
  }
}

}  // namespace
}  // namespace kestrava::term
