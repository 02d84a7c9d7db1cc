/*
 * Runs both ends of real sockets inside one process, on files in temporary folders. A connect
 * succeeds as soon as the kernel queues it, so most tests dial first and accept afterwards on the
 * same thread. Threads appear where one side would otherwise block the other: a write larger than
 * the buffers, and an Accept that waits for Close.
 */
#include "sys/local_socket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::TempDir;

// The comma expression runs signal during static initialization, so SIGPIPE is ignored before the
// first test starts.
const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

// With 0ms the result is already past when Read compares it with the clock, which makes the read a
// pure look at what is there.
LocalConn::Deadline in(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

// A failed read ends the loop just like the end of the stream, so the caller notices it as a
// string that is too short. The 5 seconds apply to each read, not to the total.
std::string readToEnd(LocalConn& c) {
  std::string out;
  char buf[4096];
  while (auto n = c.Read(buf, sizeof buf, in(5s))) {
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

TEST(LocalSocket, AConnectionBothWaysWithThePeersUserAndAPrivateFile) {
  TempDir dir;
  // A umask of 0 takes no bits away, so 0600 below can come only from Listen itself.
  const mode_t old = umask(0);  // the file's mode must not depend on the umask
  auto l = LocalListener::Listen(dir / "s.sock");
  umask(old);
  ASSERT_TRUE(l) << l.error().Text();
  struct stat st{};
  ASSERT_EQ(lstat((dir / "s.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto c = LocalConnect(dir / "s.sock", 800ms);
  ASSERT_TRUE(c) << c.error().Text();
  auto s = (*l)->Accept();
  ASSERT_TRUE(s) << s.error().Text();
  // Both ends live in this process, so each must see its own effective user.
  EXPECT_EQ((*c)->PeerUid().value(), geteuid());
  EXPECT_EQ((*s)->PeerUid().value(), geteuid());

  // With 1,048,576 bytes, Write has to wait for room several times over; on this thread it would
  // run into its deadline, as nobody would be reading.
  const std::string big(1 << 20, 'x');  // more than the socket buffers hold at once
  std::thread writer([&] {
    ASSERT_TRUE((*c)->Write(big, in(10s)));
    (*c)->CloseWrite();
  });
  EXPECT_EQ(readToEnd(**s), big);
  writer.join();
  ASSERT_TRUE((*s)->Write("ok", in(1s)));
  char buf[4];
  // The buffer has room for 4 bytes but 2 come back: Read returns what it has instead of filling
  // the buffer.
  EXPECT_EQ((*c)->Read(buf, sizeof buf, in(1s)).value(), 2u);
}

TEST(LocalSocket, NobodyListening) {
  TempDir dir;
  { auto gone = LocalListener::Listen(dir / "left.sock"); }  // its file stays, nobody listens
  // A regular file isn't a socket; connecting to it is refused, the same error as for a socket
  // file without a listener.
  testing::WriteAll(dir / "plain", "x");
  for (const std::string name : {"missing.sock", "left.sock", "plain"}) {
    auto c = LocalConnect(dir / name, 800ms);
    ASSERT_FALSE(c) << name;
    EXPECT_TRUE(c.error().Is(kNoListener)) << name << ": " << c.error().Text();
  }
  // The slash makes this one byte longer than the limit, so it fails before a socket is made and
  // with a different kind of error.
  auto longPath = LocalConnect("/" + std::string(MaxLocalPathLen(), 'a'), 800ms);
  ASSERT_FALSE(longPath);
  EXPECT_FALSE(longPath.error().Is(kNoListener));
  EXPECT_FALSE(LocalListener::Listen(dir / "plain"));  // never over an existing file
  EXPECT_FALSE(LocalListener::Listen("/" + std::string(MaxLocalPathLen(), 'a')));
}

TEST(LocalSocket, AReadEndsAtItsDeadline) {
  TempDir dir;
  auto l = LocalListener::Listen(dir / "s.sock");
  ASSERT_TRUE(l);
  auto c = LocalConnect(dir / "s.sock", 800ms);
  ASSERT_TRUE(c);
  char buf[4];
  // Nothing has been accepted or written yet, so this read can end only by its deadline.
  auto r = (*c)->Read(buf, sizeof buf, in(50ms));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "read unix: i/o timeout");
  EXPECT_TRUE(r.error().Is(kTimeout));
  // A deadline already past takes what is there without waiting.
  auto s = (*l)->Accept();
  ASSERT_TRUE(s);
  ASSERT_TRUE((*s)->Write("ab", in(1s)));
  ASSERT_TRUE(Eventually([&] {
    auto got = (*c)->Read(buf, sizeof buf, in(0ms));
    return got && *got == 2;
  }));
  // The two bytes were consumed by the successful try above, so the same read now finds nothing.
  EXPECT_TRUE((*c)->Read(buf, sizeof buf, in(0ms)).error().Is(kTimeout));
}

TEST(LocalSocket, CloseEndsAWaitingAccept) {
  TempDir dir;
  auto l = LocalListener::Listen(dir / "s.sock");
  ASSERT_TRUE(l);
  std::optional<Result<std::unique_ptr<LocalConn>>> got;
  // Close may run before or after this thread reaches poll. Both orders must give the same error,
  // so no sleep is needed.
  std::thread t([&] { got = (*l)->Accept(); });
  (*l)->Close();
  t.join();
  ASSERT_FALSE(*got);
  EXPECT_TRUE(got->error().Is(kListenerClosed));
  auto later = (*l)->Accept();
  ASSERT_FALSE(later);
  EXPECT_TRUE(later.error().Is(kListenerClosed));
}

// One thread serving the listener and its connections: an Accept that also watches comes
// back empty at its deadline and when a watched connection has bytes or its end.
TEST(LocalSocket, AcceptThatWatchesConnections) {
  TempDir dir;
  auto l = LocalListener::Listen(dir / "s.sock");
  ASSERT_TRUE(l);
  auto c = LocalConnect(dir / "s.sock", 800ms);
  ASSERT_TRUE(c);
  auto s = (*l)->Accept(in(5s), {});
  ASSERT_TRUE(s && *s);  // a waiting connection comes first
  // Borrowed pointer: s keeps owning the connection and must outlive the Accept calls that watch
  // it.
  LocalConn* watched[] = {s->get()};
  auto none = (*l)->Accept(in(20ms), watched);
  ASSERT_TRUE(none);
  EXPECT_TRUE(*none == nullptr);  // the deadline: nothing came
  ASSERT_TRUE((*c)->Write("x", in(1s)));
  auto woke = (*l)->Accept(in(10s), watched);
  ASSERT_TRUE(woke);
  EXPECT_TRUE(*woke == nullptr);  // long before the deadline: the watched one has a byte
  char buf[2];
  // The byte has to be taken out here; left unread, it would end the next watching Accept and hide
  // whether the end of the stream does.
  EXPECT_EQ((*s)->Read(buf, sizeof buf, in(0ms)).value_or(0), 1u);
  (*c)->CloseWrite();
  EXPECT_TRUE(*(*l)->Accept(in(10s), watched) == nullptr);  // and its end
  (*l)->Close();
  EXPECT_TRUE((*l)->Accept(in(10s), watched).error().Is(kListenerClosed));
}

TEST(LocalSocket, OwnsPathUntilAnotherListenerTakesIt) {
  TempDir dir;
  auto first = LocalListener::Listen(dir / "s.sock");
  ASSERT_TRUE(first);
  EXPECT_TRUE((*first)->OwnsPath());
  // Removes just the name. The first listener's socket stays open, yet the path is free for the
  // second to bind.
  unlink((dir / "s.sock").c_str());
  EXPECT_FALSE((*first)->OwnsPath());
  auto second = LocalListener::Listen(dir / "s.sock");
  ASSERT_TRUE(second);
  EXPECT_FALSE((*first)->OwnsPath());
  EXPECT_TRUE((*second)->OwnsPath());
}

}  // namespace
}  // namespace kestrava::sys
