#pragma once
// The adapter's wire form: Content-Length framed messages, the first reading of every
// incoming frame, and the text of a failed response. Internal to the dap module.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrava::dap {

// The longest frame body accepted; a longer announced length ends the connection.
inline constexpr int64_t kMaxFrame = 64 << 20;

// One incoming frame as far as the client reads it; body is the raw JSON text of the
// body member ("" when there is none).
struct message {
  std::string type;
  std::string event;
  int64_t seq = 0;
  int64_t requestSeq = 0;
  bool success = false;
  std::string command;
  std::string text;  // the response's message member
  std::string body;
};

// Reads frames from a byte source (read up to n bytes; 0 at the end) through a buffer of
// 4096 bytes. Used by one thread.
class frameReader {
 public:
  using Source = std::function<Result<size_t>(char* buf, size_t n)>;
  explicit frameReader(Source src) : src_(std::move(src)) {}
  // The next frame's body. Errors: a read error or the end of the stream, "dap: 缺少
  // Content-Length", "dap: 非法的 Content-Length %q", "dap: Content-Length %d 超过上限".
  Result<std::string> readFrame();

 private:
  Result<std::string> readLine();
  Result<void> fill();

  Source src_;
  std::string buf_;
  size_t pos_ = 0;
};

// The frame's message; nothing when it is not a JSON object (such a frame is skipped). A
// response whose members have the wrong types is skipped too.
std::optional<message> decodeMessage(std::string_view frame);

// A request frame, header included; arguments is a JSON text or empty for none.
std::string encodeRequest(int64_t seq, std::string_view command, std::string_view arguments);

// s without the ASCII white space around it.
std::string_view trimSpace(std::string_view s);

// The error of a response whose success is false.
Error failure(const message& resp, std::string_view command);

}  // namespace kestrava::dap
