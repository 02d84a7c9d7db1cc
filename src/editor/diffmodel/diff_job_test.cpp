// Full diffs of large texts in a background job: shown only once done, one running and one
// waiting per model, and safe when the model or its buffers go while the job runs.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/diffmodel/diff_model.h"

namespace kestrava::editor {
namespace {

using namespace std::chrono_literals;

// 4,999 and 5,000 line breaks: 10,001 lines in all, one more than a diff made at once.
std::string text(int lines, int changedEvery) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    if (i) s += "\n";
    s += (changedEvery && i % changedEvery == 0 ? "new " : "line ") + std::to_string(i);
  }
  return s;
}

// A window's redraw request that a test can wait for; shared, since the job may still call
// it while the test ends.
struct wake {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;

  static std::pair<std::shared_ptr<wake>, redrawHandle> make() {
    auto w = std::make_shared<wake>();
    auto h = std::make_shared<const std::function<void()>>([w] {
      std::lock_guard l(w->mu);
      ++w->calls;
      w->cv.notify_all();
    });
    return {w, h};
  }
  bool waitFor(int n) {
    std::unique_lock l(mu);
    return cv.wait_for(l, 60s, [&] { return calls >= n; });
  }
};

// Jobs kept instead of started, run when the test says.
struct heldJobs {
  std::vector<std::function<void()>> works;
  jobStarter previous;
  heldJobs() : previous(setJobStarter([this](std::function<void()> w) { works.push_back(std::move(w)); })) {}
  ~heldJobs() { setJobStarter(std::move(previous)); }
  // Runs job i on a thread of its own, as the default starter does, and waits for it.
  void run(size_t i) { std::thread(works.at(i)).join(); }
};

TEST(DiffJob, ALargePairIsDiffedInTheBackgroundWhenSomeoneWaits) {
  auto a = NewBuffer(text(5000, 0)), b = NewBuffer(text(5001, 100));
  auto [w, handle] = wake::make();
  b->watch(handle);
  diffModel m;
  m.set(a, b, false);
  EXPECT_TRUE(m.update());
  EXPECT_TRUE(m.comparing());
  EXPECT_TRUE(m.hunks().empty());
  const uint64_t v = m.version();
  ASSERT_TRUE(w->waitFor(1)) << "the job wakes the buffers' windows";
  EXPECT_TRUE(m.update());
  EXPECT_FALSE(m.comparing());
  EXPECT_EQ(m.hunks().size(), 51u);
  EXPECT_GT(m.version(), v);
  EXPECT_EQ(m.hunks(), m.compare(a->Snapshot().Text(), b->Snapshot().Text()));
}

TEST(DiffJob, WithoutAWatcherTheSamePairIsDiffedAtOnce) {
  auto a = NewBuffer(text(5000, 0)), b = NewBuffer(text(5001, 100));
  heldJobs held;
  diffModel m;
  m.set(a, b, false);
  EXPECT_TRUE(m.update());
  EXPECT_FALSE(m.comparing());
  EXPECT_EQ(m.hunks().size(), 51u);
  EXPECT_TRUE(held.works.empty());
}

TEST(DiffJob, OneJobRunsAndOneWaits) {
  auto a = NewBuffer(text(5000, 0)), b = NewBuffer(text(5001, 100));
  auto [w, handle] = wake::make();
  a->watch(handle);
  heldJobs held;
  diffModel m;
  m.set(a, b, false);
  m.update();
  for (int i = 0; i < 20; ++i) {
    a->Edit({{0, 0, "x"}});
    EXPECT_TRUE(m.update()) << "an edit of the old side: a new full diff";
  }
  EXPECT_EQ(held.works.size(), 1u) << "the first still runs";
  EXPECT_TRUE(m.waiting());
  EXPECT_EQ(m.fullDiffs(), 21);

  held.run(0);  // the stale one ends; its result is not read
  EXPECT_FALSE(m.update());
  EXPECT_TRUE(m.comparing());
  ASSERT_EQ(held.works.size(), 2u) << "the waiting job starts";
  EXPECT_FALSE(m.waiting());
  held.run(1);
  EXPECT_TRUE(m.update());
  EXPECT_FALSE(m.comparing());
  EXPECT_EQ(m.hunks(), m.compare(a->Snapshot().Text(), b->Snapshot().Text()));
  EXPECT_EQ(m.hunks()[0], (diff::Hunk{0, 1, 0, 1}));
}

TEST(DiffJob, EditsOfTheNewSideWhileAJobRunsFollowItsResult) {
  auto a = NewBuffer(text(5000, 0)), b = NewBuffer(text(5001, 100));
  auto [w, handle] = wake::make();
  b->watch(handle);
  heldJobs held;
  diffModel m;
  m.set(a, b, false);
  m.update();
  b->Edit({{0, 0, "y"}});
  EXPECT_FALSE(m.update()) << "still comparing";
  EXPECT_EQ(m.newText().String(), b->String()) << "the views show the texts as they are";
  EXPECT_FALSE(m.revert(0)) << "nothing to revert while comparing";
  held.run(0);
  EXPECT_TRUE(m.update());
  EXPECT_EQ(m.hunks(), m.compare(a->Snapshot().Text(), b->Snapshot().Text()));
  EXPECT_EQ(m.fullDiffs(), 1) << "the edit was followed from the job's texts";
}

TEST(DiffJob, ARevertWhileAJobIsPendingChangesNothing) {
  auto a = NewBuffer(text(5000, 0)), b = NewBuffer(text(5001, 100));
  auto [w, handle] = wake::make();
  b->watch(handle);
  heldJobs held;
  diffModel m;
  m.set(a, b, false);
  m.update();
  held.run(0);
  m.update();
  ASSERT_FALSE(m.hunks().empty());
  a->Edit({{0, 0, "x"}});  // a new job, held
  const std::string before = b->String();
  EXPECT_FALSE(m.revert(0));
  EXPECT_FALSE(m.revert(1));
  EXPECT_EQ(b->String(), before);
}

TEST(DiffJob, AModelOrItsBuffersMayGoWhileItsJobRuns) {
  struct tc {
    const char* name;
    bool keepBuffers;
  };
  for (const tc& c : {tc{"the model", true}, tc{"the model and both buffers", false}}) {
    SCOPED_TRACE(c.name);
    heldJobs held;
    auto a = NewBuffer(text(5000, 0)), b = NewBuffer(text(5001, 100));
    auto [w, handle] = wake::make();
    b->watch(handle);
    auto m = std::make_unique<diffModel>();
    m->set(a, b, false);
    m->update();
    ASSERT_EQ(held.works.size(), 1u);
    std::thread job(held.works[0]);
    m.reset();
    if (!c.keepBuffers) a.reset(), b.reset();
    job.join();
    EXPECT_EQ(w->calls, c.keepBuffers ? 1 : 0);
  }
}

}  // namespace
}  // namespace kestrava::editor
