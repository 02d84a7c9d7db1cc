#pragma once
// A validating pull reader over one JSON text: the protocol decoders walk a frame once,
// taking what they know and keeping the rest as the exact text received.
// Strings are unescaped as they are read; an invalid UTF-8 byte inside one becomes U+FFFD.
// Thread contract: one cursor, one thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fn_ref.h"

namespace kestrava::lsp {

class jsonCursor {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object, Bad };

  explicit jsonCursor(std::string_view text) : s_(text) {}

  // The kind of the next value (blanks skipped); Bad at the end or before a stray byte.
  Kind Peek();
  // Consumes a null when one is next.
  bool TakeNull();

  // Calls fn for every member of the object that is next, with the member's name; fn must
  // consume the member's value (read it or Skip it).
  Result<void> Members(FnRef<Result<void>(std::string_view name)> fn);
  // Calls fn for every element of the array that is next; fn must consume the element.
  Result<void> Elements(FnRef<Result<void>()> fn);

  // The readers fail on a value of another kind; a null is for the caller to take first.
  Result<void> ReadString(std::string& out);
  Result<void> ReadInt(int64_t& out);  // integer literals in the 64-bit range only
  Result<void> ReadBool(bool& out);
  // Skips one value, checking it, and returns its text as received.
  Result<std::string_view> Skip();

  // Fails unless only blanks remain.
  Result<void> End();

  // A syntax error at the current place.
  Error Bad(std::string_view what) const;

 private:
  void blanks();
  Result<void> literal(std::string_view word);
  Result<void> number();
  Result<void> skipString();
  Result<void> skipValue(int depth);
  Result<void> readStringBody(std::string& out);

  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace kestrava::lsp
