/*
 * Checks that formatted lines reach a capture, that nested captures hand back the sink they
 * replaced, and that lines go to stderr when no sink is set.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrava {
namespace {

TEST(Log, FormatsOneLineIntoTheSink) {
  LogCapture cap;
  Logf("读取设置失败: %v", Error("bad"));
  Logf("%d files", 3);
  EXPECT_EQ(cap.Lines(), (std::vector<std::string>{"读取设置失败: bad", "3 files"}));
}

TEST(Log, CapturesNestAndRestore) {
  LogCapture outer;
  {
    LogCapture inner;
    LogLine("inner");
    EXPECT_EQ(inner.Text(), "inner");
  }
  LogLine("outer");
  EXPECT_EQ(outer.Text(), "outer");
}

// Relies on no capture being alive: those of other tests have put the empty sink back.
TEST(Log, DefaultSinkIsStderr) {
  testing::internal::CaptureStderr();
  Logf("to %s", "stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

TEST(Log, LinesFromManyThreadsAllArrive) {
  LogCapture cap;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([t] {
      for (int i = 0; i < 100; ++i) Logf("%d.%d", t, i);
    });
  }
  for (auto& t : ts) t.join();
  // Four threads of 100 lines each; their order is not fixed, so only the count is checked.
  EXPECT_EQ(cap.Lines().size(), 400u);
}

}  // namespace
}  // namespace kestrava
