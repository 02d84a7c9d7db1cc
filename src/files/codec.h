#pragma once
// Whole-buffer conversions through ICU converters, for the encodings that need a codec.
#include <string>
#include <string_view>

namespace kestrava::files::codec {

enum class onError { Stop, Substitute };

// Converts src from the converter `from` to the converter `to` (ICU names) in one
// pass, appending to out. With Stop, false as soon as a sequence is illegal or
// cannot be mapped (out then holds a prefix); with Substitute, ICU's substitution
// characters stand in and the result is always true.
bool convert(const char* to, const char* from, std::string_view src, std::string& out, onError mode);

// The number of bytes at the end of GB18030 bytes that do not yet form a character.
size_t gb18030Pending(std::string_view bytes);

}  // namespace kestrava::files::codec
