/*
 * Turns the text of a Go coverage profile into statement blocks and totals by file, and boils the
 * output of a failed test run down to the lines and counts worth showing. A profile goes line by
 * line through parseBlock, which builds on firstFields, decimal and lineOfSpan; a line that fails
 * any of them is dropped and the scan goes on. The failure half filters lines with keptFailLine
 * and counts packages and cases on its own, so the summary is not bound by the cap on shown lines.
 */
#include "task/coverage.h"

#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "base/format.h"
#include "task/output_line.h"
#include "task/trim.h"

namespace kestrava::task {

namespace {

constexpr size_t kMaxFailLines = 200;

// A run of decimal digits, nothing else.
template <typename T>
bool decimal(std::string_view s, T& out) {
  // The digit check comes first because from_chars alone would accept "-1" and stop quietly at the
  // "x" of "1x". A number too large for T still fails, through ec.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc();
}

// The first n fields of s separated by runs of white space; false when it has fewer.
template <size_t n>
bool firstFields(std::string_view s, std::array<std::string_view, n>& out) {
  constexpr std::string_view ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  for (size_t i = 0; i < n; i++) {
    if (b == std::string_view::npos) return false;
    size_t e = std::min(s.find_first_of(ws, b), s.size());
    out[i] = s.substr(b, e - b);
    // After the last field this is npos, which matters only if another field is still wanted; text
    // beyond the n fields is ignored.
    b = s.find_first_not_of(ws, e);
  }
  return true;
}

// "start.col,end.col stmts count" into a block.
bool parseBlock(std::string_view text, coverBlock& b) {
  std::array<std::string_view, 3> f;
  if (!firstFields(text, f)) return false;
  size_t comma = f[0].find(',');
  if (comma == std::string_view::npos || f[0].find(',', comma + 1) != std::string_view::npos) return false;
  auto start = lineOfSpan(f[0].substr(0, comma));
  auto end = lineOfSpan(f[0].substr(comma + 1));
  // A failure here can leave b half filled, so callers must drop it on false.
  if (!start || !end || !decimal(f[1], b.Stmts) || !decimal(f[2], b.Count)) return false;
  b.Start = *start;
  b.End = *end;
  return true;
}

bool keptFailLine(std::string_view line) {
  // Trimming keeps indented subtest failures, and splitLoc needs it too, since it refuses a path
  // with blanks in it.
  std::string_view t = trimSpace(line);
  if (t.empty()) return false;
  for (std::string_view p : {"FAIL", "--- FAIL", "panic:", "# "})
    if (t.starts_with(p)) return true;
  return splitLoc(t).has_value();
}

}  // namespace

Result<int> lineOfSpan(std::string_view span) {
  int line = 0;
  if (!decimal(span.substr(0, span.find('.')), line)) return Fail(Sprintf("not a line number: %q", span));
  return line;
}

std::string coverKey(std::string_view name) { return std::string(name); }

std::string packageSuffix(std::string_view key) {
  size_t last = key.rfind('/');
  // With the only "/" in front, last - 1 would wrap to npos and the search would find that same
  // slash again, turning "/a.go" into "a.go".
  if (last == std::string_view::npos || last == 0) return std::string(key);
  size_t prev = key.rfind('/', last - 1);
  return std::string(prev == std::string_view::npos ? key : key.substr(prev + 1));
}

coverFiles parseCoverProfile(std::string_view text) {
  coverFiles out;
  // The entries by name as the text holds it, pointing into out's stable nodes: a profile
  // names each file on many lines, and a lookup by view allocates nothing.
  std::unordered_map<std::string_view, coverFile*> byName;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trimSpace(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty() || line.starts_with("mode:")) continue;
    size_t colon = line.rfind(':');
    coverBlock b;
    if (colon == std::string_view::npos || colon == 0 || !parseBlock(line.substr(colon + 1), b)) continue;
    const std::string_view name = line.substr(0, colon);
    coverFile* f;
    if (auto seen = byName.find(name); seen != byName.end()) {
      f = seen->second;
    } else {
      // The views in byName point into the caller's text, while out owns its keys. Names that
      // coverKey maps to one key would share an entry here.
      auto it = out.try_emplace(coverKey(name)).first;
      f = &it->second;
      byName.emplace(name, f);
    }
    f->Blocks.push_back(b);
    f->Total += b.Stmts;
    if (b.Count > 0) f->Hit += b.Stmts;
  }
  return out;
}

std::vector<std::string> coverageFailLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (!keptFailLine(l)) continue;
    // Checked before adding, so exactly 200 kept lines get no note and the 201st is replaced by
    // it.
    if (out.size() == kMaxFailLines) {
      out.push_back(Sprintf("…（失败输出超过 %d 行，已截断）", kMaxFailLines));
      break;
    }
    out.push_back(l);
  }
  return out;
}

std::string coverageFailSummary(int exitCode, const std::vector<std::string>& lines) {
  int64_t cases = 0, packages = 0;
  for (const auto& l : lines) {
    std::string_view t = trimSpace(l);
    if (t.starts_with("--- FAIL")) ++cases;
    // The bare "FAIL" that closes a run has four characters and is not a package;
    // "FAIL\texample.org/m\t0.1s" is.
    if (t.size() > 4 && t.starts_with("FAIL") && (t[4] == '\t' || t[4] == ' ') && !t.starts_with("FAIL\t "))
      ++packages;
  }
  std::string parts;
  if (packages > 0) parts = Sprintf("%d 个包失败", packages);
  if (cases > 0) parts += (parts.empty() ? "" : " · ") + Sprintf("%d 个用例失败", cases);
  if (parts.empty()) parts = "go test 未通过";
  return Sprintf("%s（退出码 %d），覆盖率数字仅供参考", parts, exitCode);
}

}  // namespace kestrava::task
