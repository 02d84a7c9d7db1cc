/*
 * Finds the changed parts within pairs of lines by running the line differ on tokens instead of
 * lines. For a hunk, the shorter list of lines is first laid against the longer by a cheap
 * similarity measure; each pair is then cut into tokens, diffed, and its token hunks are turned
 * back into byte ranges. The inline mode decides the token kind and how close ranges are merged.
 * Results for a hunk are keyed by absolute line number.
 */
#include "diff/words.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"
#include "diff/differ.h"
#include "diff/intern.h"
#include "diff/tokens.h"
#include "diff/words_internal.h"

namespace kestrava::diff {

namespace {

// An empty string counts as blank, so ranges that touch are joined as well.
bool onlyBlanks(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    bool invalid = d.size == 1 && d.rune == utf8::RuneError;
    if (invalid || d.rune == '\n' || !unicode::IsSpace(d.rune)) return false;
    i += size_t(d.size);
  }
  return true;
}

// Changes separated only by white space read as one change.
void join(std::vector<Range>& out, std::string_view line, Range span) {
  // Spans must arrive in ascending order, because only the last range is looked at and the gap's
  // length must not be negative.
  if (!out.empty() && onlyBlanks(line.substr(size_t(out.back().End), size_t(span.Start - out.back().End)))) {
    out.back().End = span.End;
    return;
  }
  out.push_back(span);
}

// The views point into line, so they are valid only as long as its text is.
std::vector<std::string_view> texts(std::string_view line, const std::vector<Range>& toks) {
  std::vector<std::string_view> out;
  out.reserve(toks.size());
  for (const Range& t : toks) out.push_back(line.substr(size_t(t.Start), size_t(t.End - t.Start)));
  return out;
}

TokenDiff tokenDiff(std::string_view oldLine, std::string_view newLine,
                    std::vector<Range> (*cut)(std::string_view)) {
  std::vector<Range> ta = cut(oldLine), tb = cut(newLine);
  bigVector<int32_t> ia, ib;
  int32_t ids = internLines(texts(oldLine, ta), texts(newLine, tb), ia, ib);
  // The ids are dense already, so this is Ints without its renumbering.
  differ d(ia, ib, ids);
  d.run();
  TokenDiff r;
  int64_t changed = 0;
  for (const Hunk& h : d.hunks()) {
    if (h.A1 > h.A0) {
      // Hunks count tokens. The span runs from the first changed token's start to the last one's
      // end, hence A1 - 1, which the check above keeps in range.
      Range span{ta[size_t(h.A0)].Start, ta[size_t(h.A1 - 1)].End};
      join(r.Old, oldLine, span);
      // Counted before joining, so a blank gap swallowed by join is not a change: "a bb cc d"
      // against "a xx yy d" has 8 changed bytes of 18, a similarity of about 0.56.
      changed += span.End - span.Start;
    }
    if (h.B1 > h.B0) {
      Range span{tb[size_t(h.B0)].Start, tb[size_t(h.B1 - 1)].End};
      join(r.New, newLine, span);
      changed += span.End - span.Start;
    }
  }
  int64_t total = int64_t(oldLine.size() + newLine.size());
  r.Similarity = total == 0 ? 1.0 : 1.0 - double(changed) / double(total);
  return r;
}

std::vector<diffRange> toDiffRanges(const std::vector<Range>& rs) {
  std::vector<diffRange> out;
  out.reserve(rs.size());
  for (const Range& r : rs) out.push_back({r.Start, r.End});
  return out;
}

// Mode 0: ranges at most one character apart become one.
std::vector<diffRange> joinNear(std::string_view line, const std::vector<diffRange>& rs) {
  std::vector<diffRange> out;
  for (const diffRange& r : rs) {
    if (!out.empty()) {
      std::string_view gap = line.substr(size_t(out.back().end), size_t(r.start - out.back().end));
      // Counts characters, not bytes, so a gap of one three-byte character still joins. The gap
      // starts at the end of the range built so far, which lets a chain of near ranges collapse
      // into one.
      if (utf8::RuneCount(gap) <= 1) {
        out.back().end = r.end;
        continue;
      }
    }
    out.push_back(r);
  }
  return out;
}

std::vector<diffRange> spanAll(const std::vector<diffRange>& rs) {
  if (rs.empty()) return {};
  // Relies on ascending order: 0 to 3 and 8 to 13 become 0 to 13, unchanged text included.
  return {{rs.front().start, rs.back().end}};
}

std::string withoutSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    // Invalid bytes are kept, so lines that differ only in them do not compare equal.
    bool invalid = d.size == 1 && d.rune == utf8::RuneError;
    if (invalid || !unicode::IsSpace(d.rune)) out.append(s.substr(i, size_t(d.size)));
    i += size_t(d.size);
  }
  return out;
}

}  // namespace

TokenDiff Words(std::string_view oldLine, std::string_view newLine) {
  return tokenDiff(oldLine, newLine, wordTokens);
}

TokenDiff Chars(std::string_view oldLine, std::string_view newLine) {
  return tokenDiff(oldLine, newLine, charTokens);
}

inlineRanges inlineDiff(std::string_view oldLine, std::string_view newLine, uint8_t mode) {
  if (mode == InlineOff) return {};
  TokenDiff t = mode == InlineChars ? Chars(oldLine, newLine) : Words(oldLine, newLine);
  inlineRanges r{toDiffRanges(t.Old), toDiffRanges(t.New)};
  if (mode == InlineWordsJoined) {
    r.oldRanges = joinNear(oldLine, r.oldRanges);
    r.newRanges = joinNear(newLine, r.newRanges);
  } else if (mode == InlineLine) {
    r.oldRanges = spanAll(r.oldRanges);
    r.newRanges = spanAll(r.newRanges);
  }
  return r;
}

double similarity(std::string_view a, std::string_view b) {
  std::string x = withoutSpace(a), y = withoutSpace(b);
  // Also covers two lines with nothing but white space, where the division below would be by zero.
  if (x == y) return 1;
  size_t shortest = std::min(x.size(), y.size());
  size_t prefix = 0;
  while (prefix < shortest && x[prefix] == y[prefix]) prefix++;
  // The suffix may use only what the prefix left of the shorter text. For "abcab" and "ab" the
  // prefix takes 2, the suffix gets 0, and the result is 2 / 5 = 0.4 rather than 0.8.
  size_t suffix = 0;
  while (suffix < shortest - prefix && x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix]) suffix++;
  return double(prefix + suffix) / double(std::max(x.size(), y.size()));
}

int64_t alignBySimilarity(std::span<const std::string> oldLines, std::span<const std::string> newLines) {
  bool oldShort = oldLines.size() < newLines.size();
  std::span<const std::string> shortL = oldShort ? oldLines : newLines;
  std::span<const std::string> longL = oldShort ? newLines : oldLines;
  size_t ns = shortL.size(), nl = longL.size();
  // The product is the number of similarity calls: 3 lines against 10 have 8 offsets and need 24.
  // The equal and empty cases return first, and nl - ns cannot wrap because nl is the longer
  // length.
  if (ns == nl || ns == 0 || ns * (nl - ns + 1) > 4096) return 0;
  auto sumAt = [&](size_t j) {
    double sum = 0;
    for (size_t k = 0; k < ns; k++) sum += similarity(shortL[k], longL[j + k]);
    return sum;
  };
  double best = sumAt(0);
  int64_t offset = 0;
  for (size_t j = 1; j <= nl - ns; j++) {
    double sum = sumAt(j);
    // A later offset must gain more than half a line per short line, so 2 short lines need a sum
    // more than 1.0 higher. The bar moves only when an offset is accepted.
    if (sum > best + 0.5 * double(ns)) {
      offset = int64_t(j);
      best = sum;
    }
  }
  return offset;
}

hunkWords wordsOfLines(const Hunk& h, uint8_t mode, std::span<const std::string> a,
                       std::span<const std::string> b) {
  hunkWords r;
  if (a.empty() || b.empty() || mode == InlineOff) return r;
  r.offset = alignBySimilarity(a, b);
  int64_t na = int64_t(a.size()), nb = int64_t(b.size());
  for (int64_t i = 0; i < na; i++) {
    int64_t partner = na < nb ? r.offset + i : i - r.offset;
    if (partner < 0 || partner >= nb) continue;
    const std::string& x = a[size_t(i)];
    const std::string& y = b[size_t(partner)];
    // Bounds the cost of the token diff; the pair keeps its place but gets no highlights.
    if (x.size() > 1000 || y.size() > 1000) continue;
    inlineRanges ir = inlineDiff(x, y, mode);
    // The loop counts from the start of the hunk, so its first line is added to get the absolute
    // number.
    if (!ir.oldRanges.empty()) r.oldWords[h.A0 + i] = std::move(ir.oldRanges);
    if (!ir.newRanges.empty()) r.newWords[h.B0 + partner] = std::move(ir.newRanges);
  }
  return r;
}

hunkWords wordsOfHunk(const Hunk& h, uint8_t mode, std::span<const std::string> oldLines,
                      std::span<const std::string> newLines) {
  // A hunk reaching past the texts (a stale one) only sees the lines that exist.
  auto part = [](std::span<const std::string> all, int64_t from, int64_t to) {
    int64_t size = int64_t(all.size());
    // The start is clamped first and then serves as the lower bound for the end, so the length
    // cannot be negative. With 3 lines, a hunk from 5 to 8 becomes 3 to 3, an empty part that
    // yields no highlights.
    from = std::clamp<int64_t>(from, 0, size);
    to = std::clamp<int64_t>(to, from, size);
    return all.subspan(size_t(from), size_t(to - from));
  };
  return wordsOfLines(h, mode, part(oldLines, h.A0, h.A1), part(newLines, h.B0, h.B1));
}

}  // namespace kestrava::diff
