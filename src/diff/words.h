#pragma once
// Word and character diff inside one changed line pair, and the shaping of its result
// for the diff views' inline highlight modes.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/lines.h"

namespace kestrava::rope {
class Text;
}

namespace kestrava::diff {

// Half-open byte offsets into one line.
struct Range {
  int64_t Start = 0;
  int64_t End = 0;

  bool operator==(const Range&) const = default;
};

struct TokenDiff {
  std::vector<Range> Old;
  std::vector<Range> New;
  // 1 - changed bytes / all bytes of both lines; 1 when both are empty.
  double Similarity = 1;
};

// Tokens: runs of word characters, runs of white space, any other character alone.
TokenDiff Words(std::string_view oldLine, std::string_view newLine);
// Tokens: one character with the marks, joiners and variation selectors that follow it.
TokenDiff Chars(std::string_view oldLine, std::string_view newLine);

// The views' byte range inside one line.
struct diffRange {
  int64_t start = 0;
  int64_t end = 0;

  bool operator==(const diffRange&) const = default;
};

// Inline highlight modes (the DiffInline option).
inline constexpr uint8_t InlineWordsJoined = 0;  // words, joined across one character
inline constexpr uint8_t InlineWords = 1;
inline constexpr uint8_t InlineLine = 2;  // one span from the first change to the last
inline constexpr uint8_t InlineChars = 3;
inline constexpr uint8_t InlineOff = 4;

struct inlineRanges {
  std::vector<diffRange> oldRanges;
  std::vector<diffRange> newRanges;
};

// The highlights of one line pair for a mode 0 to 3 (other values act as mode 1).
inlineRanges inlineDiff(std::string_view oldLine, std::string_view newLine, uint8_t mode);

// White space ignored: common prefix plus common suffix over the longer length.
double similarity(std::string_view a, std::string_view b);

// How the shorter line list of a hunk is laid against the longer one (0 when equal in
// length, or when the search would be too costly).
int64_t alignBySimilarity(std::span<const std::string> oldLines, std::span<const std::string> newLines);

// The word highlights of one hunk: the offset used to pair its lines, and per absolute
// line number (old side, new side) the changed ranges; lines without ranges have no entry.
struct hunkWords {
  int64_t offset = 0;
  std::map<int64_t, std::vector<diffRange>> oldWords;
  std::map<int64_t, std::vector<diffRange>> newWords;
};

// The highlights of hunk h between the two texts' lines for a mode.
hunkWords wordsOfHunk(const Hunk& h, uint8_t mode, std::span<const std::string> oldLines,
                      std::span<const std::string> newLines);
hunkWords wordsOfHunk(const Hunk& h, uint8_t mode, const rope::Text& oldText, const rope::Text& newText);

}  // namespace kestrava::diff
