#pragma once
// Reads a child's output stream to its end as text lines. A line ends at "\n"; a "\r" just
// before it is dropped, as is one at the very end; a last line without "\n" counts too. A
// line longer than the limit arrives in pieces of the limit's size, the last piece being the
// rest, and reading goes on: the child is never cut off for printing a long line.
//
// Thread contract: Run on one thread; Cancel from any thread, at any time.
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/fn_ref.h"
#include "sys/fd.h"

namespace kestrava::sys {

class LineReader {
 public:
  // Takes the stream (made non-blocking here). Fails only when no event descriptor is left.
  static Result<std::unique_ptr<LineReader>> Make(Fd stream, size_t maxLine);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Calls onLine for each line and afterRead once the lines of one read are out; either
  // returning false stops. Returns at the end of the stream, on a read error, on such a stop
  // or when cancelled; the stream is closed then.
  void Run(FnRef<bool(std::string_view)> onLine, FnRef<bool()> afterRead);
  // Ends a Run that waits for output (a descendant may hold the stream open forever).
  void Cancel();

 private:
  LineReader(Fd stream, Fd wake, size_t maxLine) : stream_(std::move(stream)), wake_(std::move(wake)), max_(maxLine) {}

  Fd stream_;
  Fd wake_;
  const size_t max_;
};

}  // namespace kestrava::sys
