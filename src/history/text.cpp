// The store's texts: the size message, the time label and line endings.
#include <time.h>

#include "base/format.h"
#include "history/store.h"
#include "sys/path.h"

namespace kestrava::history {

// Whole-number division gives 4 for the limit, while the size keeps one decimal: 7444890 bytes
// read as 7.1.
std::string histSkipMessage(std::string_view path, int64_t size) {
  return Sprintf("本地历史：%s 超过 %d MB 上限（当前 %.1f MB），该文件不会有历史快照", sys::BaseName(path),
                 kMaxSnapshotBytes / 1048576, double(size) / 1048576);
}

std::string historyTime(int64_t unixMillis) {
  time_t t = time_t(unixMillis / 1000), now = time_t(historyNow() / 1000);
  struct tm at, today;
  localtime_r(&t, &at);
  localtime_r(&now, &today);
  // The year is compared too, or the same day of another year would pass for today.
  if (at.tm_year == today.tm_year && at.tm_yday == today.tm_yday) {
    return Sprintf("今天 %02d:%02d:%02d", at.tm_hour, at.tm_min, at.tm_sec);
  }
  return Sprintf("%02d-%02d %02d:%02d", at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min);
}

std::string applyEOL(std::string_view text, std::string_view ending) {
  if (ending != "\r\n") return std::string(text);
  std::string out;
  // Leaves room for one added byte per 32; text with shorter lines just makes the string grow.
  out.reserve(text.size() + text.size() / 32);
  size_t i = 0;
  while (i < text.size()) {
    size_t lf = text.find('\n', i);
    if (lf == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    // A carriage return already before the line feed is the same ending.
    size_t end = lf > i && text[lf - 1] == '\r' ? lf - 1 : lf;
    out.append(text.substr(i, end - i));
    out.append("\r\n");
    i = lf + 1;
  }
  return out;
}

}  // namespace kestrava::history
