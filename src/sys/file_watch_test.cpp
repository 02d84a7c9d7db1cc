/*
 * Exercises the watcher against real files and the real inotify queue, with callbacks that count
 * what they receive. To show that something does not arrive, several tests write a second watched
 * file, the sentinel, afterwards: events keep their order, so once the sentinel's batch is in,
 * earlier events have been handled too. Exact timing is tested with a fake clock, the rest with
 * short real delays. A gate can hold the reader thread inside a callback, which makes a delivery
 * under way or a full queue reproducible.
 */
#include "sys/file_watch.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::TempDir;
using testing::WriteAll;

// What one subscription received.
struct Seen {
  std::atomic<int> batches{0};
  std::atomic<int> last{0};  // events of the latest batch
  std::atomic<bool> overflow{false};

  FileWatcher::Callback record() {
    return [this](const WatchBatch& b) {
      last = b.events;
      overflow = overflow || b.overflow;
      // Counted last, so a test that sees the new count also sees this batch's events and
      // overflow.
      ++batches;
    };
  }
};

// A callback that blocks on its first delivery until released.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, released = false;

  void pass() {
    std::unique_lock lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  }
  bool waitEntered() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 20s, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
};

std::unique_ptr<FileWatcher> quickWatcher() {
  // Runs on the system clock; the short debounce keeps the tests quick.
  auto w = FileWatcher::Make({.debounce = 20ms, .maxDelay = 200ms});
  EXPECT_TRUE(w) << w.error().Text();
  return std::move(*w);
}

FileWatcher::Handle mustWatch(FileWatcher& w, const std::string& path, FileWatcher::Callback cb) {
  auto h = w.Watch(path, std::move(cb));
  EXPECT_TRUE(h) << h.error().Text();
  // EXPECT does not end the test, so a failed watch yields 0, which no subscription ever has.
  return h.value_or(0);
}

TEST(FileWatcher, ABurstWithinTheDebounceIsOneBatchAndASteadyWriterIsSeenWithinTheMaximum) {
  TempDir dir;
  FakeClock clock;
  auto made = FileWatcher::Make({.clock = &clock});
  ASSERT_TRUE(made);
  FileWatcher& w = **made;
  Seen f, s;
  WriteAll(dir / "sentinel", "");  // made before: each write of it is then one event
  const auto hf = mustWatch(w, dir / "f.txt", f.record());
  const auto hs = mustWatch(w, dir / "sentinel", s.record());

  for (int i = 0; i < 5; i++) WriteAll(dir / "f.txt", std::string(size_t(i + 1), 'x'));
  // The sentinel's event comes after all of f's: once it is read, so are they.
  WriteAll(dir / "sentinel", "s");
  ASSERT_TRUE(Eventually([&] { return w.Pending(hs) == 1; }));
  // No exact count: the first write also creates the file, and the kernel merges identical
  // neighbouring events that are still unread.
  EXPECT_GE(w.Pending(hf), 1);
  clock.Advance(299ms);
  // Time now stands at exactly 300 ms after the last event, which is enough because deliverDue
  // compares with <=.
  clock.Advance(1ms);
  ASSERT_TRUE(Eventually([&] { return f.batches == 1 && s.batches == 1; }));

  // Nothing more comes for f: a later sentinel batch finds it still at one.
  WriteAll(dir / "sentinel", "t");
  ASSERT_TRUE(Eventually([&] { return w.Pending(hs) == 1; }));
  clock.Advance(300ms);
  ASSERT_TRUE(Eventually([&] { return s.batches == 2; }));
  EXPECT_EQ(f.batches, 1);

  // A write every 250 ms never leaves the file quiet for the debounce; the batch still comes
  // one second after its first event.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(f.batches, 1) << "step " << i;
    WriteAll(dir / "f.txt", std::string(size_t(i + 10), 'y'));
    // The event must be read before the clock moves, or it would get a later time. The four writes
    // are stamped 0, 250, 500 and 750 ms after the first; the last step reaches 1000 ms, before
    // the debounce would end at 1050.
    ASSERT_TRUE(Eventually([&] { return w.Pending(hf) == i + 1; }));
    clock.Advance(250ms);
  }
  ASSERT_TRUE(Eventually([&] { return f.batches == 2; }));
  EXPECT_EQ(f.last, 4);
  EXPECT_FALSE(f.overflow);
}

TEST(FileWatcher, EventsOfASiblingAreNotDelivered) {
  TempDir dir;
  auto w = quickWatcher();
  Seen a, s;
  mustWatch(*w, dir / "a.go", a.record());
  mustWatch(*w, dir / "sentinel", s.record());
  for (int i = 0; i < 3; i++) WriteAll(dir / "b.go", std::string(size_t(i + 1), 'b'));
  std::filesystem::rename(dir / "b.go", dir / "c.go");
  WriteAll(dir / "sentinel", "s");
  ASSERT_TRUE(Eventually([&] { return s.batches == 1; }));
  // An event wrongly noted for a.go would have been due no later than the sentinel's, and the
  // lower handle is delivered first, so it would show by now.
  EXPECT_EQ(a.batches, 0);
  EXPECT_EQ(w->Folders(), 1u);
}

TEST(FileWatcher, AWatchSurvivesReplacesByRename) {
  KESTRAVA_NEED_PROGRAM("git");
  KESTRAVA_NEED_PROGRAM("sed");
  KESTRAVA_NEED_PROGRAM("python3");
  TempDir dir;
  const std::string f = dir / "main.go";
  WriteAll(f, "package a\n");
  const std::string git = "git -C '" + dir.path() + "' -c user.name=t -c user.email=t@t ";
  ASSERT_EQ(std::system((git + "init -q && " + git + "add main.go && " + git + "commit -qm init").c_str()), 0);
  auto w = quickWatcher();
  Seen seen;
  mustWatch(*w, f, seen.record());
  const std::string py = "import os; open('" + f + ".tmp', 'w').write('package b\\n'); os.replace('" + f + ".tmp', '" + f + "')";
  const std::vector<std::string> writers = {
      "sed -i 's/a/c/' '" + f + "'",
      "python3 -c \"" + py + "\"",
      git + "checkout -q -- main.go",
      "printf x >> '" + f + "'",
  };
  for (const auto& cmd : writers) {
    // Taken anew for each command, since one command may cause more than one batch.
    const int before = seen.batches;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(Eventually([&] { return seen.batches > before; })) << cmd;
  }
  // The checkout undid the edits of sed and python3, and printf then appended the x.
  EXPECT_EQ(testing::ReadAll(f), "package a\nx");
}

TEST(FileWatcher, StopWaitsForADeliveryUnderWayAndNothingComesAfter) {
  TempDir dir;
  auto w = quickWatcher();
  Gate gate;
  std::atomic<int> calls{0};
  Seen s;
  const auto h = mustWatch(*w, dir / "f", [&](const WatchBatch&) {
    if (++calls == 1) gate.pass();
  });
  mustWatch(*w, dir / "sentinel", s.record());
  WriteAll(dir / "f", "1");
  ASSERT_TRUE(gate.waitEntered());

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    w->Stop(h);
    stopped = true;
  });
  // Gives a Stop that does not wait the time to return and set the flag. A slow thread start
  // cannot fail the test, only make it less strict.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(stopped) << "Stop returned while its callback ran";
  gate.release();
  stopper.join();
  EXPECT_EQ(w->Subscriptions(), 1u);

  WriteAll(dir / "f", "2");
  WriteAll(dir / "sentinel", "s");
  ASSERT_TRUE(Eventually([&] { return s.batches == 1; }));
  EXPECT_EQ(calls, 1);
}

TEST(FileWatcher, ACallbackMayStopItsOwnSubscription) {
  TempDir dir;
  auto w = quickWatcher();
  std::atomic<int> calls{0};
  FileWatcher::Handle h = 0;
  // The callback runs on the reader thread and may start before h is assigned; it spins on ready
  // so that it reads the finished handle.
  std::atomic<bool> ready{false};
  h = mustWatch(*w, dir / "f", [&](const WatchBatch&) {
    while (!ready) std::this_thread::yield();
    ++calls;
    w->Stop(h);
  });
  ready = true;
  WriteAll(dir / "f", "1");
  ASSERT_TRUE(Eventually([&] { return w->Subscriptions() == 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(w->Folders(), 0u);
}

TEST(FileWatcher, ManyFilesInOneFolderAndInManyFolders) {
  TempDir dir;
  auto w = quickWatcher();
  constexpr int kFiles = 300;
  // Sized once and never grown: Seen holds atomics and cannot be moved, and each callback keeps a
  // pointer to its element.
  std::vector<Seen> one(kFiles), many(kFiles);
  std::vector<FileWatcher::Handle> handles;
  for (int i = 0; i < kFiles; i++) {
    handles.push_back(mustWatch(*w, dir / ("f" + std::to_string(i)), one[size_t(i)].record()));
    const std::string sub = dir / ("d" + std::to_string(i));
    std::filesystem::create_directory(sub);
    handles.push_back(mustWatch(*w, sub + "/f", many[size_t(i)].record()));
  }
  EXPECT_EQ(w->Subscriptions(), size_t(2 * kFiles));
  // The 300 files directly in dir share one kernel watch, and the 300 subfolders have one each,
  // which makes 301.
  EXPECT_EQ(w->Folders(), size_t(kFiles + 1));
  WriteAll(dir / "f299", "x");
  WriteAll(dir / "d299/f", "x");
  ASSERT_TRUE(Eventually([&] { return one[299].batches == 1 && many[299].batches == 1; }));
  EXPECT_EQ(one[0].batches + many[0].batches, 0);
  for (auto h : handles) w->Stop(h);
  EXPECT_EQ(w->Subscriptions(), 0u);
  EXPECT_EQ(w->Folders(), 0u);
}

TEST(FileWatcher, AWatchNeedsAnExistingFolder) {
  TempDir dir;
  WriteAll(dir / "plain", "x");
  auto w = quickWatcher();
  // The first has no folder, the second has a plain file in its place, which IN_ONLYDIR refuses,
  // and the third has an empty name and fails before the kernel is asked.
  for (const std::string& path : {dir / "missing/f", dir / "plain/f", dir.path() + "/"}) {
    auto h = w->Watch(path, [](const WatchBatch&) {});
    EXPECT_FALSE(h) << path;
  }
  EXPECT_EQ(w->Subscriptions(), 0u);
  EXPECT_EQ(w->Folders(), 0u);
}

TEST(FileWatcher, AnOverflowReachesEverySubscription) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 100'000) GTEST_SKIP() << "inotify queue limit " << limit;
  TempDir dir;
  auto w = quickWatcher();
  Gate gate;
  std::atomic<int> blockerCalls{0};
  Seen x, y;
  mustWatch(*w, dir / "blocker", [&](const WatchBatch&) {
    if (++blockerCalls == 1) gate.pass();
  });
  mustWatch(*w, dir / "x", x.record());
  mustWatch(*w, dir / "y", y.record());
  // While the reader is held in a callback, the kernel's queue fills up: each new file makes
  // two events.
  WriteAll(dir / "blocker", "1");
  ASSERT_TRUE(gate.waitEntered());
  // With a limit of 16384 this makes 8256 files and 16512 events, more than the queue holds.
  for (int i = 0; i < limit / 2 + 64; i++) std::ofstream(dir / ("n" + std::to_string(i)));
  gate.release();
  ASSERT_TRUE(Eventually([&] { return x.overflow && y.overflow; }));
  // Both overflow batches fall due together and x has the lower handle, so x's delivery had ended
  // before y's began.
  EXPECT_EQ(x.batches, 1);
}

}  // namespace
}  // namespace kestrava::sys
