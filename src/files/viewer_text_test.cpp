// The viewer's hex dump against hexdump -C, and its size texts.
#include "files/viewer_text.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "files/test_util.h"
#include "i18n/catalog.h"

namespace kestrava::files {
namespace {

TEST(HexDump, PNGHeaderLine) {
  // The length is given because the header holds zero bytes, at the first of which a plain C
  // string would end.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  auto lines = hexDump(png, 512);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "00000000  89 50 4e 47 0d 0a 1a 0a  00 00 00 0d 49 48 44 52  .PNG........IHDR");
}

TEST(HexDump, ShortLastLine) {
  std::string b(20, '\x01');
  b[16] = 'a';
  b[19] = '\x7f';
  auto lines = hexDump(b, 512);
  ASSERT_EQ(lines.size(), 2u);
  // Bytes 16 to 19 fill four cells; the other twelve are three blanks each, plus one for the gap
  // after the eighth.
  EXPECT_EQ(lines[1], "00000010  61 01 01 7f " + std::string(12 * 3 + 1, ' ') + " a...");
  EXPECT_TRUE(hexDump("", 512).empty());
  EXPECT_EQ(hexDump(std::string(100, 'x'), 17).size(), 2u);
}

// hexdump -C without its two "|" and its closing offset line.
std::vector<std::string> hexdumpSays(const std::string& bytes) {
  testing::scratchDir d;
  d.write("in", bytes);
  // -v prints repeated rows in full instead of folding them into "*", and -n 512 matches the limit
  // given to hexDump.
  std::stringstream out(testing::runOutput("hexdump -v -C -n 512 '" + d.str() + "/in'"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) {
    if (l.size() <= 8) continue;  // the closing offset
    // The opening "|" is removed by position, as the data may hold one too: 8 offset digits, 2
    // blanks, 48 for the cells, 1 for the gap and 1 before the characters put it at index 60.
    l.erase(60, 1);
    l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TEST(HexDump, AgreesWithHexdump) {
  if (!testing::havePeer("hexdump")) GTEST_SKIP() << "hexdump is not installed";
  // A fixed seed gives the same bytes on each run, so a mismatch can be repeated.
  std::mt19937 rng(512);
  for (size_t n : {0, 1, 16, 20, 10000}) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(rng());
    if (n > 5) bytes[5] = '|';
    auto ours = hexDump(bytes, 512);
    EXPECT_EQ(ours, hexdumpSays(bytes)) << n << " bytes";
    // Rounds up to whole rows: 20 bytes give 35 / 16 = 2, and 10000 are cut to 512 and give 32.
    EXPECT_EQ(ours.size(), (std::min<size_t>(n, 512) + 15) / 16);
  }
}

TEST(HumanSize, Units) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {5242880, "5.0 MB"},
      {int64_t(3) << 40, "3145728.0 MB"},
  };
  for (const auto& [b, text] : cases) EXPECT_EQ(humanSize(b), text) << b;
}

// Runs a check in one UI language and restores the one before.
template <typename F>
void inLang(std::string_view lang, F check) {
  std::string before(i18n::Lang());
  // A failed switch returns from this helper alone, before the check runs and with nothing to
  // restore.
  ASSERT_TRUE(i18n::SetLang(lang));
  check();
  i18n::SetLang(before);
}

TEST(FormatLabel, BothLanguages) {
  inLang("en", [] {
    EXPECT_EQ(formatLabel("fmt.png", fileKind::Image), "PNG image");
    EXPECT_EQ(formatLabel("", fileKind::Image), "Image");
    EXPECT_EQ(formatLabel("", fileKind::Markdown), "Markdown");
    EXPECT_EQ(formatLabel("fmt.office", fileKind::Office), "Office document");
    EXPECT_EQ(formatLabel("", fileKind(99)), "Binary file");
  });
  inLang("zh-CN", [] {
    EXPECT_EQ(formatLabel("fmt.png", fileKind::Image), "PNG 图片");
    EXPECT_EQ(formatLabel("", fileKind::Image), "图片");
    EXPECT_EQ(formatLabel("", fileKind::Markdown), "Markdown 文档");
    EXPECT_EQ(formatLabel("fmt.ole", fileKind::Office), "Office 复合文档");
  });
  // Every key detection can give has texts in both languages.
  for (const sig& row : signatures())
    for (const char* lang : {"en", "zh-CN"}) EXPECT_TRUE(i18n::uiCatalog(lang)->Find(row.key)) << row.key;
  // Covers the kind values 0 to 8; a kind added after them needs a higher bound.
  for (int k = 0; k < 9; k++) EXPECT_TRUE(i18n::uiCatalog("en")->Find(nameKey(fileKind(k))));
}

}  // namespace
}  // namespace kestrava::files
