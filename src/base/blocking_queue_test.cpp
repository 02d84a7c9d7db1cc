/*
 * Exercises BlockingQueue from one thread and from several: order, the three answers of a timed
 * pop, bulk push and pop, waiting while full, and release by Close or a stop token. Tests that
 * need a blocked thread start a std::jthread and give it time with a short sleep or with
 * eventually. What another thread writes is either atomic or read only after that thread is
 * joined. Readers that loop on Pop are ended by Close, so Close has to come before their join.
 */
#include "base/blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Waits (bounded, against a hang) until cond holds.
template <class F>
bool eventually(F cond) {
  auto end = std::chrono::steady_clock::now() + 20s;
  // The condition is tested before the deadline, so one that already holds returns true without a
  // sleep.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(BlockingQueue, KeepsOrderAndEndsAfterCloseOnceDrained) {
  BlockingQueue<std::string> q(4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.Push("v" + std::to_string(i)));
  EXPECT_EQ(q.Size(), 4u);
  q.Close();
  EXPECT_FALSE(q.Push("late"));  // refused, nothing dropped from what was queued
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q.Pop(), "v" + std::to_string(i));
  // Asked twice: the end is a lasting state, not a signal that one reader uses up.
  EXPECT_EQ(q.Pop(), std::nullopt);
  EXPECT_EQ(q.Pop(), std::nullopt);
  q.Close();
  EXPECT_TRUE(q.Closed());
}

TEST(BlockingQueue, PopUntilTellsValueTimeOutAndEnd) {
  BlockingQueue<int> q(2);
  // Open but empty for the whole 10 ms, so the answer is a time-out and not the end.
  auto t = q.PopFor(10ms);
  EXPECT_EQ(t.status, PopStatus::TimedOut);
  EXPECT_FALSE(t.value);
  ASSERT_TRUE(q.Push(7));
  q.Close();
  auto v = q.PopUntil(std::chrono::steady_clock::now());  // a past deadline still takes what is there
  EXPECT_EQ(v.status, PopStatus::Value);
  EXPECT_EQ(v.value, 7);
  auto e = q.PopFor(10s);  // closed and empty: answers at once
  EXPECT_EQ(e.status, PopStatus::Closed);
}

TEST(BlockingQueue, PopSomeTakesWhatIsThereUpToItsRoomAndWakesAFullWriter) {
  BlockingQueue<int> q(4);
  std::vector<int> got;
  EXPECT_EQ(q.PopSomeUntil(got, 8, std::chrono::steady_clock::now() + 10ms), PopStatus::TimedOut);
  std::vector<int> four{1, 2, 3, 4};
  ASSERT_TRUE(q.PushAll(four));
  std::atomic<bool> pushed = false;
  // Declared after q and pushed, so it is destroyed, and thereby joined, before the objects its
  // lambda refers to.
  std::jthread writer([&] {
    EXPECT_TRUE(q.Push(5));  // waits: the queue is full
    pushed = true;
  });
  EXPECT_EQ(q.PopSomeUntil(got, 3, std::chrono::steady_clock::now()), PopStatus::Value);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));  // no more than asked, oldest first
  EXPECT_TRUE(eventually([&] { return pushed.load(); }));  // the queue went below half
  // Only after pushed was seen: a Close while the writer still waited would refuse the 5.
  q.Close();
  // Appends to got instead of replacing it: 4 was left behind and 5 came from the writer, after
  // the 1, 2, 3 taken before.
  EXPECT_EQ(q.PopSomeUntil(got, 8, std::chrono::steady_clock::now() + 10s), PopStatus::Value);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(q.PopSomeUntil(got, 8, std::chrono::steady_clock::now() + 10s), PopStatus::Closed);
}

TEST(BlockingQueue, WriterWaitsWhileFullUntilAReaderMakesRoom) {
  BlockingQueue<int> q(2);
  ASSERT_TRUE(q.Push(1));
  ASSERT_TRUE(q.Push(2));
  std::atomic<bool> pushed = false;
  std::jthread writer([&] {
    EXPECT_TRUE(q.Push(3));
    pushed = true;
  });
  // A fixed sleep, because the check is that something does not happen. A writer that starts late
  // can't make it fail.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(pushed);  // still waiting: nothing was dropped or squeezed in
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_TRUE(eventually([&] { return pushed.load(); }));
  EXPECT_EQ(q.Pop(), 2);
  EXPECT_EQ(q.Pop(), 3);
}

TEST(BlockingQueue, PushAllLargerThanTheQueueWaitsForRoomAndKeepsOrder) {
  BlockingQueue<int> q(4);
  std::vector<int> got;
  std::jthread reader([&] {
    while (auto v = q.Pop()) got.push_back(*v);
  });
  std::vector<int> batch(100);
  for (int i = 0; i < 100; ++i) batch[i] = i;
  EXPECT_TRUE(q.PushAll(batch));
  // Ends the reader's loop once it has taken the last value; the join then makes got readable
  // without a lock.
  q.Close();
  reader.join();
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);

  BlockingQueue<int> closing(2);
  std::jthread closer([&] {
    // Closed only once two are in: a close before the call would refuse all five.
    EXPECT_TRUE(eventually([&] { return closing.Size() == 2; }));
    closing.Close();
  });
  std::vector<int> five{1, 2, 3, 4, 5};
  // False although 1 and 2 went in: true would mean the whole batch was accepted.
  EXPECT_FALSE(closing.PushAll(five));  // two fit, then the close ends the wait
  EXPECT_EQ(closing.Pop(), 1);
  EXPECT_EQ(closing.Pop(), 2);
  EXPECT_EQ(closing.Pop(), std::nullopt);
}

TEST(BlockingQueue, StopOrCloseReleasesAWaitingWriter) {
  struct Case {
    const char* name;
    bool byClose;
  };
  for (Case c : {Case{"stop", false}, Case{"close", true}}) {
    SCOPED_TRACE(c.name);
    BlockingQueue<int> q(1);
    ASSERT_TRUE(q.Push(1));
    // -1 stands for no answer yet, 0 for refused and 1 for accepted.
    std::atomic<int> result = -1;
    // The jthread passes its own token to the lambda, which is how request_stop below reaches the
    // waiting Push.
    std::jthread writer([&](std::stop_token st) { result = q.Push(2, st) ? 1 : 0; });
    // If the writer is slower than this, Push meets the stop or close on arrival and is refused
    // all the same, as the queue is full.
    std::this_thread::sleep_for(20ms);
    if (c.byClose) {
      q.Close();
    } else {
      writer.request_stop();
    }
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(q.Size(), 1u);
  }
}

TEST(BlockingQueue, PushWithAStopAlreadyRequestedStillUsesAFreeSlot) {
  BlockingQueue<int> q(1);
  std::stop_source src;
  src.request_stop();
  EXPECT_TRUE(q.Push(1, src.get_token()));
  EXPECT_FALSE(q.Push(2, src.get_token()));  // full: gives up at once instead of waiting
}

TEST(BlockingQueue, CloseWakesWaitingReaders) {
  BlockingQueue<int> q(4);
  std::atomic<int> ended = 0;
  std::vector<std::jthread> readers;
  // Several waiters, so a Close that woke just one would leave the others asleep.
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      if (!q.Pop()) ++ended;
    });
  }
  std::jthread timed([&] {
    // A wait that ran out would answer TimedOut and leave the count at 3.
    if (q.PopFor(60s).status == PopStatus::Closed) ++ended;
  });
  std::this_thread::sleep_for(20ms);
  q.Close();
  // Destroying the jthreads joins them, so the count is final when it is read.
  readers.clear();
  timed.join();
  EXPECT_EQ(ended, 4);
}

TEST(BlockingQueue, ManyWritersAndReadersLoseNothingAndKeepEachWritersOrder) {
  constexpr int kWriters = 4, kReaders = 3, kEach = 20000;
  BlockingQueue<std::pair<int, int>> q(16);
  // One list per reader, so the readers need no lock among themselves.
  std::vector<std::vector<std::pair<int, int>>> got(kReaders);
  {
    // The scopes set the order: the inner one joins the writers, Close then tells the readers that
    // nothing more comes, and the outer one joins them before got is read.
    std::vector<std::jthread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&, r] {
        while (auto v = q.Pop()) got[r].push_back(*v);
      });
    }
    {
      std::vector<std::jthread> writers;
      for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
          for (int i = 0; i < kEach; ++i) ASSERT_TRUE(q.Push({w, i}));
        });
      }
    }
    q.Close();
  }
  std::vector<int> count(kWriters, 0);
  for (auto& list : got) {
    // Starts at -1 so that value 0 passes the strict comparison, which also catches a value seen
    // twice by one reader.
    std::vector<int> last(kWriters, -1);
    for (auto [w, i] : list) {
      EXPECT_GT(i, last[w]);  // one reader sees each writer's values in order
      last[w] = i;
      ++count[w];
    }
  }
  // A lost value would give 19999 here, one handed to two readers 20001.
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(count[w], kEach);
}

}  // namespace
}  // namespace kestrava
