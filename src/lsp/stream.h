#pragma once
// The byte streams a connection runs over: a server's standard output (read) and its
// standard input (written and closed), or one end of a socket pair in tests.
// Thread contract: a reader is used by one thread, except Cancel, which any thread may call;
// a writer's Write is used by one thread, its Close by any thread at any time.
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace kestrava::lsp {

class byteReader {
 public:
  virtual ~byteReader() = default;
  // Up to n bytes into buf; 0 at the end of the stream.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // Makes a waiting and every later Read end as if the stream had ended.
  virtual void Cancel() = 0;
};

class byteWriter {
 public:
  virtual ~byteWriter() = default;
  // All of data, or an error.
  virtual Result<void> Write(std::string_view data) = 0;
  // Closes the stream; a Write in progress finishes first (the descriptor is released after
  // it), later ones fail.
  virtual void Close() = 0;
};

// Reads the bytes of s, which must outlive the reader (tests, benchmarks, fuzzing).
std::unique_ptr<byteReader> BytesReader(std::string_view s);

// Streams over file descriptors, which they own and close.
std::unique_ptr<byteReader> FdReader(int fd);
std::unique_ptr<byteWriter> FdWriter(int fd);

}  // namespace kestrava::lsp
