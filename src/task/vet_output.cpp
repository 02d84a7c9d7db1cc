// go vet's lines: "p/p.go:7:2: self-assignment of s to s", also "vet: q/q.go:3:23: …" for
// the type errors it finds.
#include "task/vet_output.h"

#include <charconv>
#include <optional>

#include "sys/path.h"
#include "task/trim.h"

namespace kestrava::task {

namespace {

// The whole trimmed text must be one decimal number. Trailing characters, empty text and a value
// too large for int64_t give none.
std::optional<int64_t> number(std::string_view s) {
  s = trimSpace(s);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<Problem> vetLine(const std::string& root, std::string_view line) {
  const size_t go = line.find(".go:");
  if (go == std::string_view::npos) return std::nullopt;
  // The path starts after the last blank before it, which drops a "vet: " in front.
  const size_t blank = line.substr(0, go).find_last_of(' ');
  // For "vet: q/q.go:3:23: …" go is 8 and blank is 4, so the path is the 6 characters from 5,
  // "q/q.go".
  const size_t from = blank == std::string_view::npos ? 0 : blank + 1;
  std::string_view path = line.substr(from, go + 3 - from);
  std::string_view rest = line.substr(go + 4);
  const size_t c1 = rest.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  auto lineNo = number(rest.substr(0, c1));
  if (!lineNo) return std::nullopt;
  std::string_view after = rest.substr(c1 + 1);
  const size_t c2 = after.find(':');
  int64_t col = 1;
  std::string_view msg = after;
  // The part up to the next colon is a column only if it is a number. In "p/p.go:12: want: x: y"
  // it is " want", so the column stays 1 and the message keeps its colons. "p/p.go:7:2" has no
  // further colon, which gives column 2 and an empty message.
  if (auto printed = number(after.substr(0, c2)); printed && c2 != std::string_view::npos) {
    col = *printed;
    msg = after.substr(c2 + 1);
  } else if (printed) {
    col = *printed;
    msg = {};
  }
  if (path.starts_with("./")) path.remove_prefix(2);
  std::string abs = path.starts_with("/") ? std::string(path) : sys::JoinPath(root, path);
  return Problem{sys::CleanPath(abs), *lineNo, col, std::string(trimSpace(msg)), 0, "vet"};
}

}  // namespace

// Works without a final line feed: the last piece is taken whole and the view is emptied, which
// ends the loop.
std::vector<Problem> parseVetOutput(const std::string& root, std::string_view output) {
  std::vector<Problem> rows;
  while (!output.empty()) {
    const size_t nl = output.find('\n');
    std::string_view line = output.substr(0, nl);
    output.remove_prefix(nl == std::string_view::npos ? output.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto p = vetLine(root, line)) rows.push_back(std::move(*p));
  }
  return rows;
}

}  // namespace kestrava::task
