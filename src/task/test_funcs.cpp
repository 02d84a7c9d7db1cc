#include "task/test_funcs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "task/go_patterns.h"

namespace kestrava::task {

namespace {

// Calls f(start, end, index) for each line of the text, end excluding the line feed, until
// f returns false.
template <typename F>
void eachLine(std::string_view text, F f) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0;; ++i) {
    auto* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!f(std::string_view(p, (nl ? nl : end) - p), i) || !nl) return;
    p = nl + 1;
  }
}

// Line feeds in [p, p+n), eight bytes at a time: the rescan after a keystroke counts the lines
// of the whole text. Each byte lane of acc counts its hits; the lanes are summed before one
// can overflow.
int64_t countLF(const char* p, size_t n) {
  constexpr uint64_t lf = 0x0a0a0a0a0a0a0a0aULL, low7 = 0x7f7f7f7f7f7f7f7fULL;
  int64_t count = 0;
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t acc = 0;
    for (int k = 0; k < 255 && i + 8 <= n; k++, i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      w ^= lf;  // a line feed byte is now zero
      const uint64_t nonzero = (((w & low7) + low7) | w) & ~low7;
      acc += (~nonzero & ~low7) >> 7;
    }
    // Pairs of lanes into 16-bit lanes (at most 510 each), then their sum.
    const uint64_t pairs = (acc & 0x00ff00ff00ff00ffULL) + ((acc >> 8) & 0x00ff00ff00ff00ffULL);
    count += int64_t((pairs * 0x0001000100010001ULL) >> 48);
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

}  // namespace

std::vector<testFuncInfo> scanTestFuncs(std::string_view text) {
  std::vector<testFuncInfo> out;
  constexpr std::string_view kFunc = "\nfunc ";
  int line = 0;
  size_t counted = 0;  // line feeds before here are in `line`
  auto tryLine = [&](size_t start) {
    line += static_cast<int>(countLF(text.data() + counted, start - counted));
    counted = start;
    std::string_view l = text.substr(start, text.find('\n', start) - start);
    std::string_view name = l.substr(kFunc.size() - 1);
    if (!name.starts_with("Test") && !name.starts_with("Benchmark") && !name.starts_with("Fuzz")) return;
    // The pattern never crosses a line feed, so one line gives the same match as the text.
    if (auto m = TestFuncPattern().Find(l); m && m->start() == 0) {
      auto a = m->groups[1], b = m->groups[2];
      out.push_back({std::string(l.substr(a.start, a.end - a.start)) + std::string(l.substr(b.start, b.end - b.start)),
                     line});
    }
  };
  if (text.starts_with(kFunc.substr(1))) tryLine(0);
  for (size_t from = 0;;) {
    auto* hit = static_cast<const char*>(memmem(text.data() + from, text.size() - from, kFunc.data(), kFunc.size()));
    if (!hit) return out;
    from = hit - text.data() + 1;
    tryLine(from);
  }
}

std::optional<std::string> testFuncAt(std::string_view text, int line) {
  auto funcs = scanTestFuncs(text);
  auto it = std::find_if(funcs.rbegin(), funcs.rend(), [&](const testFuncInfo& f) { return f.Line <= line; });
  if (it == funcs.rend()) return std::nullopt;
  bool closed = false;
  eachLine(text, [&](std::string_view l, int i) {
    if (i >= line) return false;
    closed = i > it->Line && l.starts_with('}');
    return !closed;
  });
  if (closed) return std::nullopt;
  return it->Name;
}

std::string lineAt(std::string_view text, int line) {
  std::string out;
  if (line < 0) return out;
  eachLine(text, [&](std::string_view l, int i) {
    if (i < line) return true;
    while (l.ends_with('\r')) l.remove_suffix(1);
    out = l;
    return false;
  });
  return out;
}

std::string packagePattern(std::string_view root, std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  std::string folder(sep != std::string_view::npos && sep > 0 ? path.substr(0, sep) : path);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  bool inside = !root.empty() && folder.starts_with(root) &&
                (folder.size() == root.size() || root.ends_with('/') || folder[root.size()] == '/');
  if (!inside) return folder;
  std::string_view rest = std::string_view(folder).substr(root.size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return rest.empty() ? "." : "./" + std::string(rest);
}

}  // namespace kestrava::task
