#pragma once
// The chat-completions request and response bodies and their JSON forms.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::ai {

struct chatMessage {
  std::string Role;     // "role"
  std::string Content;  // "content"
};

// Encoded with its members in this order.
struct chatRequest {
  std::string Model;                  // "model"
  std::vector<chatMessage> Messages;  // "messages"
  double Temperature = 0;             // "temperature"
  bool Stream = false;                // "stream"
};

struct chatChoice {
  chatMessage Message;  // "message"
};

struct chatError {
  std::string Message;  // "message"
};

struct chatResponse {
  std::vector<chatChoice> Choices;  // "choices"
  std::optional<chatError> Error;   // "error"
};

// Compact JSON; invalid UTF-8 bytes become U+FFFD.
std::string encodeChatRequest(const chatRequest& r);

// Member names match ignoring ASCII case, unknown members are ignored and a null leaves a
// member unset; a value of the wrong type is an error. An empty body (nothing but white
// space) is an empty response.
Result<chatResponse> decodeChatResponse(std::string_view body);

}  // namespace kestrava::ai
