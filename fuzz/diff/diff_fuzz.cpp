// Line and word diff of two inputs. Hunks are sorted, separated and non-empty, and
// applying them to the old lines rebuilds the new ones, the lines between them equal on
// both sides. For paired lines, word and character ranges are sorted, apart and on
// character boundaries, and the text outside them (white space aside, which ranges may
// absorb) is the same in both lines; the inline modes and hunk highlights stay in the lines.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "common/fuzz_input.h"
#include "common/utf8_model.h"
#include "diff/diff.h"

namespace kestrava::fuzz {
namespace {

std::vector<std::string> linesOf(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) nl = s.size();
    out.emplace_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

void checkHunks(const std::vector<diff::Hunk>& hunks, const std::vector<std::string>& a,
                const std::vector<std::string>& b) {
  std::vector<std::string> rebuilt;
  int64_t pa = 0, pb = 0;
  for (size_t i = 0; i < hunks.size(); i++) {
    const auto& h = hunks[i];
    FUZZ_CHECK(h.A0 <= h.A1 && h.B0 <= h.B1 && (h.A0 < h.A1 || h.B0 < h.B1));
    FUZZ_CHECK(h.A0 >= pa && h.B0 >= pb && h.A1 <= int64_t(a.size()) && h.B1 <= int64_t(b.size()));
    if (i > 0) FUZZ_CHECK(h.A0 > pa && h.B0 > pb);  // an unchanged line between two hunks
    FUZZ_CHECK(h.A0 - pa == h.B0 - pb);
    for (int64_t k = 0; k < h.A0 - pa; k++) FUZZ_CHECK(a[size_t(pa + k)] == b[size_t(pb + k)]);
    rebuilt.insert(rebuilt.end(), a.begin() + pa, a.begin() + h.A0);
    rebuilt.insert(rebuilt.end(), b.begin() + h.B0, b.begin() + h.B1);
    pa = h.A1;
    pb = h.B1;
  }
  rebuilt.insert(rebuilt.end(), a.begin() + pa, a.end());
  FUZZ_CHECK(rebuilt == b);
}

// The code points of a line outside the ranges, white space other than "\n" left out.
std::string outside(std::string_view line, const std::vector<diff::Range>& ranges) {
  std::string out;
  size_t r = 0;
  for (size_t i = 0; i < line.size();) {
    rune d = decodeAt(line, i);
    while (r < ranges.size() && ranges[r].End <= int64_t(i)) r++;
    bool inside = r < ranges.size() && ranges[r].Start <= int64_t(i);
    bool valid = d.size > 1 || d.r != 0xFFFD;
    if (!inside && !(valid && d.r != '\n' && unicode::IsSpace(d.r)))
      out.append(line.substr(i, size_t(d.size)));
    i += size_t(d.size);
  }
  return out;
}

bool boundary(std::string_view line, int64_t off) {
  for (size_t i = 0; i < line.size();) {
    if (int64_t(i) == off) return true;
    if (int64_t(i) > off) return false;
    i += size_t(decodeAt(line, i).size);
  }
  return off == int64_t(line.size());
}

void checkRanges(std::string_view line, const std::vector<diff::Range>& ranges) {
  int64_t prev = -1;
  for (const auto& r : ranges) {
    FUZZ_CHECK(r.Start < r.End && r.Start > prev && r.End <= int64_t(line.size()));
    FUZZ_CHECK(boundary(line, r.Start) && boundary(line, r.End));
    prev = r.End;
  }
}

void checkTokenDiff(const diff::TokenDiff& d, std::string_view a, std::string_view b) {
  checkRanges(a, d.Old);
  checkRanges(b, d.New);
  FUZZ_CHECK(d.Similarity >= 0 && d.Similarity <= 1);
  FUZZ_CHECK(outside(a, d.Old) == outside(b, d.New));
  if (a == b) FUZZ_CHECK(d.Old.empty() && d.New.empty() && d.Similarity == 1);
}

void checkInline(const std::vector<diff::diffRange>& rs, std::string_view line) {
  int64_t prev = -1;
  for (const auto& r : rs) {
    FUZZ_CHECK(r.start < r.end && r.start > prev && r.end <= int64_t(line.size()));
    prev = r.end;
  }
}

void run(input& in) {
  std::string oldText(in.bytes(size_t(in.in(0, 3000))));
  std::string newText(in.rest());
  auto a = linesOf(oldText), b = linesOf(newText);

  auto hunks = diff::Lines(a, b);
  checkHunks(hunks, a, b);
  FUZZ_CHECK(hunks.empty() == (a == b));

  auto ids = diff::Intern(a, b);
  FUZZ_CHECK(ids.Old.size() == a.size() && ids.New.size() == b.size());
  int32_t next = 0;
  std::vector<const std::string*> byId;
  auto checkId = [&](int32_t id, const std::string& s) {
    FUZZ_CHECK(id >= 0 && id <= next);
    if (id == next) {
      byId.push_back(&s);
      next++;
    }
    FUZZ_CHECK(*byId[size_t(id)] == s);
  };
  for (size_t i = 0; i < a.size(); i++) checkId(ids.Old[i], a[i]);
  for (size_t i = 0; i < b.size(); i++) checkId(ids.New[i], b[i]);
  checkHunks(diff::Ints(ids.Old, ids.New), a, b);

  for (size_t i = 0; i < std::min<size_t>({a.size(), b.size(), 6}); i++) {
    checkTokenDiff(diff::Words(a[i], b[i]), a[i], b[i]);
    checkTokenDiff(diff::Chars(a[i], b[i]), a[i], b[i]);
    for (uint8_t mode : {0, 1, 2, 3, 7}) {
      auto r = diff::inlineDiff(a[i], b[i], mode);
      checkInline(r.oldRanges, a[i]);
      checkInline(r.newRanges, b[i]);
    }
    double s = diff::similarity(a[i], b[i]);
    FUZZ_CHECK(s >= 0 && s <= 1);
  }
  for (const auto& h : hunks) {
    auto w = diff::wordsOfHunk(h, uint8_t(in.byte() % 5), a, b);
    for (const auto& [line, rs] : w.oldWords) {
      FUZZ_CHECK(line >= h.A0 && line < h.A1 && !rs.empty());
      checkInline(rs, a[size_t(line)]);
    }
    for (const auto& [line, rs] : w.newWords) {
      FUZZ_CHECK(line >= h.B0 && line < h.B1 && !rs.empty());
      checkInline(rs, b[size_t(line)]);
    }
  }
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
