/*
 * Checks that BoundedQueue drops what finds it full, keeps the order of the rest, and ends a
 * waiting Pop on a stop request.
 */
#include "base/bounded_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

TEST(BoundedQueue, NinthOfEightIsDroppedAndOrderKept) {
  BoundedQueue<std::string> q(8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(q.TryPush("m" + std::to_string(i)));
  EXPECT_FALSE(q.TryPush("m8"));
  EXPECT_EQ(q.Size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q.TryPop(), "m" + std::to_string(i));
  EXPECT_EQ(q.TryPop(), std::nullopt);
  // Room again once taken out.
  EXPECT_TRUE(q.TryPush("again"));
  EXPECT_EQ(q.TryPop(), "again");
}

TEST(BoundedQueue, ReaderOnAnotherThreadGetsEveryAcceptedValue) {
  BoundedQueue<int> q(8);
  std::vector<int> got;
  std::jthread reader([&](std::stop_token st) {
    while (auto v = q.Pop(st)) got.push_back(*v);
  });
  std::vector<int> accepted;
  for (int i = 0; i < 2000; ++i) {
    // The writer may outrun the reader and have values dropped, so the reader is compared with
    // what was accepted, not with all 2000.
    if (q.TryPush(i)) accepted.push_back(i);
  }
  while (q.Size() > 0) std::this_thread::yield();
  reader.request_stop();
  reader.join();
  EXPECT_EQ(got, accepted);
}

TEST(BoundedQueue, StopWakesAWaitingReader) {
  BoundedQueue<int> q(8);
  // Starts with a value, so the nullopt at the end can only have come from Pop.
  std::optional<int> got = 1;
  std::jthread reader([&](std::stop_token st) { got = q.Pop(st); });
  reader.request_stop();
  reader.join();
  EXPECT_EQ(got, std::nullopt);
}

}  // namespace
}  // namespace kestrava
