#pragma once
// Whole-buffer conversions between UTF-8 and any charset through ICU converters: UTF-16
// decoding, what ICU leaves pending of GB18030, and ICU's own GB18030 to check the
// table codec against. ICU converts to and from UTF-16; the UTF-8 side of each pass
// is ours, which is several times faster than ICU's UTF-8 converter.
#include <string>
#include <string_view>

namespace kestrava::files::codec {

enum class onError { Stop, Substitute };

// Converts bytes in `charset` (an ICU name) to UTF-8, appending to out. With Stop,
// false as soon as a sequence is illegal or unmapped; with Substitute, ICU's
// substitution character (U+FFFD) stands in and the result is always true.
bool decode(const char* charset, std::string_view src, std::string& out, onError mode);

// Converts UTF-8 to `charset`, appending to out; a byte that is not UTF-8 counts as
// U+FFFD. With Stop, false as soon as a code point has no mapping.
bool encode(const char* charset, std::string_view src, std::string& out, onError mode);

// The number of bytes at the end of GB18030 bytes that do not yet form a character.
size_t gb18030Pending(std::string_view bytes);

}  // namespace kestrava::files::codec
