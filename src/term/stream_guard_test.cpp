// Whatever a program prints reaches the screen the same however it was cut into reads, and
// the sequences our libvterm mishandles are shown as a sound terminal shows them.
#include "term/stream_guard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "term/emulator.h"

namespace kestrava::term {
namespace {

constexpr int kRows = 4, kCols = 10;

// Everything a screen shows: each cell's text, width and colours, and the cursor.
std::string picture(const Screen& s) {
  std::string out;
  for (const Cell& c : s.cells)
    out += c.text() + "|" + std::to_string(c.width) + std::to_string(c.fg.index) + std::to_string(int(c.fg.kind)) + ",";
  return out + "@" + std::to_string(s.cursorRow) + ":" + std::to_string(s.cursorCol) + " sb " + std::to_string(s.scrollback);
}

std::string fedWhole(std::string_view bytes) {
  Emulator e(kRows, kCols);
  e.Feed(bytes);
  Screen s;
  e.Snapshot(s);
  return picture(s);
}

// The bytes cut at the given ends (each a prefix length), fed one piece per read.
std::string fedInPieces(std::string_view bytes, const std::vector<size_t>& cuts) {
  Emulator e(kRows, kCols);
  size_t at = 0;
  for (size_t cut : cuts) {
    e.Feed(bytes.substr(at, cut - at));
    at = cut;
  }
  e.Feed(bytes.substr(at));
  Screen s;
  e.Snapshot(s);
  return picture(s);
}

std::string fedByteByByte(std::string_view bytes) {
  std::vector<size_t> cuts;
  for (size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  return fedInPieces(bytes, cuts);
}

TEST(StreamGuard, RepeatIsTheCharacterPrintedAgain) {
  struct Case {
    const char* name;
    std::string withRep, writtenOut;
  } cases[] = {
      {"a letter", "ab\x1b[3bc", "abbbbc"},
      {"no count is once", "x\x1b[b", "xx"},
      {"past the row's end it wraps", "\x1b[1;8Hab\x1b[3b", "\x1b[1;8Habbbb"},
      // libvterm 0.1.4 writes past the row here (and crashes)
      {"a wide character in the last column", "\x1b[1;9H中\x1b[2b", "\x1b[1;9H中中中"},
      {"a character with its mark", "e\xcc\x81\x1b[2b", "e\xcc\x81" "e\xcc\x81" "e\xcc\x81"},
      // libvterm 0.1.4 loops for ever here
      {"a mark on nothing repeats nothing", "\xcc\x81\x1b[5bz", "\xcc\x81z"},
      {"a control inside the sequence acts at once", "ab\x1b[2\rb", "ab\rbb"},
      {"a colour between repeats in the new colour", "a\x1b[31m\x1b[2b", "a\x1b[31maa"},
      {"a private sequence ending in b is no repeat", "a\x1b[?2b", "a\x1b[?2b"},
      {"an escape ends a string, and a repeat may follow", "a\x1b]0;t\x1b[2b" "c", "a\x1b]0;t\x1b\\aac"},
      {"a string's end is no repeat", "a\x1b]0;b\x1b\\c", "a\x1b]0;x\x07" "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = fedWhole(c.writtenOut);
    EXPECT_EQ(fedWhole(c.withRep), want);
    EXPECT_EQ(fedByteByByte(c.withRep), want);
  }
}

TEST(StreamGuard, TheScreenDoesNotDependOnWhereReadsWereCut) {
  // An unfinished lead byte before another one at the end of a read, then an invalid byte.
  const std::string pair = "\xe5\xe5\xff\xe5z";
  EXPECT_EQ(fedInPieces(pair, {2}), fedWhole(pair));
  EXPECT_NE(fedWhole(pair).find("z|1"), std::string::npos);

  // Random text of valid and broken characters, escapes and line breaks, cut at random.
  const std::string pieces[] = {"a", "中", "😀", "e\xcc\x81", "\xe5", "\xe5\xe5", "\xff", "\x80", "\xf0\x9f", "\xed\xa0\x80",
                                "\xc0\xaf", "\r\n", "\x1b[31m", "\x1b[0m", "\x1b[2b", "\t", "\xf4\x90\x80\x80"};
  std::mt19937 rng(107);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int i = 0; i < 30; ++i) bytes += pieces[rng() % std::size(pieces)];
    std::vector<size_t> cuts;
    for (size_t at = 1 + rng() % 4; at < bytes.size(); at += 1 + rng() % 4) cuts.push_back(at);
    ASSERT_EQ(fedInPieces(bytes, cuts), fedWhole(bytes)) << "round " << round;
  }
}

}  // namespace
}  // namespace kestrava::term
