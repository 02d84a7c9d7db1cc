#pragma once
// Reading a fuzzer's bytes as the decisions of a test: numbers in a range, short texts,
// choices. Running out of bytes yields zeros and empty texts, so every input is a case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestrava::fuzz {

class input {
 public:
  input(const uint8_t* data, size_t size) : p_(reinterpret_cast<const char*>(data)), n_(size) {}

  bool empty() const { return n_ == 0; }
  size_t left() const { return n_; }

  uint8_t byte() {
    if (n_ == 0) return 0;
    n_--;
    return uint8_t(*p_++);
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return v;
  }
  uint64_t u64() { return (uint64_t(u32()) << 32) | u32(); }
  // A number in [lo, hi]; one byte for small spans, four for larger ones.
  int64_t in(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    uint64_t span = uint64_t(hi - lo) + 1;
    uint64_t v = span <= 256 ? byte() : u32();
    return lo + int64_t(v % span);
  }
  bool flag() { return byte() & 1; }

  // Up to n bytes.
  std::string_view bytes(size_t n) {
    if (n > n_) n = n_;
    std::string_view s(p_, n);
    p_ += n;
    n_ -= n;
    return s;
  }
  // A text whose length, at most max, comes first.
  std::string_view text(size_t max) { return bytes(size_t(in(0, int64_t(max)))); }
  // The bytes up to the next separator (consumed), or all that is left.
  std::string_view until(char sep) {
    std::string_view rest(p_, n_);
    size_t i = rest.find(sep);
    if (i == std::string_view::npos) return bytes(n_);
    std::string_view s = bytes(i);
    bytes(1);
    return s;
  }
  std::string_view rest() { return bytes(n_); }

 private:
  const char* p_;
  size_t n_;
};

// Reports a broken invariant and aborts, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace kestrava::fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::kestrava::fuzz::fail(#cond, __FILE__, __LINE__))
