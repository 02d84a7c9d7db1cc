#pragma once
// Unix-domain stream sockets on a path: a listener, connections whose reads and writes end
// at a deadline, and the user id of the process at the other end (SO_PEERCRED).
//
// Thread contract: a connection belongs to one thread at a time. A listener's Accept runs
// on one thread; Close may come from any thread and ends an Accept that waits.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/fd.h"

namespace kestrava::sys {

// The kind of LocalConnect's error when nobody listens at the path: no file there, or a
// socket file whose listener has gone (connection refused).
inline constexpr std::string_view kNoListener = "NoListener";
// The kind of the error of a dial, read or write that reached its time limit ("i/o timeout").
inline constexpr std::string_view kTimeout = "Timeout";
// The kind of Accept's error once the listener was closed.
inline constexpr std::string_view kListenerClosed = "ListenerClosed";

// The longest path a socket address holds.
size_t MaxLocalPathLen();

class LocalConn {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Takes a connected socket; it is made non-blocking.
  explicit LocalConn(Fd fd);

  // The effective user id of the process at the other end, as the kernel recorded it when
  // that process connected or listened.
  Result<uid_t> PeerUid() const;
  // What is there, up to n bytes, waiting for at least one; 0 at the end of the stream.
  // An error of kind kTimeout once the deadline has passed; a deadline already past reads
  // only what is there.
  Result<size_t> Read(char* buf, size_t n, Deadline deadline);
  // All of data before the deadline.
  Result<void> Write(std::string_view data, Deadline deadline);
  // Ends this side's writing: the peer reads the end of the stream.
  void CloseWrite();

 private:
  friend class LocalListener;  // watches the descriptor while it waits for a connection
  Fd fd_;
};

// Connects to the socket at path within timeout (a listener whose queue of connections is
// full is waited for until then).
Result<std::unique_ptr<LocalConn>> LocalConnect(const std::string& path, std::chrono::milliseconds timeout);

class LocalListener {
 public:
  // Binds a new socket file at path, mode 0600 whatever the umask, and listens. A file
  // already there is an error.
  static Result<std::unique_ptr<LocalListener>> Listen(const std::string& path);
  ~LocalListener();
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;

  // Waits for the next connection; an error of kind kListenerClosed once Close was called.
  Result<std::unique_ptr<LocalConn>> Accept();
  // The same, but it also comes back without a connection (nullptr) at the deadline or as
  // soon as one of the watched connections has something to read or its end, so one thread
  // can serve the listener and the connections it holds.
  Result<std::unique_ptr<LocalConn>> Accept(LocalConn::Deadline deadline, std::span<LocalConn* const> watched);
  // Ends a waiting Accept and every later one; the socket file stays. Any thread.
  void Close();
  // Whether path still names the socket file this listener bound (same device and inode),
  // not one another process bound after removing it.
  bool OwnsPath() const;
  const std::string& Path() const { return path_; }

 private:
  LocalListener(std::string path, Fd fd, Fd wake, dev_t dev, ino_t ino);
  std::string path_;
  Fd fd_, wake_;
  dev_t dev_;
  ino_t ino_;
};

}  // namespace kestrava::sys
