// Any file bytes: when they are recognised as text, the text is UTF-8 and writing it
// in the found encoding and reading that back gives the same text (UTF-8 files byte for
// byte); a read cut anywhere is trimmed to no more than it holds.
#include <cstdint>
#include <string>

#include "common/fuzz_input.h"
#include "common/utf8_model.h"
#include "files/encoding.h"

namespace kestrava::fuzz {
namespace {

void run(input& in) {
  std::string bytes(in.rest());
  size_t cut = bytes.empty() ? 0 : size_t(bytes[0]) % (bytes.size() + 1);
  FUZZ_CHECK(files::completeLength(std::string_view(bytes).substr(0, cut)) <= cut);

  files::decoded d = files::decodeFile(bytes);
  if (!d.ok) {
    FUZZ_CHECK(d.text == bytes);
    return;
  }
  // Only the body after a UTF-8 mark is taken as it is, unchecked.
  if (d.enc != files::fileEncoding::UTF8BOM) FUZZ_CHECK(validUTF8(d.text));
  FUZZ_CHECK(!files::encodingLabel(d.enc).empty());
  auto written = files::encodeFile(d.text, d.enc);
  FUZZ_CHECK(written.has_value());
  if (d.enc == files::fileEncoding::UTF8 || d.enc == files::fileEncoding::UTF8BOM)
    FUZZ_CHECK(*written == bytes);
  files::decoded back = files::decodeFile(*written);
  FUZZ_CHECK(back.ok && back.text == d.text);
  // The same encoding is found again, but GB18030 text without non-ASCII bytes is UTF-8.
  FUZZ_CHECK(back.enc == d.enc ||
             (d.enc == files::fileEncoding::GB18030 && back.enc == files::fileEncoding::UTF8));

  // Any text can be written in every encoding.
  for (auto e : {files::fileEncoding::UTF8, files::fileEncoding::UTF8BOM, files::fileEncoding::UTF16LE,
                 files::fileEncoding::UTF16BE, files::fileEncoding::GB18030})
    FUZZ_CHECK(files::encodeFile(bytes, e).has_value());
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
