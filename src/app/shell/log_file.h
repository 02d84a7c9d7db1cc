#pragma once
// The program's log file: "kestrava.log" in the cache folder, kept below 4 MiB by moving a
// larger one to "kestrava.log.1" at start. Every line of the process log (Logf) goes to the
// file and to standard error, stamped with the local date and time.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::app {

// The size a log may reach before the next start moves it aside.
inline constexpr int64_t kLogLimit = 4 * 1024 * 1024;

// Opens the log (rotating it first) and sends every log line there and to standard error.
// Returns the log's path, or "" when there is no cache folder or the file cannot be opened
// (the program then logs to standard error only). Main thread, once, before other threads.
std::string SetupLog();

// Moves the file at path to path + ".1" (replacing an older copy) when it is larger than
// limit bytes; a failed move is logged and the old file is kept for appending.
void rotateLog(const std::string& path, int64_t limit);

// The path SetupLog opened, "" before or without one (the Help menu's log items use it).
const std::string& logPath();

// One log line as written: "YYYY/MM/DD HH:MM:SS.uuuuuu message\n" in local time, the line
// break added only when the message has none.
std::string logLine(std::string_view message);

}  // namespace kestrava::app
