#include "base/close_all.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Something that is closed; its close blocks until the test "kills" it.
struct Hung {
  std::promise<void> killed;
  std::shared_future<void> wait = killed.get_future().share();
  std::atomic<bool> closing = false, closed = false;
};

TEST(CloseAll, ReturnsWhenTheBoundPassesAndLeavesHungClosesRunning) {
  FakeClock clock;
  std::vector<std::shared_ptr<Hung>> hung;
  std::vector<std::function<void()>> closers;
  for (int i = 0; i < 3; i++) {
    auto h = std::make_shared<Hung>();
    hung.push_back(h);
    closers.push_back([h] {
      h->closing = true;
      h->wait.wait();
      h->closed = true;
    });
  }
  auto waiting = std::async(std::launch::async, [&] { return CloseAll(std::move(closers), 5s, clock); });
  for (auto& h : hung) {
    while (!h->closing) std::this_thread::sleep_for(1ms);
  }
  // The closes started at once; the wait goes on while the clock stays before the bound.
  clock.Advance(4999ms);
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  clock.Advance(1ms);
  const bool returned = waiting.wait_for(10s) == std::future_status::ready;
  if (!returned) clock.Advance(std::chrono::hours(1));  // so the failing test still ends
  ASSERT_TRUE(returned);
  EXPECT_EQ(waiting.get(), 3u);
  // Still running, and each still owns its client.
  for (auto& h : hung) {
    EXPECT_FALSE(h->closed);
    EXPECT_GE(h.use_count(), 2);
  }
  for (auto& h : hung) h->killed.set_value();
  for (auto& h : hung) {
    while (!h->closed) std::this_thread::sleep_for(1ms);
  }
}

TEST(CloseAll, QuickClosesReturnBeforeTheClockMoves) {
  FakeClock clock;
  std::atomic<int> done = 0;
  std::vector<std::function<void()>> closers(3, [&] { ++done; });
  EXPECT_EQ(CloseAll(std::move(closers), 5s, clock), 0u);
  EXPECT_EQ(done, 3);
}

TEST(CloseAll, NothingToClose) {
  FakeClock clock;
  EXPECT_EQ(CloseAll({}, 5s, clock), 0u);
  EXPECT_EQ(CloseAll({}, 0s), 0u);
}

}  // namespace
}  // namespace kestrava
