/*
 * Hands each log line to the current sink, or to stderr while none is set. The sink pointer is
 * swapped and copied under one lock, but the sink runs outside it, so several threads can be
 * inside it at once and it must guard its own state, as the capture does with its mutex.
 */
#include "base/log.h"

#include <cstdio>
#include <memory>

namespace kestrava {

namespace {

std::mutex sinkMu;
// Shared so that a line in flight keeps its sink alive while another thread swaps it.
std::shared_ptr<const LogSink> currentSink;

void toStderr(std::string_view line) {
  // One write for text and line break, so lines of different threads do not mix.
  std::string s(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
  auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(sinkMu);
  auto prev = std::move(currentSink);
  currentSink = std::move(next);
  // Copied, not moved: a LogLine in flight may still be calling it.
  return prev ? *prev : LogSink();
}

void LogLine(std::string_view line) {
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(sinkMu);
    sink = currentSink;
  }
  if (sink) {
    (*sink)(line);
  } else {
    toStderr(line);
  }
}

LogCapture::LogCapture() {
  previous_ = SetLogSink([this](std::string_view line) {
    std::lock_guard lock(mu_);
    lines_.emplace_back(line);
  });
}

LogCapture::~LogCapture() { SetLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::string LogCapture::Text() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += '\n';
    out += lines_[i];
  }
  return out;
}

void LogCapture::Clear() {
  std::lock_guard lock(mu_);
  lines_.clear();
}

}  // namespace kestrava
