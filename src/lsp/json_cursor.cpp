/*
 * Reads JSON text in place by moving one offset, i_, forward through s_. A caller looks at the
 * kind of the next value with Peek and calls the matching reader, while Members and Elements pass
 * control to a callback for each value inside. Skip checks a value without decoding it and hands
 * back its raw text, and End confirms that nothing follows. After an error neither the offset nor
 * the depth is wound back, so reading cannot simply resume.
 */
#include "lsp/json_cursor.h"

#include <limits>

#include "base/format.h"
#include "base/utf8.h"

namespace kestrava::lsp {

namespace {

// Deeper nesting than any protocol record uses; it bounds the recursion of hostile input.
constexpr int maxDepth = 512;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hex digit, which callers must test before using the value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Error jsonCursor::Bad(std::string_view what) const {
  return Errorf("json: %s at offset %d", what, int64_t(i_));
}

void jsonCursor::blanks() {
  while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
}

// The first character alone decides, so "tru" still counts as Bool and fails only when it is read.
// Blanks are consumed, which lets the readers rely on s_[i_] being the first character of the
// value. Bad covers both the end of the text and an unexpected character.
jsonCursor::Kind jsonCursor::Peek() {
  blanks();
  if (i_ >= s_.size()) return Kind::Bad;
  switch (s_[i_]) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default: return s_[i_] == '-' || isDigit(s_[i_]) ? Kind::Number : Kind::Bad;
  }
}

// False is not an error. A misspelt "nul" gives false too, with the cursor still on the n, so the
// reader called next reports it.
bool jsonCursor::TakeNull() {
  if (Peek() != Kind::Null || !literal("null")) return false;
  return true;
}

// Does not look at what follows the word: in "nullx" the x is left for the separator check or for
// End to refuse.
Result<void> jsonCursor::literal(std::string_view word) {
  if (s_.substr(i_, word.size()) != word) return Fail(Bad("invalid literal"));
  i_ += word.size();
  return Ok();
}

// The callback must consume exactly one value, with a reader or Skip, since a separator or the
// closing brace is expected right after it.
Result<void> jsonCursor::Members(FnRef<Result<void>(std::string_view name)> fn) {
  if (Peek() != Kind::Object) return Fail(Bad("object expected"));
  if (++depth_ > maxDepth) return Fail(Bad("nesting too deep"));
  ++i_;
  blanks();
  // One buffer serves all members of this object, so the name passed to fn is valid only during
  // that call.
  std::string name;
  // The empty object is handled only here, before the loop. After a comma a name is required, so
  // {"a":1,} is refused.
  if (i_ < s_.size() && s_[i_] == '}') {
    ++i_;
    --depth_;
    return Ok();
  }
  for (;;) {
    if (Peek() != Kind::String) return Fail(Bad("member name expected"));
    ++i_;
    if (auto r = readStringBody(name); !r) return r;
    blanks();
    if (i_ >= s_.size() || s_[i_] != ':') return Fail(Bad("':' expected"));
    ++i_;
    if (auto r = fn(name); !r) return r;
    blanks();
    if (i_ < s_.size() && s_[i_] == ',') {
      ++i_;
      continue;
    }
    if (i_ < s_.size() && s_[i_] == '}') break;
    return Fail(Bad("',' or '}' expected"));
  }
  ++i_;
  --depth_;
  return Ok();
}

// As with Members, the callback must consume exactly one value. In [1,] it is called on the
// closing bracket, where Peek gives Bad and the readers fail.
Result<void> jsonCursor::Elements(FnRef<Result<void>()> fn) {
  if (Peek() != Kind::Array) return Fail(Bad("array expected"));
  if (++depth_ > maxDepth) return Fail(Bad("nesting too deep"));
  ++i_;
  blanks();
  if (i_ < s_.size() && s_[i_] == ']') {
    ++i_;
    --depth_;
    return Ok();
  }
  for (;;) {
    if (auto r = fn(); !r) return r;
    blanks();
    if (i_ < s_.size() && s_[i_] == ',') {
      ++i_;
      continue;
    }
    if (i_ < s_.size() && s_[i_] == ']') break;
    return Fail(Bad("',' or ']' expected"));
  }
  ++i_;
  --depth_;
  return Ok();
}

Result<void> jsonCursor::ReadString(std::string& out) {
  if (Peek() != Kind::String) return Fail(Bad("string expected"));
  ++i_;
  return readStringBody(out);
}

// After the opening quote; leaves the cursor after the closing one.
Result<void> jsonCursor::readStringBody(std::string& out) {
  // Clearing first lets Members reuse one buffer for successive names.
  out.clear();
  for (;;) {
    size_t run = i_;
    // Plain ASCII is gathered into a run and appended in one go; the loop stops at whatever needs
    // a closer look.
    while (run < s_.size()) {
      unsigned char c = s_[run];
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    out.append(s_.data() + i_, run - i_);
    i_ = run;
    if (i_ >= s_.size()) return Fail(Bad("unterminated string"));
    unsigned char c = s_[i_];
    if (c == '"') {
      ++i_;
      return Ok();
    }
    if (c < 0x20) return Fail(Bad("control character in string"));
    if (c >= 0x80) {
      auto d = utf8::DecodeRune(s_, i_);
      // The size tells an invalid byte from a real U+FFFD in the text, which is three bytes long
      // and is copied as it stands.
      if (d.rune == utf8::RuneError && d.size == 1) {
        utf8::AppendRune(out, utf8::RuneError);
      } else {
        out.append(s_.substr(i_, size_t(d.size)));
      }
      i_ += size_t(d.size);
      continue;
    }
    // A backslash escape.
    if (i_ + 1 >= s_.size()) return Fail(Bad("unterminated string"));
    char e = s_[i_ + 1];
    i_ += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Reads four hex digits at the given offset without moving the cursor, so that a possible
        // second half can be tried first. Gives -1 when the text ends early or a digit is wrong.
        auto unit = [&](size_t at) -> int32_t {
          if (at + 4 > s_.size()) return -1;
          int32_t v = 0;
          for (size_t k = at; k < at + 4; ++k) {
            int h = hexValue(s_[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          return v;
        };
        int32_t u = unit(i_);
        if (u < 0) return Fail(Bad("invalid \\u escape"));
        i_ += 4;
        char32_t r = char32_t(u);
        if (u >= 0xD800 && u < 0xDC00 && s_.substr(i_, 2) == "\\u") {
          int32_t lo = unit(i_ + 2);
          if (lo >= 0xDC00 && lo < 0xE000) {
            r = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(lo) - 0xDC00);
            i_ += 6;
          }
        }
        // A lone surrogate cannot be UTF-8: it reads as U+FFFD.
        utf8::AppendRune(out, r >= 0xD800 && r < 0xE000 ? utf8::RuneError : r);
        break;
      }
      default: return Fail(Bad("invalid escape"));
    }
  }
}

// Checks the JSON number grammar and moves the cursor only on success, so errors point at the
// start of the number. After a leading 0 no further digit is taken: in "01" the 1 is left over and
// refused by whoever reads on.
Result<void> jsonCursor::number() {
  size_t j = i_;
  if (j < s_.size() && s_[j] == '-') ++j;
  if (j >= s_.size() || !isDigit(s_[j])) return Fail(Bad("invalid number"));
  if (s_[j] == '0') {
    ++j;
  } else {
    while (j < s_.size() && isDigit(s_[j])) ++j;
  }
  if (j < s_.size() && s_[j] == '.') {
    ++j;
    if (j >= s_.size() || !isDigit(s_[j])) return Fail(Bad("invalid number"));
    while (j < s_.size() && isDigit(s_[j])) ++j;
  }
  if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
    ++j;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
    if (j >= s_.size() || !isDigit(s_[j])) return Fail(Bad("invalid number"));
    while (j < s_.size() && isDigit(s_[j])) ++j;
  }
  i_ = j;
  return Ok();
}

Result<void> jsonCursor::ReadInt(int64_t& out) {
  if (Peek() != Kind::Number) return Fail(Bad("number expected"));
  size_t start = i_;
  if (auto r = number(); !r) return r;
  std::string_view lit = s_.substr(start, i_ - start);
  bool neg = lit[0] == '-';
  if (neg) lit.remove_prefix(1);
  // The negative side reaches one further: 9223372036854775808 is allowed after a minus sign only.
  uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                       : uint64_t(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  for (char c : lit) {
    // A fraction or exponent is refused even when the value is whole, as in 1.0 or 1e3. The cursor
    // already stands past the number, so the error names the saved start.
    if (!isDigit(c)) return Fail(Errorf("json: not an integer at offset %d", int64_t(start)));
    uint64_t d = uint64_t(c - '0');
    // Tested before multiplying, so v cannot wrap. With v = 922337203685477580 and d = 8 the
    // positive limit gives 922337203685477579 and refuses, while the negative one gives
    // 922337203685477580 and accepts.
    if (v > (limit - d) / 10) return Fail(Errorf("json: integer out of range at offset %d", int64_t(start)));
    v = v * 10 + d;
  }
  // Negated while unsigned, because the magnitude of the smallest int64_t does not fit in an
  // int64_t.
  out = neg ? int64_t(0 - v) : int64_t(v);
  return Ok();
}

Result<void> jsonCursor::ReadBool(bool& out) {
  if (Peek() != Kind::Bool) return Fail(Bad("boolean expected"));
  // Set from the first letter before the spelling is checked, so out means something only when the
  // result is a success.
  out = s_[i_] == 't';
  return literal(out ? "true" : "false");
}

// Expects the cursor on the opening quote. Refuses the same malformed strings as readStringBody
// but leaves bytes from 0x80 up unchecked, so the text Skip returns may hold invalid UTF-8.
Result<void> jsonCursor::skipString() {
  ++i_;
  for (;;) {
    while (i_ < s_.size()) {
      unsigned char c = s_[i_];
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    if (i_ >= s_.size()) return Fail(Bad("unterminated string"));
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      return Ok();
    }
    if (c != '\\') return Fail(Bad("control character in string"));
    if (i_ + 1 >= s_.size()) return Fail(Bad("unterminated string"));
    char e = s_[i_ + 1];
    i_ += 2;
    if (e == 'u') {
      // The cursor moves along with the digits, so the error offset is that of the bad one.
      for (size_t k = 0; k < 4; ++k, ++i_) {
        if (i_ >= s_.size() || hexValue(s_[i_]) < 0) return Fail(Bad("invalid \\u escape"));
      }
    } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
      return Fail(Bad("invalid escape"));
    }
  }
}

// depth starts from depth_ and grows in step with it, so values skipped inside Members or Elements
// count against the same limit.
Result<void> jsonCursor::skipValue(int depth) {
  if (depth > maxDepth) return Fail(Bad("nesting too deep"));
  switch (Peek()) {
    case Kind::Null: return literal("null");
    case Kind::Bool: return literal(s_[i_] == 't' ? "true" : "false");
    case Kind::Number: return number();
    case Kind::String: return skipString();
    case Kind::Array: return Elements([&] { return skipValue(depth + 1); });
    case Kind::Object: return Members([&](std::string_view) { return skipValue(depth + 1); });
    case Kind::Bad: break;
  }
  return Fail(Bad(i_ >= s_.size() ? "unexpected end" : "unexpected character"));
}

// Blanks are passed before start is taken, so the result begins and ends exactly with the value.
// It is a view into the cursor's text, not a copy.
Result<std::string_view> jsonCursor::Skip() {
  blanks();
  size_t start = i_;
  if (auto r = skipValue(depth_); !r) return Fail(r.error());
  return s_.substr(start, i_ - start);
}

// Meant for after the outermost value; trailing blanks are accepted.
Result<void> jsonCursor::End() {
  blanks();
  if (i_ != s_.size()) return Fail(Bad("text after the value"));
  return Ok();
}

}  // namespace kestrava::lsp
