#include "app/run/test_marks.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "task/test_funcs.h"

namespace kestrava::app {

namespace {

// Inclusive line ranges, sorted and apart once merged.
using lineRanges = std::vector<std::pair<int64_t, int64_t>>;

void merge(lineRanges& r) {
  std::sort(r.begin(), r.end());
  lineRanges out;
  for (const auto& x : r) {
    if (!out.empty() && x.first <= out.back().second + 1)
      out.back().second = std::max(out.back().second, x.second);
    else
      out.push_back(x);
  }
  r = std::move(out);
}

// Where a line before one change list lies after it: moved by the changes above it, or
// inside a change (nullopt), whose new lines are then scanned anyway.
struct lineMap {
  const editor::changeList& cs;
  // The last change starting at or above the line, or null.
  const editor::change* at(int64_t line) const {
    auto it = std::upper_bound(cs.begin(), cs.end(), line,
                               [](int64_t l, const editor::change& c) { return l < c.oldLine; });
    return it == cs.begin() ? nullptr : &*std::prev(it);
  }
  std::optional<int64_t> map(int64_t line) const {
    const editor::change* c = at(line);
    if (!c) return line;
    if (line <= c->oldEndLine) return std::nullopt;
    return line + (c->newEndLine - c->oldEndLine);
  }
  // A range's ends: an end inside a change widens the range to that change's new lines.
  std::pair<int64_t, int64_t> mapRange(int64_t a, int64_t b) const {
    const editor::change* ca = at(a);
    const editor::change* cb = at(b);
    const int64_t na = !ca ? a : a <= ca->oldEndLine ? ca->newLine : a + (ca->newEndLine - ca->oldEndLine);
    const int64_t nb = !cb ? b : b <= cb->oldEndLine ? cb->newEndLine : b + (cb->newEndLine - cb->oldEndLine);
    return {na, nb};
  }
};

void scanLines(const rope::Text& text, int64_t first, int64_t last, testFuncTable& out) {
  const int64_t from = text.LineStart(first);
  const int64_t to = text.LineEnd(last);
  for (auto& t : task::scanTestFuncs(text.Slice(from, to))) out.emplace(int(first + t.Line), std::move(t.Name));
}

}  // namespace

testFuncTable scanTestTable(const rope::Text& text) {
  // Whole lines go through one reused window of about 1 MiB: a flat copy of a large text
  // costs more in fresh pages than the scan itself.
  constexpr size_t window = size_t(1) << 20;
  testFuncTable out;
  std::string buf;
  buf.reserve(window + (window >> 2));
  int64_t line = 0;  // of buf's start
  auto scan = [&](size_t upTo) {
    const std::string_view part(buf.data(), upTo);
    for (auto& t : task::scanTestFuncs(part)) out.emplace(int(line + t.Line), std::move(t.Name));
    line += std::count(part.begin(), part.end(), '\n');
    buf.erase(0, upTo);
  };
  text.Chunks(0, text.Len(), [&](std::string_view leaf) {
    buf += leaf;
    if (buf.size() >= window) {
      const size_t nl = buf.rfind('\n');
      if (nl != std::string::npos) scan(nl + 1);
    }
    return true;
  });
  scan(buf.size());
  return out;
}

namespace {

// Edits that keep every line count (typing within lines): no entry moves, the table is
// mended in place at the touched lines.
bool keepsLines(const editor::Buffer::changesToResult& log) {
  for (const editor::changeList& cs : log.lists)
    for (const editor::change& c : cs)
      if (c.newEndLine - c.newLine != c.oldEndLine - c.oldLine) return false;
  return true;
}

testFuncTable mendInPlace(testFuncTable table, const editor::Buffer::changesToResult& log) {
  lineRanges dirty;
  for (const editor::changeList& cs : log.lists)
    for (const editor::change& c : cs) dirty.emplace_back(c.newLine, c.newEndLine);
  merge(dirty);
  const int64_t lines = log.text.LineCount();
  for (const auto& [a, b] : dirty) {
    table.erase(table.lower_bound(int(a)), table.upper_bound(int(b)));
    if (a < lines) scanLines(log.text, a, std::min(b, lines - 1), table);
  }
  return table;
}

}  // namespace

testFuncTable updateTestTable(testFuncTable before, const editor::Buffer::changesToResult& log) {
  if (!log.ok) return scanTestTable(log.text);
  if (keepsLines(log)) return mendInPlace(std::move(before), log);
  std::vector<std::pair<int64_t, std::string>> kept;
  kept.reserve(before.size());
  for (auto& [line, name] : before) kept.emplace_back(line, std::move(name));
  lineRanges dirty;
  for (const editor::changeList& cs : log.lists) {
    const lineMap m{cs};
    std::vector<std::pair<int64_t, std::string>> moved;
    moved.reserve(kept.size());
    for (auto& [line, name] : kept)
      if (auto to = m.map(line)) moved.emplace_back(*to, std::move(name));
    kept = std::move(moved);
    for (auto& r : dirty) r = m.mapRange(r.first, r.second);
    for (const editor::change& c : cs) dirty.emplace_back(c.newLine, c.newEndLine);
    merge(dirty);
  }
  const int64_t lines = log.text.LineCount();
  testFuncTable out;
  size_t d = 0;
  for (auto& [line, name] : kept) {
    while (d < dirty.size() && dirty[d].second < line) d++;
    if (d < dirty.size() && dirty[d].first <= line) continue;
    out.emplace(int(line), std::move(name));
  }
  for (const auto& [a, b] : dirty)
    if (a < lines) scanLines(log.text, a, std::min(b, lines - 1), out);
  return out;
}

}  // namespace kestrava::app
