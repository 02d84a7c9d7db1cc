#include "base/json.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"

namespace kestrava::json {

namespace {

// Deeper nesting is refused: every reader of a Value walks it recursively.
constexpr size_t MaxDepth = 512;

// Builds a Value like nlohmann's DOM parser, except that an object keeps a repeated member
// name as a member of its own instead of overwriting the first one in place. Members
// gather in a list of their own until the object closes: the object's own pairs have a
// const name, so growing it would copy every earlier member, strings and all.
class Builder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  bool null() { return add(Value()); }
  bool boolean(bool v) { return add(Value(v)); }
  bool number_integer(number_integer_t v) { return add(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return add(Value(v)); }
  bool string(string_t& v) { return add(Value(std::move(v))); }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Value::object()); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    failed_ = true;
    errorAt_ = position;
    overflow_ = ex.id == 406;  // a number too large for a double
    return false;
  }

  Value& root() { return root_; }
  bool failed() const { return failed_; }
  bool tooDeep() const { return tooDeep_; }
  std::size_t errorAt() const { return errorAt_; }
  bool overflow() const { return overflow_; }

 private:
  struct Open {
    Value* v;
    std::vector<std::pair<std::string, Value>> members;  // an object's, until it closes
  };

  // Places v in the innermost open container and returns where it now lives.
  Value* place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Open& top = stack_.back();
    if (top.v->is_array()) {
      auto& arr = top.v->get_ref<Value::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    top.members.emplace_back(std::move(key_), std::move(v));
    return &top.members.back().second;
  }
  bool add(Value v) {
    place(std::move(v));
    return true;
  }
  bool open(Value v) {
    if (stack_.size() >= MaxDepth) {
      tooDeep_ = true;
      return false;
    }
    Value* at = place(std::move(v));
    stack_.push_back({at, {}});
    return true;
  }
  bool close() {
    Open& top = stack_.back();
    if (top.v->is_object()) {
      // ordered_map is a vector of pairs; appending to it directly keeps repeated names.
      auto& members = static_cast<Value::object_t::Container&>(top.v->get_ref<Value::object_t&>());
      members.reserve(top.members.size());
      for (auto& [k, x] : top.members) members.emplace_back(std::move(k), std::move(x));
    }
    stack_.pop_back();
    return true;
  }

  Value root_;
  std::vector<Open> stack_;
  std::string key_;
  bool failed_ = false, tooDeep_ = false;
  std::size_t errorAt_ = 0;
  bool overflow_ = false;
};

// Where the nesting first goes deeper than MaxDepth: the byte after that opener.
std::size_t tooDeepAt(std::string_view text) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MaxDepth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

enum class Fault { Syntax, NumberRange, Depth };

// Line and column as nlohmann counts them: lines from 1, columns as the bytes read on the line.
Error syntaxError(std::string_view text, std::size_t position, Fault fault) {
  size_t end = std::min(position, text.size());
  int64_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::string_view what = fault == Fault::NumberRange ? "number out of range"
                          : fault == Fault::Depth     ? "nesting too deep"
                                                      : "syntax error";
  return Errorf("%s at line %d, column %d", what, line, int64_t(position - lineStart));
}

}  // namespace

Result<Value> Parse(std::string_view text) {
  Builder b;
  bool ok = false;
  try {
    ok = Value::sax_parse(text.begin(), text.end(), &b);
  } catch (const nlohmann::json::exception&) {
    // Nothing in the builder throws, but no exception may leave this module.
    return Fail("syntax error");
  }
  if (b.tooDeep()) return Fail(syntaxError(text, tooDeepAt(text), Fault::Depth));
  if (!ok || b.failed())
    return Fail(syntaxError(text, b.errorAt(), b.overflow() ? Fault::NumberRange : Fault::Syntax));
  return std::move(b.root());
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

std::string_view KindName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::object: return "an object";
    case Value::value_t::array: return "an array";
    case Value::value_t::string: return "a string";
    case Value::value_t::boolean: return "a boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "a number";
    default: return "a value";
  }
}

Error TypeError(std::string_view field, const Value& v, std::string_view want) {
  return Errorf("cannot read %s: %s where %s is expected", field, KindName(v), want);
}

Result<void> ReadString(const Value& v, std::string_view field, std::string& out) {
  if (v.is_null()) return Ok();
  if (!v.is_string()) return Fail(TypeError(field, v, "a string"));
  out = v.get_ref<const std::string&>();
  return Ok();
}

Result<void> ReadBool(const Value& v, std::string_view field, bool& out) {
  if (v.is_null()) return Ok();
  if (!v.is_boolean()) return Fail(TypeError(field, v, "a boolean"));
  out = v.get<bool>();
  return Ok();
}

Result<void> ReadFloat32(const Value& v, std::string_view field, float& out) {
  if (v.is_null()) return Ok();
  if (!v.is_number()) return Fail(TypeError(field, v, "a number"));
  // is_number_integer holds for unsigned numbers too, so they are told apart first.
  double d = v.is_number_unsigned()  ? double(v.get<uint64_t>())
             : v.is_number_integer() ? double(v.get<int64_t>())
                                     : v.get<double>();
  // Half an ulp above the largest float rounds to infinity; so does anything the parser
  // already made infinite.
  if (!(std::fabs(d) < 0x1.ffffffp127)) {
    return Fail(Errorf("cannot read %s: number out of range for a 32-bit float", field));
  }
  float f = float(d);
  out = f;
  return Ok();
}

Result<void> ReadInt64(const Value& v, std::string_view field, int64_t& out) {
  if (v.is_null()) return Ok();
  if (!v.is_number()) return Fail(TypeError(field, v, "an integer"));
  if (v.is_number_float()) return Fail(Errorf("cannot read %s: not an integer literal", field));
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    return Fail(Errorf("cannot read %s: number out of range for a 64-bit integer", field));
  }
  out = v.get<int64_t>();
  return Ok();
}

void AppendQuoted(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  AppendEscaped(out, s);
  out += '"';
}

void AppendEscaped(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII runs are copied whole: a document's text goes through here.
    size_t run = i;
    while (run < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[run]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++run;
    }
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
    }
    unsigned char c = s[i];
    if (c >= 0x80) {
      auto d = utf8::DecodeRune(s, i);
      if (d.rune == utf8::RuneError && d.size == 1) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(s.substr(i, size_t(d.size)));
      }
      i += size_t(d.size);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
    ++i;
  }
}

}  // namespace kestrava::json
