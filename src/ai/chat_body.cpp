/*
 * Writes the JSON body of a chat request and reads the reply into plain records.
 * decodeChatResponse parses the text and walks it with eachMember, whose callbacks pass known
 * members to the read functions and ignore the rest. The first member of a wrong type stops the
 * walk, and its error is returned in place of the partly filled response.
 */
#include "ai/chat_body.h"

#include "base/format.h"
#include "base/json.h"

namespace kestrava::ai {
namespace {

using json::Value;

// Applies fn(name, value) to each member in file order, so the last spelling of a name wins.
template <class F>
Result<void> eachMember(const Value& v, std::string_view field, F fn) {
  // Null counts as an object without members, so the target keeps what it had.
  if (v.is_null()) return Ok();
  if (!v.is_object()) return Fail(json::TypeError(field, v, "an object"));
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (auto r = fn(it.key(), it.value()); !r) return r;
  }
  return Ok();
}

// Fills m in place, so a second spelling of "message" merges into the first: a role from one and a
// content from the other both remain.
Result<void> readMessage(const Value& v, chatMessage& m) {
  return eachMember(v, "message", [&](std::string_view name, const Value& x) -> Result<void> {
    if (json::EqualFold(name, "role")) return json::ReadString(x, "role", m.Role);
    if (json::EqualFold(name, "content")) return json::ReadString(x, "content", m.Content);
    return Ok();
  });
}

Result<void> readChoices(const Value& v, std::vector<chatChoice>& out) {
  if (v.is_null()) return Ok();
  if (!v.is_array()) return Fail(json::TypeError("choices", v, "an array"));
  // A later array replaces an earlier one, whereas null, handled above, leaves it alone. A null
  // element still adds a default choice.
  out.clear();
  for (const Value& c : v) {
    chatChoice choice;
    auto r = eachMember(c, "choices", [&](std::string_view name, const Value& x) -> Result<void> {
      if (json::EqualFold(name, "message")) return readMessage(x, choice.Message);
      return Ok();
    });
    if (!r) return r;
    out.push_back(std::move(choice));
  }
  return Ok();
}

Result<void> readError(const Value& v, std::optional<chatError>& out) {
  if (v.is_null()) return Ok();
  // Starts from an error read earlier, so a second object without a message keeps the first one's
  // text. An empty object still sets out, with an empty Message.
  chatError e = out.value_or(chatError{});
  auto r = eachMember(v, "error", [&](std::string_view name, const Value& x) -> Result<void> {
    if (json::EqualFold(name, "message")) return json::ReadString(x, "message", e.Message);
    return Ok();
  });
  if (!r) return r;
  out = std::move(e);
  return Ok();
}

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

// Strings go through AppendQuoted, so quotes or line breaks in a prompt cannot break the JSON. The
// comma precedes every message but the first, and no messages give an empty array.
std::string encodeChatRequest(const chatRequest& r) {
  std::string out = "{\"model\":";
  json::AppendQuoted(out, r.Model);
  out += ",\"messages\":[";
  for (size_t i = 0; i < r.Messages.size(); i++) {
    if (i > 0) out += ',';
    out += "{\"role\":";
    json::AppendQuoted(out, r.Messages[i].Role);
    out += ",\"content\":";
    json::AppendQuoted(out, r.Messages[i].Content);
    out += '}';
  }
  out += "],\"temperature\":";
  out += Sprintf("%v", r.Temperature);
  out += ",\"stream\":";
  out += r.Stream ? "true" : "false";
  out += '}';
  return out;
}

Result<chatResponse> decodeChatResponse(std::string_view body) {
  chatResponse resp;
  // A blank body is an empty response, not a parse error, which lets the caller go by the HTTP
  // status.
  if (blank(body)) return resp;
  auto v = json::Parse(body);
  if (!v) return std::unexpected(v.error());
  auto r = eachMember(*v, "response", [&](std::string_view name, const Value& x) -> Result<void> {
    if (json::EqualFold(name, "choices")) return readChoices(x, resp.Choices);
    if (json::EqualFold(name, "error")) return readError(x, resp.Error);
    return Ok();
  });
  if (!r) return std::unexpected(r.error());
  return resp;
}

}  // namespace kestrava::ai
