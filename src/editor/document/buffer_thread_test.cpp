// One thread edits while another reads; meant to run under the sanitizers.
// jthread: a failed assertion in the reader still joins the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "editor/document/buffer.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::written;

TEST(BufferThreads, ReaderSeesConsistentSnapshots) {
  const std::string start = "first line\r\nsecond\n";
  auto b = NewBuffer(start);
  const int64_t startLen = b->Len();
  // Declared after the buffer and before the thread, so an early return joins the writer while
  // both are still alive.
  std::atomic<bool> done{false};
  std::jthread writer([&] {
    for (int i = 0; i < 3000; ++i) {
      // The modulus is the length plus one, so insertion at the very end is tried too. This is the
      // only thread that edits, so the length cannot change before the edit lands.
      int64_t at = (int64_t(i) * 7) % (b->Len() + 1);
      b->Edit({{at, at, i % 5 == 0 ? "\r\n" : "x"}});  // one byte each after normalising
      if (i % 100 == 0) b->Transact([&] { b->Edit({{0, 0, "y"}}); });
    }
    done = true;
  });
  uint64_t last = 0;
  int reads = 0;
  // The second condition forces one pass even when the writer finishes first.
  while (!done || reads == 0) {
    Snapshot s = b->Snapshot();
    ASSERT_GE(s.Version(), last);
    last = s.Version();
    // Each edit adds one version and one byte, so a snapshot that mixed two states would break
    // this sum.
    ASSERT_EQ(s.Len(), startLen + int64_t(s.Version()));
    std::string text = s.String();
    ASSERT_EQ(s.LineCount(), int64_t(std::count(text.begin(), text.end(), '\n')) + 1);
    ASSERT_GE(b->Version(), s.Version());
    Buffer::entries e = b->entriesSince(s.Version());
    if (e.ok && !e.list.empty()) {
      ASSERT_EQ(e.list.front().version, s.Version() + 1);
    }
    if (reads % 16 == 0) {
      ASSERT_EQ(NewBuffer(written(s))->String(), s.String());
      (void)b->Modified();
      (void)b->LineEnding();
    }
    ++reads;
  }
  writer.join();
  // 3000 plain edits, plus one in a transaction whenever i is a multiple of 100 (0 to 2900), which
  // makes 30 more.
  EXPECT_EQ(b->Version(), 3030u);
}

TEST(BufferThreads, UndoAndRedoWhileReading) {
  auto b = NewBuffer("base\r\ntext\r\n");
  const std::string original = written(*b);
  for (int i = 0; i < 200; ++i) b->Edit({{i % 5, i % 5, i % 3 ? "ab" : "\n"}});
  const std::string full = written(*b);
  std::atomic<bool> done{false};
  std::jthread worker([&] {
    // A round ends with every step redone, so the text must finish equal to full.
    for (int round = 0; round < 5; ++round) {
      while (b->Undo()) {
      }
      while (b->Redo()) {
      }
    }
    done = true;
  });
  uint64_t last = 0;
  while (!done) {
    Snapshot s = b->Snapshot();
    // Undoing must not take the version back, even though the text returns to an earlier state.
    ASSERT_GE(s.Version(), last);
    last = s.Version();
    (void)b->CanUndo();
    (void)b->String();
  }
  worker.join();
  EXPECT_EQ(written(*b), full);
  while (b->Undo()) {
  }
  EXPECT_EQ(written(*b), original);
}

}  // namespace
}  // namespace kestrava::editor
