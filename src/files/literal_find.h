#pragma once
// A literal find text matched without the regex engine, which costs a call per match: on
// Go source a common word has a thousand matches per file. It finds exactly the matches
// of the quoted pattern, so it is only made for texts where that holds (see make).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::files {

class literalFind {
 public:
  // The finder for a find text matched literally, or none when the regex engine must do
  // it: an empty text, one with a line feed (no line can match it), and, ignoring case,
  // one with a byte that is not ASCII or with k or s (whose case partners include the
  // Kelvin sign and the long s).
  static std::optional<literalFind> make(std::string_view find, bool matchCase, bool wholeWord);

  struct span {
    int64_t start, end;
  };
  // The leftmost match at or after from.
  std::optional<span> next(std::string_view text, int64_t from) const;

 private:
  int64_t candidate(std::string_view text, int64_t from) const;
  bool equalAt(const char* t) const;
  bool boundedAt(std::string_view text, int64_t start) const;

  std::string lit_;  // lower-cased when fold_
  bool fold_ = false;
  bool words_ = false;  // whole word: ASCII word boundaries at both ends
};

}  // namespace kestrava::files
