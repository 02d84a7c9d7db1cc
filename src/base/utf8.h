#pragma once
// UTF-8 helpers with the one decoding rule used throughout: every byte of an invalid or
// truncated sequence (overlong forms, surrogates and values above U+10FFFF included)
// is one code point of its own, shown as U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::utf8 {

inline constexpr char32_t RuneError = 0xFFFD;
inline constexpr char32_t MaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;
  int size;  // bytes taken: 1 to 4; 0 only for an empty input
};

// Decodes the code point that starts at s[pos].
Decoded DecodeRune(std::string_view s, size_t pos = 0);
// Decodes the code point that ends at s[end - 1] (end defaults to the text's end).
Decoded DecodeLastRune(std::string_view s);
Decoded DecodeLastRune(std::string_view s, size_t end);

// Bytes needed to encode r; surrogates and values above U+10FFFF encode as U+FFFD (3).
int RuneLen(char32_t r);
void AppendRune(std::string& out, char32_t r);
std::string EncodeRune(char32_t r);

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool Valid(std::string_view s);
// Whether every byte is below 0x80; long texts are checked 32 bytes at a time.
bool IsASCII(std::string_view s);
// Code points, counting every invalid byte as one.
int64_t RuneCount(std::string_view s);

// UTF-16 units of one code point: 2 above U+FFFF, else 1.
inline int UTF16Len(char32_t r) { return r > 0xFFFF ? 2 : 1; }
// UTF-16 units of a text; every invalid byte is one unit (it becomes U+FFFD).
int64_t UTF16Length(std::string_view s);

std::u16string ToUTF16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string FromUTF16(std::u16string_view s);

}  // namespace kestrava::utf8
