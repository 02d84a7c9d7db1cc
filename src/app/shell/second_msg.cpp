// The hand-over message as it crosses the socket.
#include <algorithm>

#include "app/shell/instance.h"
#include "base/json.h"
#include "base/utf8.h"

namespace kestrava::app {
namespace {

// The elements gather in a local list that is moved out only once all of them have proved to be
// strings, so a bad one leaves out as it was. Null counts as no arguments and leaves out alone.
Result<void> readArgs(const json::Value& v, std::vector<std::string>& out) {
  if (v.is_null()) return Ok();
  if (!v.is_array()) return Fail(json::TypeError("args", v, "a list"));
  std::vector<std::string> args;
  for (const json::Value& a : v) {
    if (!a.is_string()) return Fail(json::TypeError("args", a, "a string"));
    args.push_back(a.get<std::string>());
  }
  out = std::move(args);
  return Ok();
}

}  // namespace

Result<std::string> encodeSecondMsg(const secondMsg& m) {
  // The JSON writer would put U+FFFD for a byte that is not UTF-8: another path than given.
  auto valid = [](std::string_view s) { return utf8::Valid(s); };
  // Checked before a byte is written, so a bad path gives an error and no partial message.
  if (!valid(m.app) || !valid(m.wd) || !std::all_of(m.args.begin(), m.args.end(), valid))
    return Fail("转交消息含有不是 UTF-8 的路径");
  std::string out = "{\"app\":";
  json::AppendQuoted(out, m.app);
  out += ",\"args\":[";
  for (size_t i = 0; i < m.args.size(); i++) {
    // The comma goes before every element but the first, so an empty list comes out as [].
    if (i) out += ',';
    json::AppendQuoted(out, m.args[i]);
  }
  out += "],\"wd\":";
  json::AppendQuoted(out, m.wd);
  out += '}';
  return out;
}

// A message must be an object, but its members may come in any order, and an absent one keeps the
// default of secondMsg. The first member of a wrong type fails the whole message.
Result<secondMsg> decodeSecondMsg(std::string_view text) {
  auto v = json::Parse(text);
  if (!v) return Fail(v.error());
  if (!v->is_object()) return Fail(json::TypeError("message", *v, "an object"));
  secondMsg m;
  for (const auto& [k, member] : v->items()) {
    Result<void> r;
    if (json::EqualFold(k, "app")) {
      r = json::ReadString(member, "app", m.app);
    } else if (json::EqualFold(k, "args")) {
      r = readArgs(member, m.args);
    } else if (json::EqualFold(k, "wd")) {
      r = json::ReadString(member, "wd", m.wd);
    }
    if (!r) return Fail(r.error());
  }
  return m;
}

}  // namespace kestrava::app
