// Reading git's outputs.
#include <algorithm>
#include <charconv>

#include "git/git.h"
#include "git/internal.h"

namespace kestrava::git {

namespace {

// A fixed ASCII set. The bytes of multi-byte UTF-8 characters never match, so trimming cannot cut
// a character in half.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal count; anything else ("-" for a binary file) is 0.
int64_t count(std::string_view s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number: "3x" stops before its end and gives 0, as does a count too
  // large for int64_t.
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The order of the tests is the precedence when the two letters differ: "UD" is "U", "AD" is "D"
// and "RM" is "R". An empty result makes parsePorcelain drop the entry.
std::string codeFor(char x, char y) {
  if (x == '?' || y == '?') return "??";
  if (x == 'U' || y == 'U') return "U";
  if (x == 'D' || y == 'D') return "D";
  if (x == 'R') return "R";
  if (x == 'A') return "A";
  if (x == 'M' || y == 'M' || x == 'T' || y == 'T') return "M";
  return "";
}

std::vector<std::pair<std::string, std::string>> parsePorcelain(std::string_view out) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(size_t(std::count(out.begin(), out.end(), '\0')) + 1);
  while (!out.empty()) {
    size_t end = out.find('\0');
    std::string_view rec = out.substr(0, end);
    // Without a closing NUL the record is the rest of the text. npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    // Two status letters and a blank come before the path, so three bytes or fewer hold no path.
    if (rec.size() <= 3) continue;
    std::string code = codeFor(rec[0], rec[1]);
    if (!code.empty()) entries.emplace_back(std::move(code), std::string(rec.substr(3)));
  }
  return entries;
}

LineCounts parseNumstat(std::string_view out) {
  // Each record: added TAB deleted TAB path NUL (renames are switched off).
  LineCounts counts;
  while (!out.empty()) {
    size_t end = out.find('\0');
    std::string_view rec = out.substr(0, end);
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    size_t t1 = rec.find('\t');
    // A missing first tab is passed on as npos, so the one test below covers both tabs.
    size_t t2 = t1 == std::string_view::npos ? t1 : rec.find('\t', t1 + 1);
    if (t2 == std::string_view::npos || t2 + 1 >= rec.size()) continue;
    // For "10\t0\tsub/f", t1 is 2 and t2 is 4: "10" is added, the one byte from 3 is deleted, and
    // the path starts at 5.
    counts[std::string(rec.substr(t2 + 1))] = {count(rec.substr(0, t1)), count(rec.substr(t1 + 1, t2 - t1 - 1))};
  }
  return counts;
}

std::vector<LogEntry> parseLog(std::string_view out) {
  std::vector<LogEntry> entries;
  // \x1f is not white space to trimSpace, so a last entry with an empty subject keeps its third
  // separator.
  out = trimSpace(out);
  while (!out.empty()) {
    size_t end = out.find('\n');
    std::string_view line = out.substr(0, end);
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    std::string_view parts[4];
    int n = 0;
    while (n < 3) {
      size_t us = line.find('\x1f');
      if (us == std::string_view::npos) break;
      parts[n++] = line.substr(0, us);
      line.remove_prefix(us + 1);
    }
    if (n < 3) continue;  // an empty or foreign line
    parts[3] = line;      // the subject keeps any further separators
    entries.push_back({std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), std::string(parts[3])});
  }
  return entries;
}

}  // namespace kestrava::git
