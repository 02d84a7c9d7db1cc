#pragma once
// One JSON-RPC frame body, and the few message shapes the connection builds itself.
// Thread contract: plain values and pure functions, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::lsp {

// The error member of a response; as an Error its text is "lsp: %d %s", its kind "rpcError".
struct rpcError {
  int64_t Code = 0;
  std::string Message;

  Error AsError() const;
};

inline constexpr std::string_view rpcErrorKind = "rpcError";

struct message {
  std::string JSONRPC;
  // The id as its JSON text: an integer, or a string from a server that numbers its own
  // requests that way; echoed unchanged in an answer. None for a notification.
  std::optional<std::string> ID;
  std::string Method;
  std::string Params;  // raw; "null" when the member was null, empty when absent
  std::string Result;  // raw, as Params
  std::optional<rpcError> Error;

  // The id when it is an integer.
  std::optional<int64_t> IntID() const;
};

// A body that is not an object, has an id that is neither an integer nor a string, or a
// member of the wrong type does not decode.
Result<message> decodeMessage(std::string_view body);
// Members left out when absent or empty; raw members must each be one JSON value.
Result<std::string> encodeMessage(const message& m);

// Whether the text is exactly one JSON value.
bool validJSON(std::string_view text);
// The sections a configuration request asks for, in order; none when it does not decode.
std::vector<std::string> configSections(std::string_view params);
// The answer to an edit the server asked to apply.
std::string applyEditResult(bool applied, std::string_view failureReason);

}  // namespace kestrava::lsp
