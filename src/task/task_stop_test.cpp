/*
 * Puts stopping a task under contention: one thread drains an endless numbered stream, one polls
 * the state, and two call Stop at nearly the same time. The lines received must count up from 0
 * without a gap.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "task/task.h"
#include "task/test_util.h"

namespace kestrava::task {
namespace {

using namespace std::chrono_literals;

const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

// Stop from one thread while another drains and a third asks for the state, repeatedly.
TEST(TaskThreads, StopWhileAnotherThreadDrains) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto started = StartWith("", {}, "sh", {"-c", "i=0; while :; do echo $i; i=$((i+1)); done"});
    ASSERT_TRUE(started) << started.error().Text();
    std::shared_ptr<Task> t = *started;
    std::atomic<long> lines = 0;
    // A plain bool is enough: only the drainer writes it, and it is read after the drainer has
    // been joined.
    bool inOrder = true;
    std::jthread drainer([&] {
      long next = 0;
      while (auto l = t->Lines.Pop()) {
        if (*l != std::to_string(next)) inOrder = false;
        ++next;
        ++lines;
      }
    });
    std::jthread asker([&](std::stop_token st) {
      while (!st.stop_requested()) {
        (void)t->ExitCode();
        (void)t->Stopped();
        std::this_thread::yield();
      }
    });
    // Each round stops later, after more than 0 lines in the first and more than 950 in the last.
    ASSERT_TRUE(sys::testing::Eventually([&] { return lines > round * 50; }));
    std::jthread stopper([&] { t->Stop(); });
    t->Stop();
    stopper.join();
    drainer.join();
    t->Wait();
    t->Stop();
    asker.request_stop();
    EXPECT_TRUE(t->Stopped());
    EXPECT_TRUE(inOrder);
  }
}

}  // namespace
}  // namespace kestrava::task
