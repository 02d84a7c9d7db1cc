#pragma once
// The JSON-RPC 2.0 connection to one language server: framed messages written to its input
// and read from its output, requests awaited under the caller's context, notifications both
// ways, and answers to the requests servers send to the client.
// Thread contract: call, notify, send and close may be used from any thread at once. The
// notification handler runs on the reader thread (one at a time, in arrival order) and must
// not block; the configuration and apply-edit handlers run on short answer threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lsp/message.h"
#include "lsp/stream.h"

namespace kestrava::lsp {

// What a request waits under: a deadline and a cancellation.
struct Context {
  std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
  std::stop_token Stop;

  static Context WithTimeout(std::chrono::steady_clock::duration d, std::stop_token stop = {});
  // The same cancellation, with a deadline no later than d from now.
  Context Within(std::chrono::steady_clock::duration d) const;
  // The error of an ended context: "context deadline exceeded" or "context canceled".
  std::optional<Error> Err() const;
};

inline constexpr std::string_view deadlineExceededKind = "deadlineExceeded";
inline constexpr std::string_view canceledKind = "canceled";

using LogFn = std::function<void(std::string_view line)>;
// A server notification: its method and raw params.
using NotifyFn = std::function<void(std::string_view method, std::string_view params)>;
// The value of one configuration section as JSON text; none gives null.
using ConfigFn = std::function<std::optional<std::string>(std::string_view section)>;

struct ApplyEditResult {
  bool Applied = false;
  std::string FailureReason;
};
// Applies the edit of a workspace/applyEdit request (its raw params).
using ApplyEditFn = std::function<ApplyEditResult(std::string_view params)>;

struct connHandlers {
  NotifyFn onNotify;
  ConfigFn onConfig;        // none: every section gets the Go server's hint settings
  ApplyEditFn onApplyEdit;  // none: edits are refused ("not supported")
  LogFn logf;
};

// A reader with a 4096-byte buffer over a byte stream.
class bufReader {
 public:
  explicit bufReader(byteReader& r) : r_(r) {}
  // One line up to and including "\n" (or the text before the end, with an error).
  Result<void> ReadLine(std::string& line, size_t limit);
  // Exactly n bytes.
  Result<void> ReadFull(std::string& out, size_t n);

 private:
  Result<bool> fill();

  byteReader& r_;
  char buf_[4096];
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Bodies above this are refused; the connection ends as on an unreadable stream.
inline constexpr int64_t maxFrameBody = int64_t(256) << 20;

// Reads one frame's body: a header of lines ended by an empty one, holding Content-Length.
Result<std::string> readFrame(bufReader& r);

// The connection's error texts.
inline constexpr std::string_view connClosedText = "lsp: 连接已关闭";

class conn {
 public:
  virtual ~conn() = default;
  // One request; the raw result text (empty when the response had none) or the error.
  virtual Result<std::string> call(const Context& ctx, std::string_view method, std::string_view params) = 0;
  // One notification; returns once it is queued. Empty params are sent as null.
  virtual Result<void> notify(std::string_view method, std::string_view params) = 0;
  virtual Result<void> send(message m) = 0;
  // One notification whose params (one JSON value) are made on the writer thread when its
  // turn comes, in order with everything sent before and after: a whole document's text is
  // encoded there, not on the caller's thread.
  virtual Result<void> notifyLater(std::string_view method, std::function<std::string()> params) = 0;
  // Ends the connection: waiting calls fail, the writer stops and the output is closed.
  virtual void close() = 0;
  virtual bool closed() const = 0;
};

// Starts the writer and reader threads over the two streams. Destroying the connection
// closes it, ends its reader and waits for its threads.
std::unique_ptr<conn> newConn(std::unique_ptr<byteWriter> w, std::unique_ptr<byteReader> r, connHandlers h);

}  // namespace kestrava::lsp
