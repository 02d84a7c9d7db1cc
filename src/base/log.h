#pragma once
// The process log: one formatted line at a time, handed to a sink that the program
// replaces (the log file) and tests capture. Until a sink is set, lines go to stderr.
// Any thread may log; a sink is called from the logging thread and must not log itself.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace kestrava {

// Receives one line, without a line break.
using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink and returns the previous one; an empty sink restores stderr.
LogSink SetLogSink(LogSink sink);

// Hands one line to the sink.
void LogLine(std::string_view line);

// Formats with Sprintf and logs the result as one line.
template <typename... A>
void Logf(std::string_view format, const A&... args) {
  LogLine(Sprintf(format, args...));
}

// Collects every line logged while it lives (tests); restores the previous sink after.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // All lines joined with "\n".
  std::string Text() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace kestrava
