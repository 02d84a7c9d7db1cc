#pragma once
// Byte-scanning kernels behind summaries and in-leaf lookups. They work on raw leaf
// bytes and use 16-byte vector compares where the target has them.
#include <cstddef>
#include <cstdint>

#include "rope/node.h"

namespace kestrava::rope::scan {

// A piece's summary and whether it is entirely valid UTF-8.
struct Info {
  Summary sum;
  bool valid = true;
};

// Counts any bytes by the decoding rule (an invalid byte is one code point and unit).
Info Full(const char* p, size_t n);
// Copies n bytes to dst and counts them, in one pass over ASCII.
Info CopyCount(char* dst, const char* src, size_t n);
// Counts a piece cut out of valid UTF-8: only a sequence cut at either end can be
// invalid, which lets the counting skip decoding.
Info OfValidCut(const char* p, size_t n);

int64_t CountByte(const char* p, size_t n, char c);
// The index of the k-th (from 0) occurrence of c, or n when there are fewer.
size_t NthByte(const char* p, size_t n, char c, int64_t k);
// The index of the k-th (from 0) occurrence of c counting from the end, or n.
size_t NthByteBack(const char* p, size_t n, char c, int64_t k);
// In valid UTF-8: the index where code point k (from 0) starts, or n past the end.
size_t NthRuneValid(const char* p, size_t n, int64_t k);

// Where UTF-16 position u falls in a piece: the byte index and code-point count of
// the first code point that does not fit in the remaining units (or the end).
struct UnitPos {
  size_t byte;
  int64_t runes;
};
UnitPos OfUnitValid(const char* p, size_t n, int64_t u);
// The same, scanning from the end of a valid piece with the given summary.
UnitPos OfUnitValidBack(const char* p, size_t n, int64_t u, const Summary& sum);
// In valid UTF-8: the index of the k-th (from 0) code point counting from the end.
size_t NthRuneValidBack(const char* p, size_t n, int64_t k);
UnitPos OfUnitAny(const char* p, size_t n, int64_t u);

// The byte length of the valid sequence starting at p[0] (1 for ASCII), 0 when the
// byte starts no valid sequence within n bytes.
int SeqLen(const unsigned char* p, size_t n);

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// True when the piece ends inside a sequence that more bytes could still complete.
bool EndsOpen(const char* p, size_t n);

}  // namespace kestrava::rope::scan
