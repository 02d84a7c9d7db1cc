/*
 * Pins down how line breaks survive reading, editing and writing when the text itself holds only
 * '\n' and each break's form is kept as a code: 'c' for "\r\n", 'r' for "\r", 'n' for "\n". The
 * first tests call the line-end functions directly, from splitting text into codes to writing the
 * breaks back. The later ones send edits through a buffer and compare what written() returns.
 */
#include "editor/document/line_endings.h"

#include <gtest/gtest.h>

#include "editor/document/buffer.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::written;

// "\r\r\n" is a lone CR followed by a CRLF, so it gives two codes, "rc". Text with only LF breaks
// gives an empty code list.
TEST(ReadEnds, SplitsBreaksIntoCodes) {
  struct Case {
    std::string in, text, codes;
  };
  const Case cases[] = {
      {"a\r\nb\rc\nd", "a\nb\nc\nd", "crn"},
      {"a\nb\n", "a\nb\n", ""},
      {"a\r", "a\n", "r"},
      {"\r\r\n", "\n\n", "rc"},
      {"", "", ""},
      {"\r", "\n", "r"},
      {"x\r\r\ny", "x\n\ny", "rc"},
  };
  for (const Case& c : cases) {
    auto [text, codes] = readEnds(c.in);
    EXPECT_EQ(text, c.text) << c.in;
    EXPECT_EQ(codes, c.codes) << c.in;
  }
}

TEST(NewLineEnds, CountsEachForm) {
  auto [text, ends] = newLineEnds("a\r\nb\rc\nd\r\n");
  EXPECT_EQ(text.String(), "a\nb\nc\nd\n");
  EXPECT_EQ(ends.codes.String(), "crnc");
  EXPECT_EQ(ends.crlf, 2);
  EXPECT_EQ(ends.cr, 1);
  auto [plain, lf] = newLineEnds("x\ny\n");
  EXPECT_EQ(lf.codes.String(), "nn");
  EXPECT_EQ(lf.crlf + lf.cr, 0);
}

// Codes and counters are set separately, so count() must run on the same string, or crlf and cr
// would not match the codes.
lineEnds endsOf(std::string_view codes) {
  lineEnds e;
  e.codes = rope::New(codes);
  e.count(codes, +1);
  return e;
}

TEST(LineEnds, AtOutsideIsLF) {
  lineEnds e = endsOf("cr");
  EXPECT_EQ(e.at(-1), 'n');
  EXPECT_EQ(e.at(0), 'c');
  EXPECT_EQ(e.at(1), 'r');
  EXPECT_EQ(e.at(2), 'n');
}

// A tie goes to the form that comes first: in "nccrr" c and r both have two, and c stands earlier.
TEST(LineEnds, Dominant) {
  struct Case {
    std::string codes, want;
  };
  const Case cases[] = {
      {"ccnn", "\r\n"}, {"nncc", "\n"}, {"nccrr", "\r\n"}, {"", "\n"},
      {"rrn", "\r"},    {"rnc", "\r"},  {"cnr", "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(endsOf(c.codes).dominant(), c.want) << c.codes;
}

// The range [1, 3) is half-open and covers "cr". The counters move by difference: crlf 1 - 1 = 0,
// cr 1 - 1 + 3 = 3.
TEST(LineEnds, ReplaceAdjustsCounts) {
  lineEnds e = endsOf("ncrn").replace(1, 3, "rrr");
  EXPECT_EQ(e.codes.String(), "nrrrn");
  EXPECT_EQ(e.crlf, 0);
  EXPECT_EQ(e.cr, 3);
}

TEST(LineEnds, Made) {
  struct Case {
    std::string codes;
    int64_t oldLine, oldEndLine, n;
    std::string own, want;
  };
  const Case cases[] = {
      {"cc", 0, 2, 3, "", "ccc"},                               // no break after the range: the one before it
      {"ccn", 0, 2, 3, "", "ccn"}, {"cnr", 0, 0, 2, "", "cc"},  // inserted into line 0: the break ending it
      {"nc", 2, 2, 1, "", "c"},                                 // last line without a break: the break before
      {"", 0, 0, 2, "cr", "cr"},                                // no break at all: the text's own
      {"", 0, 0, 2, "c", "cn"},    {"rn", 0, 1, 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endsOf(c.codes).made(c.oldLine, c.oldEndLine, c.n, c.own), c.want) << c.codes;
  }
}

TEST(LineEnds, Convert) {
  lineEnds e = endsOf("ncr").convert('c');
  EXPECT_EQ(e.codes.String(), "ccc");
  EXPECT_EQ(e.crlf, 3);
  EXPECT_EQ(e.cr, 0);
  EXPECT_EQ(endsOf("cc").convert('n').crlf, 0);
}

TEST(LineEnds, EndCodeAndEnding) {
  EXPECT_EQ(endCode("\r"), 'r');
  EXPECT_EQ(endCode("\r\n"), 'c');
  EXPECT_EQ(endCode("\n"), 'n');
  EXPECT_EQ(endCode("crlf"), 'n');
  EXPECT_EQ(ending('c'), "\r\n");
  EXPECT_EQ(ending('r'), "\r");
  EXPECT_EQ(ending('x'), "\n");
}

TEST(WriteText, RestoresEachBreak) {
  struct Case {
    std::string text, codes, want;
  };
  const Case cases[] = {
      {"a\nb\nc", "cn", "a\r\nb\nc"}, {"a\nb\nc", "cc", "a\r\nb\r\nc"}, {"a\nb\nc", "rr", "a\rb\rc"},
      {"a\nb\nc", "nn", "a\nb\nc"},   {"a\n\nb", "rc", "a\r\r\nb"},     {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    writeText(rope::New(c.text), endsOf(c.codes), [&](std::string_view p) {
      out.append(p);
      return rope::WriteResult{int64_t(p.size())};
    });
    EXPECT_EQ(out, c.want) << c.codes;
  }
}

TEST(WriteText, ManyChunksMixed) {
  // Breaks spread over many leaves keep their own codes.
  std::string text, codes, want;
  for (int i = 0; i < 5000; ++i) {
    text += "line " + std::to_string(i) + "\n";
    // Neighbouring breaks differ in form, so codes shifted by one at a leaf border would change
    // the output.
    char c = "ncr"[i % 3];
    codes.push_back(c);
    want += "line " + std::to_string(i) + std::string(ending(c));
  }
  std::string out;
  writeText(rope::New(text), endsOf(codes), [&](std::string_view p) {
    out.append(p);
    return rope::WriteResult{int64_t(p.size())};
  });
  EXPECT_EQ(out, want);
}

TEST(WriteText, StopsAtFirstErrorAndShortWrite) {
  std::string text(20000, 'x');
  for (size_t i = 0; i < text.size(); i += 10) text[i] = '\n';
  lineEnds ends = newLineEnds(text).second.convert('c');
  int calls = 0;
  rope::WriteResult r = writeText(rope::New(text), ends, [&](std::string_view p) {
    ++calls;
    // The second piece fails; calls must stay at 2, which shows that nothing is written after an
    // error.
    if (calls == 2) return rope::WriteResult{3, Fail("disk full")};
    return rope::WriteResult{int64_t(p.size())};
  });
  EXPECT_EQ(calls, 2);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.err.error().Text(), "disk full");

  // One byte taken without an error still has to end the write, and the total of 1 shows it ended
  // at the first call.
  rope::WriteResult s =
      writeText(rope::New(text), ends, [&](std::string_view) { return rope::WriteResult{1}; });
  ASSERT_FALSE(s.err);
  EXPECT_TRUE(s.err.error().Is(rope::ShortWriteKind));
  EXPECT_EQ(s.n, 1);
}

// CR before an empty line's LF would be written as "\r\n" and read back as one break. Turning that
// LF into CRLF gives "\r\r\n", which keeps both.
TEST(FixCR, LoneCRBeforeEmptyLine) {
  auto text = rope::New("a\n\nb");
  lineEnds fixed = fixCR(text, endsOf("rn"), 0, 1);
  EXPECT_EQ(fixed.codes.String(), "rc");
  EXPECT_EQ(fixed.crlf, 1);
  // Not empty: unchanged.
  EXPECT_EQ(fixCR(rope::New("a\nx\nb"), endsOf("rn"), 0, 1).codes.String(), "rn");
}

// Line-end cases through the buffer's edit path.
struct EditCase {
  const char* name;
  std::string file;
  // Offsets count each break as one byte: {5, 5} is the end of "ab\r\ncd", though the file has 6
  // bytes.
  std::vector<Edit> edits;
  std::string want;
};

// Only carries the parameter; the plain TEST cases that share the suite name do not use it.
class BufferEnds : public ::testing::TestWithParam<EditCase> {};

TEST_P(BufferEnds, EditKeepsForms) {
  const EditCase& c = GetParam();
  auto b = NewBuffer(c.file);
  b->Edit(c.edits);
  EXPECT_EQ(written(*b), c.want);
}

// In ThreeForTwoCRLF the range [0, 4) removes "a\nb\n" with codes "cc". Three new breaks take
// these two and then the 'n' after the range, giving "ccn". The names become test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferEnds,
    ::testing::Values(EditCase{"EnterInCRLFLine", "ab\r\ncd\n", {{1, 1, "\n"}}, "a\r\nb\r\ncd\n"},
                      EditCase{"EnterOnLastLine", "ab\r\ncd", {{5, 5, "\n"}}, "ab\r\ncd\r\n"},
                      EditCase{"EnterWithoutBreaks", "abc", {{1, 1, "\n"}}, "a\nbc"},
                      EditCase{"CRLFTextIntoLF", "a\nb", {{0, 0, "x\r\ny\r\n"}}, "x\ny\na\nb"},
                      EditCase{"CRLFTextWithoutBreaks", "ab", {{1, 1, "x\r\ny\r\n"}}, "ax\r\ny\r\nb"},
                      EditCase{
                          "ThreeForTwoCRLF", "a\r\nb\r\nc\nd", {{0, 4, "1\n2\n3\n4"}}, "1\r\n2\r\n3\n4c\nd"},
                      EditCase{"CRThenEmptyLF", "a\rxx\n\nb", {{2, 4, ""}}, "a\r\r\n\nb"},
                      EditCase{"SetTakesDocumentCodes", "a\r\nb\rc", {{0, 5, "1\n2\n3\n4"}}, "1\r\n2\r3\r4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Deleting "xx" puts the CR right before an LF. Written unchanged, "a\r\n\nb" would read back with
// two breaks instead of three. Undo must also give the altered break its LF back.
TEST(BufferEnds, CRThenEmptyLFReadsBackSameLines) {
  auto b = NewBuffer("a\rxx\n\nb");
  b->Edit({{2, 4, ""}});
  std::string out = written(*b);
  auto back = NewBuffer(out);
  EXPECT_EQ(back->String(), b->String());
  b->Undo();
  EXPECT_EQ(written(*b), "a\rxx\n\nb");
}

// A list may hold one code per inserted break, or one more for the break that follows the edit:
// "rc" for a single "\n" makes the new break CR and turns the old LF after "b" into CRLF. Four
// codes for one break fit neither form and are ignored.
TEST(BufferEnds, CallerCodeLists) {
  struct Case {
    const char* name;
    std::string file;
    Edit edit;
    std::string codes, want;
  };
  const Case cases[] = {
      {"one per break", "ab\ncd", {1, 1, "\n\n"}, "cr", "a\r\n\rb\ncd"},
      {"with a restore code", "ab\ncd", {1, 1, "\n"}, "rc", "a\rb\r\ncd"},
      {"wrong length: made codes", "ab\r\ncd", {1, 1, "\n"}, "rrrr", "a\r\nb\r\ncd"},
  };
  for (const Case& c : cases) {
    auto b = NewBuffer(c.file);
    std::vector<std::string> codes{c.codes};
    b->lock().editEnds({c.edit}, &codes, editKind::editOther, 0, std::nullopt);
    EXPECT_EQ(written(*b), c.want) << c.name;
    b->Undo();
    EXPECT_EQ(written(*b), c.file) << c.name;
  }
}

// The version stays because the text with its '\n' breaks is the same, yet the buffer counts as
// modified because the written form differs. An unknown string selects LF.
TEST(BufferEnds, SetLineEndingConverts) {
  auto b = NewBuffer("a\nb\r\nc\rd");
  uint64_t v = b->Version();
  b->SetLineEnding("\r\n");
  EXPECT_EQ(b->LineEnding(), "\r\n");
  EXPECT_TRUE(b->Modified());
  EXPECT_EQ(b->Version(), v);
  EXPECT_EQ(written(*b), "a\r\nb\r\nc\r\nd");
  b->SetLineEnding("whatever");
  EXPECT_EQ(written(*b), "a\nb\nc\nd");
  EXPECT_EQ(b->LineEnding(), "\n");
}

// The removed breaks' codes live in the undo step, so the conversion must reach them too, or Undo
// would bring LF back.
TEST(BufferEnds, SetLineEndingRewritesHistory) {
  auto b = NewBuffer("a\nb\nc\n");
  b->Edit({{1, 4, ""}});  // removes two LF breaks
  b->SetLineEnding("\r\n");
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(written(*b), "a\r\nb\r\nc\r\n");
}

}  // namespace
}  // namespace kestrava::editor
