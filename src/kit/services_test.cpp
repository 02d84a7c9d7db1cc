// Closures posted from other threads run on the UI thread, once each, in order per thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/frame.h"
#include "kit/testing/fake_clipboard.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

TEST(Services, PostFromSeveralThreadsRunsEveryClosureOnceInOrderOnTheUIThread) {
  constexpr int Threads = 4, PerThread = 500;
  testing::Harness h([](Frame&) {});
  h.frame();
  // Atomic because post calls the wakeup on the posting thread.
  std::atomic<int> wakeups = 0;
  h.window.setWakeup([&] { wakeups++; });
  std::thread::id ui = std::this_thread::get_id();
  // Plain data without a lock: the closures that fill it are expected to run inside h.frame(), on
  // the same thread that reads it. Each worker has its own list.
  std::vector<std::vector<int>> seen(Threads);
  bool offThread = false;
  std::vector<std::thread> workers;
  // The workers use this handle by reference, so they must be joined before it goes out of scope.
  Services s = h.window.services();
  for (int t = 0; t < Threads; t++) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < PerThread; i++)
        s.post([&, t, i] {
          if (std::this_thread::get_id() != ui) offThread = true;
          seen[size_t(t)].push_back(i);
        });
    });
  }
  // The UI thread keeps running frames while the workers post.
  int total = 0;
  while (total < Threads * PerThread) {
    h.frame();
    // Counted afresh each round, since the lists keep growing.
    total = 0;
    for (auto& v : seen) total += int(v.size());
    if (total < Threads * PerThread) std::this_thread::yield();
  }
  // All 2000 closures may have run while a worker is still inside its last wakeup call, so the
  // threads are joined before the harness and the counter go away.
  for (auto& w : workers) w.join();
  h.frame();
  EXPECT_FALSE(offThread);
  // Each worker posts 0 to 499 in turn, so its own list must read the same; how the workers
  // interleave is left open.
  for (auto& v : seen) {
    ASSERT_EQ(v.size(), size_t(PerThread));
    for (int i = 0; i < PerThread; i++) ASSERT_EQ(v[size_t(i)], i);
  }
  EXPECT_GT(wakeups.load(), 0);
}

TEST(Services, APostedClosureIsFollowedByAFullFrame) {
  int views = 0, value = 0;
  testing::Harness h([&](Frame&) { views++; });
  h.frame();
  // The post alone must make the window pending, with no redraw call.
  h.window.services().post([&] { value = 7; });
  EXPECT_TRUE(h.window.pending(h.clock.Now()));
  EXPECT_EQ(h.frame(), FrameKind::Full);
  EXPECT_EQ(value, 7);
  // One view pass from the first frame and one from the frame that ran the closure.
  EXPECT_EQ(views, 2);
  EXPECT_FALSE(h.window.pending(h.clock.Now()));
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

TEST(Services, TheClipboardIsTheProcesssWithOrWithoutAWindow) {
  Services none;
  // Relies on no other clipboard being installed when the test starts.
  none.writeClipboard("dropped");  // no clipboard installed: nothing happens
  EXPECT_EQ(none.readClipboard(), "");
  {
    testing::FakeClipboard outer;
    testing::Harness h([](Frame&) {});
    h.window.services().writeClipboard("from the window");
    EXPECT_EQ(outer.text, "from the window");
    {
      testing::FakeClipboard inner;  // the innermost one is installed while it lives
      none.writeClipboard("一 two");
      EXPECT_EQ(inner.text, "一 two");
      EXPECT_EQ(h.window.services().readClipboard(), "一 two");
    }
    // The inner fake's destructor has put outer back. The inner write did not reach it, so its
    // count is still 1.
    EXPECT_EQ(none.readClipboard(), "from the window");
    EXPECT_EQ(outer.writes, 1);
  }
  EXPECT_EQ(none.readClipboard(), "");
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

TEST(Services, DelayedClosuresRunWhenDueInTheOrderTheyFallDue) {
  std::vector<int> ran;
  testing::Harness h([](Frame&) {});
  h.frame();
  Services s = h.window.services();
  s.postAfter(std::chrono::milliseconds(500), [&] { ran.push_back(500); });
  s.postAfter(std::chrono::milliseconds(120), [&] { ran.push_back(120); });
  s.postAfter(std::chrono::milliseconds(120), [&] { ran.push_back(121); });  // ties keep call order
  ASSERT_TRUE(h.window.nextDeadline());
  // The earliest delay sets the deadline, although the 500 ms closure was added first.
  EXPECT_EQ(*h.window.nextDeadline(), h.clock.Now() + std::chrono::milliseconds(120));
  // The clock has not moved, so this frame must leave all three closures waiting.
  h.frame();
  EXPECT_TRUE(ran.empty());
  // One millisecond short of due; the next step lands exactly on 120, which counts as due.
  h.advance(std::chrono::milliseconds(119));
  EXPECT_FALSE(h.window.pending(h.clock.Now()));
  h.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(h.window.pending(h.clock.Now()));
  EXPECT_EQ(h.frame(), FrameKind::Full);
  EXPECT_EQ(ran, (std::vector<int>{120, 121}));
  // Now at 119 + 1 + 400 = 520 ms, past the last closure's time.
  h.advance(std::chrono::milliseconds(400));
  h.frame();
  EXPECT_EQ(ran, (std::vector<int>{120, 121, 500}));
  EXPECT_FALSE(h.window.nextDeadline());
}

TEST(Services, ClosuresOfAWindowThatIsGoneAreDropped) {
  bool ran = false;
  Services s;
  // Its use count shows whether the closures still exist: each one holds a copy, so a count of 1
  // means both were destroyed and not merely left unrun.
  auto held = std::make_shared<int>(0);
  {
    testing::Harness h([](Frame&) {});
    s = h.window.services();
    s.post([held, &ran] { ran = true; });
    s.postAfter(std::chrono::milliseconds(5), [held, &ran] { ran = true; });
  }
  EXPECT_EQ(held.use_count(), 1);  // destroyed with the window, though a handle lives on
  // This handle still points to a core, which refuses closures once closed; the empty handle below
  // has no core and stops at the null check.
  s.postAfter(std::chrono::milliseconds(0), [&] { ran = true; });  // no window: nothing runs
  Services{}.postAfter(std::chrono::milliseconds(0), [&] { ran = true; });
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestrava::kit
