/*
 * Dials a TCP peer on the loopback interface and moves bytes over a blocking socket. One parser
 * serves both the address check and Dial, so what the check accepts is what Dial will try. Dial
 * connects in non-blocking mode to keep its time limit, then switches the socket to blocking
 * before a TcpConn takes it over.
 */
#include "sys/tcp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <optional>

namespace kestrava::sys {
namespace {

// Room for either address family; len is the size of the one filled in, which connect needs.
struct Parsed {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

std::optional<int> parsePort(std::string_view s) {
  int port = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  // The end check refuses trailing text: "80a" stops at the "a". "99999" parses whole but fails
  // the range.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<Parsed> parseLoopback(std::string_view address) {
  Parsed out;
  // Matched as literal text with no name lookup, so "localhost:80" is refused. "[::1]:8080"
  // without its first 6 characters leaves "8080".
  if (address.starts_with("[::1]:")) {
    auto port = parsePort(address.substr(6));
    if (!port) return std::nullopt;
    auto* a = reinterpret_cast<sockaddr_in6*>(&out.addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(uint16_t(*port));
    a->sin6_addr = in6addr_loopback;
    out.len = sizeof *a;
    return out;
  }
  if (address.starts_with("127.0.0.1:")) {
    auto port = parsePort(address.substr(10));
    if (!port) return std::nullopt;
    auto* a = reinterpret_cast<sockaddr_in*>(&out.addr);
    a->sin_family = AF_INET;
    a->sin_port = htons(uint16_t(*port));
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    out.len = sizeof *a;
    return out;
  }
  return std::nullopt;
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) { return parseLoopback(address).has_value(); }

Result<std::unique_ptr<TcpConn>> TcpConn::Dial(std::string_view address, std::chrono::milliseconds timeout) {
  const std::string what = "dial tcp " + std::string(address);
  auto target = parseLoopback(address);
  if (!target) return Fail(what + ": not a loopback address");
  Fd fd(socket(target->addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return Fail(SysError(what + ": socket", errno));
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&target->addr), target->len) != 0) {
    // EINPROGRESS only says that the handshake goes on; the socket turns writable once it ends.
    if (errno != EINPROGRESS) return Fail(SysError(what + ": connect", errno));
    pollfd p{fd.Get(), POLLOUT, 0};
    int rc;
    while ((rc = poll(&p, 1, int(timeout.count()))) < 0 && errno == EINTR) {
    }
    if (rc == 0) return Fail(what + ": i/o timeout");
    // A refused connection also ends the poll, so the outcome must be read from SO_ERROR, where 0
    // means connected.
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return Fail(SysError(what + ": connect", err));
  }
  // Blocking from here on; small frames go out at once.
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  int one = 1;
  setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The constructor is private, out of reach for make_unique.
  return std::unique_ptr<TcpConn>(new TcpConn(std::move(fd)));
}

Result<size_t> TcpConn::Read(char* buf, size_t n) { return ReadSome(fd_.Get(), buf, n); }

Result<void> TcpConn::Write(std::string_view data) {
  // send may take only part: if 6 of 10 bytes go, the next round sends the other 4. Empty data
  // succeeds without a call.
  while (!data.empty()) {
    // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
    ssize_t put = send(fd_.Get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError("write tcp", errno));
    }
    data.remove_prefix(size_t(put));
  }
  return Ok();
}

// Wakes a thread waiting in Read or Write but leaves the descriptor open, so its number cannot be
// reused under that thread.
void TcpConn::Shutdown() { shutdown(fd_.Get(), SHUT_RDWR); }

}  // namespace kestrava::sys
