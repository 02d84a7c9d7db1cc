// Text encodings: the documented cases, round trips, trimming of cut reads, and glibc's
// iconv as the peer for GB18030 and UTF-16.
#include "files/encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "base/utf8.h"
#include "files/codec.h"
#include "files/gb18030.h"
#include "files/test_util.h"

namespace kestrava::files {
namespace {

using testing::scratchDir;

std::string bytesOf(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += char(b);
  return s;
}

std::string hex(std::string_view s) {
  static const char* d = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : s) {
    o += d[c >> 4];
    o += d[c & 15];
  }
  return o;
}

std::string encoded(std::string_view text, fileEncoding e) { return encodeFile(text, e).value(); }

TEST(DecodeFile, Cases) {
  struct decodeCase {
    std::string bytes;
    std::string text;
    fileEncoding enc;
    bool ok;
  };
  const decodeCase cases[] = {
      {"", "", fileEncoding::UTF8, true},
      {"plain\r\ntext", "plain\r\ntext", fileEncoding::UTF8, true},
      {"\xef\xbb\xbf", "", fileEncoding::UTF8BOM, true},
      {"\xef\xbb\xbf\xff\xfe", "\xff\xfe", fileEncoding::UTF8BOM, true},  // the body is not validated
      {bytesOf({0xFF, 0xFE, 0x41, 0, 0x0A, 0}), "A\n", fileEncoding::UTF16LE, true},
      {bytesOf({0xFF, 0xFE, 0x41, 0, 0x42}), "A", fileEncoding::UTF16LE, true},  // a last odd byte is dropped
      {bytesOf({0xFE, 0xFF, 0, 0x41}), "A", fileEncoding::UTF16BE, true},
      {bytesOf({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\U0001F600", fileEncoding::UTF16LE, true},
      {bytesOf({0xFF, 0xFE, 0x00, 0xDC}), "\xef\xbf\xbd", fileEncoding::UTF16LE,
       true},  // a lone low surrogate
      {bytesOf({0xFF, 0xFE, 0x3D, 0xD8}), "\xef\xbf\xbd", fileEncoding::UTF16LE,
       true},  // a high one at the end
      // The unit after an unpaired high surrogate is read again on its own.
      {bytesOf({0xFE, 0xFF, 0xD8, 0x3D, 0, 0x41}),
       "\xef\xbf\xbd"
       "A",
       fileEncoding::UTF16BE, true},
      {bytesOf({0xFE, 0xFF, 0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0}), "\xef\xbf\xbd\U0001F600",
       fileEncoding::UTF16BE, true},
      {bytesOf({0xFF, 0xFE}), "", fileEncoding::UTF16LE, true},
      {bytesOf({0xC4, 0xE3, 0xBA, 0xC3}), "你好", fileEncoding::GB18030, true},
      {bytesOf({0x81, 0x30, 0x81, 0x30}), "\u0080", fileEncoding::GB18030, true},
      {bytesOf({0x90, 0x30, 0x81, 0x30}), "\U00010000", fileEncoding::GB18030, true},
      {bytesOf({0x84, 0x31, 0xA4, 0x37}), "\xef\xbf\xbd", fileEncoding::GB18030,
       true},  // a U+FFFD written as one
      {bytesOf({0xC4, 0xE3, 0xFF}), bytesOf({0xC4, 0xE3, 0xFF}), fileEncoding::UTF8, false},
      {bytesOf({0xC4}), bytesOf({0xC4}), fileEncoding::UTF8, false},  // a cut character
      {bytesOf({0x84, 0x31, 0xA5, 0x30}), bytesOf({0x84, 0x31, 0xA5, 0x30}), fileEncoding::UTF8,
       false},                                          // unassigned
      {"\xef\xbb", "锘", fileEncoding::GB18030, true},  // half a mark is a GB18030 character
  };
  for (const auto& c : cases) {
    decoded d = decodeFile(c.bytes);
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.enc, c.enc);
    EXPECT_EQ(d.ok, c.ok);
  }
}

TEST(EncodeFile, Cases) {
  EXPECT_EQ(encoded("", fileEncoding::UTF8BOM), "\xef\xbb\xbf");
  EXPECT_EQ(encoded("A\n", fileEncoding::UTF16LE), bytesOf({0xFF, 0xFE, 0x41, 0, 0x0A, 0}));
  EXPECT_EQ(encoded("a\r\n", fileEncoding::UTF16LE), bytesOf({0xFF, 0xFE, 0x61, 0, 0x0D, 0, 0x0A, 0}));
  EXPECT_EQ(encoded("\U0001F600", fileEncoding::UTF16BE), bytesOf({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}));
  EXPECT_EQ(encoded("a\xff", fileEncoding::UTF16LE), bytesOf({0xFF, 0xFE, 0x61, 0, 0xFD, 0xFF}));
  EXPECT_EQ(encoded("你好", fileEncoding::GB18030), bytesOf({0xC4, 0xE3, 0xBA, 0xC3}));
  EXPECT_EQ(encoded("a\xff", fileEncoding::UTF8), "a\xff");
  EXPECT_EQ(encoded("a\xff", fileEncoding(9)), "a\xff");
  EXPECT_EQ(encodingLabel(fileEncoding::GB18030), "GBK");
  EXPECT_EQ(encodingLabel(fileEncoding::UTF8BOM), "UTF-8 BOM");
}

TEST(EncodeFile, InvalidBytesKeepTheGB18030Encoding) {
  // Each byte that is not UTF-8 is written as U+FFFD, so the file stays GB18030.
  std::string bytes = encoded("中\xff文\xc3", fileEncoding::GB18030);
  EXPECT_EQ(bytes, bytesOf({0xD6, 0xD0, 0x84, 0x31, 0xA4, 0x37, 0xCE, 0xC4, 0x84, 0x31, 0xA4, 0x37}));
  decoded d = decodeFile(bytes);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.enc, fileEncoding::GB18030);
  EXPECT_EQ(d.text, "中\xef\xbf\xbd文\xef\xbf\xbd");
}

TEST(EncodeFile, RoundTrips) {
  const std::string texts[] = {
      "",        "ascii only\n",     "中文，标点。\r\n第二行", "emoji \U0001F600 and \u00e9",
      "\u20ac5", "line\rbreaks\r\n", "\U00020087\U0010FFFF",   "\ufeffmark inside"};
  const fileEncoding encs[] = {fileEncoding::UTF8, fileEncoding::UTF8BOM, fileEncoding::UTF16LE,
                               fileEncoding::UTF16BE, fileEncoding::GB18030};
  for (const auto& t : texts)
    for (fileEncoding e : encs) {
      std::string bytes = encoded(t, e);
      // GB18030 bytes that are also UTF-8 (ASCII) reopen as UTF-8; text that starts
      // with U+FEFF reopens as UTF-8 with a mark.
      if (e == fileEncoding::GB18030 && utf8::Valid(bytes)) continue;
      if (e == fileEncoding::UTF8 && t.starts_with("\ufeff")) continue;
      decoded d = decodeFile(bytes);
      EXPECT_TRUE(d.ok) << t;
      EXPECT_EQ(d.text, t) << int(e);
      EXPECT_EQ(d.enc, e) << t;
      EXPECT_EQ(encoded(d.text, d.enc), bytes) << t;
    }
  EXPECT_EQ(decodeFile(encoded("ascii", fileEncoding::GB18030)).enc, fileEncoding::UTF8);
}

TEST(DecodeFile, LongTexts) {
  // Multi-byte characters across every 64 KiB boundary of the validity scan.
  for (std::string lead : {"", "a", "ab"}) {
    std::string text = lead;
    while (text.size() < 300000) text += "中\U0001F600é";
    decoded d = decodeFile(text);
    EXPECT_EQ(d.enc, fileEncoding::UTF8);
    EXPECT_EQ(d.text, text);
  }
  std::string late(200000, 'a');
  late += "\xc4\xe3";  // one GB18030 character at the very end
  decoded d = decodeFile(late);
  EXPECT_EQ(d.enc, fileEncoding::GB18030);
  EXPECT_EQ(d.text, std::string(200000, 'a') + "你");
}

TEST(CompleteLength, CutReads) {
  struct cutCase {
    std::string whole;
    size_t cut;   // the read stops here
    size_t keep;  // what is kept of it
  };
  std::string gb =
      encoded("ab中文\U00010000c", fileEncoding::GB18030);  // 61 62 | D6 D0 | CE C4 | 90 30 81 30 | 63
  std::string utf8 = "ab中\U0001F600";                      // 2 + 3 + 4
  std::string le = encoded("a\U0001F600b", fileEncoding::UTF16LE);  // FF FE | 61 00 | 3D D8 00 DE | 62 00
  std::string be = encoded("a\U0001F600b", fileEncoding::UTF16BE);
  const cutCase cases[] = {
      {utf8, 9, 9}, {utf8, 8, 5}, {utf8, 6, 5},
      {utf8, 4, 2}, {utf8, 3, 2}, {"\xef\xbb\xbf中", 5, 3},  // after a mark, by the UTF-8 rule
      {le, 10, 10}, {le, 9, 8},   {le, 7, 4},
      {le, 6, 4},   {le, 5, 4},   {le, 3, 2},
      {be, 6, 4},   {be, 7, 4},   {gb, 11, 11},
      {gb, 10, 10}, {gb, 9, 6},   {gb, 8, 6},
      {gb, 7, 6},   {gb, 5, 4},   {gb, 3, 2},
  };
  for (const auto& c : cases) {
    std::string read = c.whole.substr(0, c.cut);
    EXPECT_EQ(completeLength(read), c.keep) << ::testing::PrintToString(read);
  }
  // A cut GB18030 read decodes as GB18030 once trimmed; untrimmed it would not.
  std::string big;
  while (big.size() < 100000) big += encoded("中文注释 // 代码\n", fileEncoding::GB18030);
  std::string cut = big.substr(0, 99999);
  ASSERT_FALSE(decodeFile(cut).ok);
  cut.resize(completeLength(cut));
  decoded d = decodeFile(cut);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.enc, fileEncoding::GB18030);
}

TEST(CompleteLength, EveryCutDecodesToAPrefix) {
  // Cut anywhere, trimmed, a read decodes in its own encoding to a prefix of the text.
  const std::string text = "go 中文\U0001F600é\r\n// 注释 \u20ac\U00020087 end";
  for (fileEncoding e : {fileEncoding::UTF8, fileEncoding::UTF8BOM, fileEncoding::UTF16LE,
                         fileEncoding::UTF16BE, fileEncoding::GB18030}) {
    std::string bytes = encoded(text, e);
    size_t mark = e == fileEncoding::UTF8BOM                                 ? 3
                  : e == fileEncoding::UTF16LE || e == fileEncoding::UTF16BE ? 2
                                                                             : 0;
    for (size_t cut = mark; cut <= bytes.size(); cut++) {
      std::string read = bytes.substr(0, cut);
      read.resize(completeLength(read));
      decoded d = decodeFile(read);
      SCOPED_TRACE(::testing::Message() << "encoding " << int(e) << " cut at " << cut);
      EXPECT_TRUE(d.ok);
      // A GB18030 prefix of ASCII only is UTF-8 too.
      if (!(e == fileEncoding::GB18030 && d.enc == fileEncoding::UTF8)) {
        EXPECT_EQ(d.enc, e);
      }
      EXPECT_TRUE(text.starts_with(d.text)) << ::testing::PrintToString(d.text);
      EXPECT_GE(read.size() + 4, cut);  // never more than one character is dropped
    }
  }
}

TEST(GB18030, AcceptedBytesEncodeBackToThemselves) {
  // Random mixes of valid codes and stray bytes: whatever is accepted as GB18030
  // comes back byte for byte, since the mapping goes both ways.
  std::mt19937 rng(18030);
  int accepted = 0;
  for (int round = 0; round < 3000; round++) {
    std::string b;
    int parts = 1 + int(rng() % 12);
    for (int k = 0; k < parts; k++) {
      switch (rng() % 5) {
        case 0: b += char(0x20 + rng() % 0x5F); break;
        case 1: b += bytesOf({int(0x81 + rng() % 126), int(0x40 + rng() % 191)}); break;
        case 2:
          b += bytesOf({int(0x81 + rng() % 4), int(0x30 + rng() % 10), int(0x81 + rng() % 126),
                        int(0x30 + rng() % 10)});
          break;
        case 3:
          b += bytesOf({int(0x90 + rng() % 84), int(0x30 + rng() % 10), int(0x81 + rng() % 126),
                        int(0x30 + rng() % 10)});
          break;
        default: b += char(rng()); break;
      }
    }
    std::string text;
    if (!gb18030::decode(b, text)) continue;
    accepted++;
    std::string back;
    gb18030::encode(text, back);
    EXPECT_EQ(hex(back), hex(b));
  }
  EXPECT_GT(accepted, 500);
}

// What glibc's iconv makes of bytes.
std::string iconv(const std::string& bytes, const char* from, const char* to, bool skipInvalid = false) {
  scratchDir d;
  d.write("in", bytes);
  return testing::runOutput(std::string("iconv ") + (skipInvalid ? "-c " : "") + "-f " + from + " -t " + to +
                            " '" + d.str() + "/in' 2>/dev/null");
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); i++)
    if (s[i] == '\n') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Our decoding of GB18030 bytes, "" when refused.
std::string gbToUTF8(const std::string& code) {
  std::string out;
  if (!gb18030::decode(code, out)) return "";
  return out;
}

// ICU's own converter, which the tables are filled from.
std::string icuToUTF8(const std::string& code) {
  std::string out;
  if (!codec::decode("GB18030", code, out, codec::onError::Stop)) return "";
  return out;
}

std::string icuFromUTF8(const std::string& text) {
  std::string out;
  if (!codec::encode("GB18030", text, out, codec::onError::Stop)) return "";
  return out;
}

TEST(GB18030, TablesAreICUs) {
  size_t refused = 0;
  auto same = [&](const std::string& code) {
    std::string ours = gbToUTF8(code);
    refused += ours.empty();
    EXPECT_EQ(ours, icuToUTF8(code)) << ::testing::PrintToString(code);
  };
  for (int a = 0; a <= 0xFF; a++) same(bytesOf({a}));
  for (int a = 0x81; a <= 0xFE; a++)
    for (int b = 0x30; b <= 0xFF; b++) same(bytesOf({a, b}));
  for (int a = 0x81; a <= 0xFE; a++)  // all of the BMP range, samples of the rest
    for (int b = 0x30; b <= 0x39; b++)
      for (int c = 0x81; c <= 0xFE; c++)
        for (int d = 0x30; d <= 0x39; d++)
          if (a <= 0x84 || (c + d + a) % 23 == 0) same(bytesOf({a, b, c, d}));
  EXPECT_GT(refused, 0u);
  for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 97) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text = utf8::EncodeRune(c);
    std::string ours;
    gb18030::encode(text, ours);
    ASSERT_EQ(hex(ours), hex(icuFromUTF8(text))) << std::hex << uint32_t(c);
  }
}

// ICU 72 keeps GB18030-2005's mapping; glibc follows GB18030-2022, which moved these
// 24 two-byte codes from private-use code points to the standard ones (U+FE10..FE19,
// U+9FB4..9FBB, and CJK Extension B) that they always stood for ...
const std::set<std::string> twoByteDifferences = {
    "A6D9", "A6DA", "A6DB", "A6DC", "A6DD", "A6DE", "A6DF", "A6EC", "A6ED", "A6F3", "FE51", "FE52",
    "FE53", "FE59", "FE61", "FE66", "FE67", "FE6C", "FE6D", "FE76", "FE7E", "FE90", "FE91", "FEA0"};
// ... and so rejects the four-byte codes that ICU still maps to those standard code points.
const std::set<std::string> fourByteOnlyICU = {"82359037", "82359038", "82359039", "82359130", "82359131",
                                               "82359132", "82359133", "82359134", "84318236", "84318237",
                                               "84318238", "84318239", "84318330", "84318331", "84318332",
                                               "84318333", "84318334", "84318335"};

TEST(GB18030, CodeTablesAgreeWithIconv) {
  if (!testing::havePeer("iconv")) GTEST_SKIP() << "iconv is not installed";
  std::vector<std::string> codes;
  for (int a = 0x81; a <= 0xFE; a++)
    for (int b = 0x40; b <= 0xFE; b++)
      if (b != 0x7F) codes.push_back(bytesOf({a, b}));
  size_t twoBytes = codes.size();
  for (int a = 0x81; a <= 0x84; a++)  // every four-byte code of the BMP range
    for (int b = 0x30; b <= 0x39; b++)
      for (int c = 0x81; c <= 0xFE; c++)
        for (int d = 0x30; d <= 0x39; d++) codes.push_back(bytesOf({a, b, c, d}));
  std::string input;
  for (const auto& c : codes) input += c + "\n";
  auto glibc = lines(iconv(input, "GB18030", "UTF-8", true));  // -c: a refused code leaves its line empty
  ASSERT_EQ(glibc.size(), codes.size());
  std::set<std::string> two, four;
  for (size_t i = 0; i < codes.size(); i++)
    if (gbToUTF8(codes[i]) != glibc[i]) (i < twoBytes ? two : four).insert(hex(codes[i]));
  EXPECT_EQ(two, twoByteDifferences);
  EXPECT_EQ(four, fourByteOnlyICU);
}

// Random text of ASCII, CJK, other BMP characters (four-byte codes) and supplementary
// characters, without the code points whose mapping differs between the two.
// The code points on either side of the differing two-byte codes.
const std::set<char32_t>& differingRunes() {
  static const std::set<char32_t> runes = [] {
    std::set<char32_t> out;
    std::string input;
    for (const auto& h : twoByteDifferences)
      input += bytesOf({std::stoi(h.substr(0, 2), nullptr, 16), std::stoi(h.substr(2), nullptr, 16)}) + "\n";
    for (const auto& list : {lines(iconv(input, "GB18030", "UTF-8")), lines(gbToUTF8(input))})
      for (const auto& l : list)
        if (!l.empty()) out.insert(utf8::DecodeRune(l).rune);
    EXPECT_EQ(out.size(), 48u);
    return out;
  }();
  return runes;
}

std::string seededText(std::mt19937& rng, size_t runes) {
  const std::set<char32_t>& differing = differingRunes();
  std::string out;
  while (out.size() < runes * 2) {
    char32_t r;
    switch (rng() % 5) {
      case 0: r = 0x20 + rng() % 0x5F; break;
      case 1: r = '\n'; break;
      case 2: r = 0x4E00 + rng() % (0x9FA5 - 0x4E00); break;
      case 3: r = 0x80 + rng() % (0xD7FF - 0x80); break;
      default: r = 0x10000 + rng() % 0xFFFF0; break;
    }
    if (differing.count(r) || (r >= 0xE000 && r <= 0xF8FF)) continue;
    utf8::AppendRune(out, r);
  }
  return out;
}

TEST(GB18030, SeededTextsAgreeWithIconv) {
  if (!testing::havePeer("iconv")) GTEST_SKIP() << "iconv is not installed";
  std::mt19937 rng(36);
  for (int i = 0; i < 20; i++) {
    std::string text = seededText(rng, 2000);
    std::string theirs = iconv(text, "UTF-8", "GB18030");
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(hex(encoded(text, fileEncoding::GB18030)), hex(theirs)) << i;
    decoded d = decodeFile(theirs);
    EXPECT_EQ(d.enc, fileEncoding::GB18030);
    EXPECT_EQ(d.text, iconv(theirs, "GB18030", "UTF-8"));
    EXPECT_EQ(d.text, text);
  }
}

TEST(UTF16, SeededTextsAgreeWithIconv) {
  if (!testing::havePeer("iconv")) GTEST_SKIP() << "iconv is not installed";
  std::mt19937 rng(16);
  for (int i = 0; i < 10; i++) {
    std::string text = seededText(rng, 2000);
    for (bool be : {false, true}) {
      const char* name = be ? "UTF-16BE" : "UTF-16LE";
      fileEncoding e = be ? fileEncoding::UTF16BE : fileEncoding::UTF16LE;
      std::string theirs = (be ? "\xfe\xff" : "\xff\xfe") + iconv(text, "UTF-8", name);
      EXPECT_EQ(hex(encoded(text, e)), hex(theirs)) << name;
      decoded d = decodeFile(theirs);
      EXPECT_EQ(d.enc, e);
      EXPECT_EQ(d.text, text);
    }
  }
}

}  // namespace
}  // namespace kestrava::files
