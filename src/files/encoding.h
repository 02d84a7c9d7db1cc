#pragma once
// Text encodings at the file boundary: every text inside the program is UTF-8; a file
// keeps the encoding (and byte-order mark) it was found in when written back.
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrava::files {

enum class fileEncoding : int { UTF8 = 0, UTF8BOM, UTF16LE, UTF16BE, GB18030 };

// The status bar's name of an encoding; GB18030 is shown as "GBK".
std::string_view encodingLabel(fileEncoding e);

struct decoded {
  std::string text;  // UTF-8, carriage returns kept
  fileEncoding enc = fileEncoding::UTF8;
  bool ok = false;  // recognised as text; otherwise text holds the bytes as they were
};

// Finds the encoding of file bytes and decodes them: a byte-order mark, else valid
// UTF-8, else clean GB18030. Takes the bytes by value so that UTF-8 moves through.
decoded decodeFile(std::string bytes);

// The text of the bytes after a UTF-16 byte-order mark: a last odd byte is dropped and
// every surrogate that is not part of a pair becomes U+FFFD.
std::string decodeUTF16(std::string_view bytes, bool bigEndian);

// The file bytes of a text in an encoding, its byte-order mark included. Bytes of the
// text that are not valid UTF-8 are written as U+FFFD in the UTF-16 and GB18030 forms.
// Never fails: every text can be written.
Result<std::string> encodeFile(std::string_view text, fileEncoding enc);

// The length of bytes read up to a size limit once a character cut at the limit is
// dropped: UTF-8 back to a sequence boundary; UTF-16 after its mark to an even length
// without a trailing high surrogate; GB18030 without the bytes its codec leaves
// pending. Call it only on a read that stopped at the limit.
size_t completeLength(std::string_view bytes);

}  // namespace kestrava::files
