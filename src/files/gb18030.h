#pragma once
// GB18030 both ways by tables that are filled once from ICU's converter, so the
// mapping is ICU's while each character costs one lookup.
#include <string>
#include <string_view>

namespace kestrava::files::gb18030 {

// Decodes GB18030 bytes to UTF-8, appending to out; false at the first sequence that
// is illegal, cut short or has no mapping (out then holds a prefix).
bool decode(std::string_view src, std::string& out);

// Encodes UTF-8 as GB18030, appending to out; a byte that is not valid UTF-8 counts
// as U+FFFD. Every code point has a GB18030 form.
void encode(std::string_view src, std::string& out);

}  // namespace kestrava::files::gb18030
