#pragma once
// A TCP connection to a loopback address, with a time limit on dialling and blocking reads
// and writes. Only loopback peers are dialled: the address comes from a child's output.
//
// Thread contract: one thread reads while another writes; Shutdown may come from any thread
// and ends a read or write that waits.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/fd.h"

namespace kestrava::sys {

// Whether `address` is "127.0.0.1:PORT" or "[::1]:PORT" with a port from 1 to 65535.
bool IsLoopbackAddress(std::string_view address);

class TcpConn {
 public:
  // Connects to a loopback address within `timeout`. Errors read as the go tool's do:
  // "dial tcp 127.0.0.1:PORT: connect: connection refused", "...: i/o timeout".
  static Result<std::unique_ptr<TcpConn>> Dial(std::string_view address, std::chrono::milliseconds timeout);

  // What is there, up to n bytes, waiting for at least one; 0 at the end of the stream.
  Result<size_t> Read(char* buf, size_t n);
  // All of data, however many writes it takes.
  Result<void> Write(std::string_view data);
  // Ends both directions: waiting reads return the end, later writes fail.
  void Shutdown();

 private:
  explicit TcpConn(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

}  // namespace kestrava::sys
