#pragma once
// Quick open's fuzzy ranking of relative paths.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::files {

struct fuzzyMatch {
  int score = 0;
  bool ok = false;  // the query matches at all
};

// Scores a path against a query: a greedy case-insensitive subsequence match of whole
// code points that favours consecutive characters, characters after a separator and a
// query found whole in the base name, minus a quarter of the path's length in bytes.
// The empty query matches with 0.
fuzzyMatch fuzzyScore(std::string_view path, std::string_view query);

// A ranking candidate.
struct scored {
  std::string_view rel;
  int score;
};

// The matching paths, best first (equal scores by path, ascending by bytes), at most
// `limit` of them. A list of rankSliceFrom paths or more is scored in slices on threads.
inline constexpr size_t rankSliceFrom = 250000;
std::vector<scored> rankPaths(const std::vector<std::string>& paths, std::string_view query, size_t limit);

}  // namespace kestrava::files
