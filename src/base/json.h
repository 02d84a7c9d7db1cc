#pragma once
// Lenient JSON reading over nlohmann-json, and the string quoting of our writers.
// Include this only from .cpp files: the library is slow to compile.
//
// The reading rules of our state files: member names match ignoring ASCII case, members a
// record does not know are ignored, a null leaves a field as it was, and types are strict
// (a string where a number belongs is an error, as is a number out of range for its field).
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kestrava::json {

using Value = nlohmann::ordered_json;

// Parses one JSON text. Objects keep every member in file order, a repeated name included,
// so that a record reader applying members one by one lets the last spelling win.
// A syntax error names only its line and column: nlohmann's own message quotes the text
// around the error, which may be a secret.
Result<Value> Parse(std::string_view text);

// ASCII-only case folding, the rule for member names.
bool EqualFold(std::string_view a, std::string_view b);

// Field readers: a null leaves `out` as it is; a value of another type, or a number that does
// not fit, is an error that names `field` and the kind of value but never the value itself.
Result<void> ReadString(const Value& v, std::string_view field, std::string& out);
Result<void> ReadBool(const Value& v, std::string_view field, bool& out);
// Any number that rounds to a finite 32-bit float.
Result<void> ReadFloat32(const Value& v, std::string_view field, float& out);
// Only integer literals within the 64-bit signed range (4.0 and 1e2 are refused).
Result<void> ReadInt64(const Value& v, std::string_view field, int64_t& out);

// "null", "a string", "an object", ... for error texts.
std::string_view KindName(const Value& v);
// The error of a value of the wrong kind for `field`.
Error TypeError(std::string_view field, const Value& v, std::string_view want);

// Appends s as a JSON string: quotes, backslash and control characters escaped, other
// characters as UTF-8; every invalid byte becomes U+FFFD.
void AppendQuoted(std::string& out, std::string_view s);
// The same without the quotes, for a string written in pieces that each end on a character
// boundary.
void AppendEscaped(std::string& out, std::string_view s);

}  // namespace kestrava::json
