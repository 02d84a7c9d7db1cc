// Snapshots, listings and the pending list from several threads of one process at once.
#include <gtest/gtest.h>

#include <thread>

#include "history/test_util.h"

namespace kestrava::history {
namespace {

TEST(HistoryThreads, ConcurrentStoresAndListings) {
  testing::Store s;
  // Unsynced writes: this is about the locking, not the disk.
  setFileWriter([](const std::string& p, std::string_view data, sys::WriteOptions o) {
    o.syncFolder = false;
    return sys::WriteFileAtomic(p, data, o);
  });
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        std::string text = "thread " + std::to_string(t) + " step " + std::to_string(i);
        EXPECT_TRUE(saveSnapshot("/w/shared.go", text, "auto", true));
        EXPECT_TRUE(saveSnapshot("/w/own" + std::to_string(t) + ".go", text, "save", false));
        if (i % 5 == 0) addPending({{"/w/own" + std::to_string(t) + ".go", snapshotHash(text), i}});
        (void)listHistory("/w/shared.go");
        (void)listHistoryUnder("/w");
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(listHistory("/w/shared.go").size(), kMaxSnapshots);
  EXPECT_TRUE(testing::storeIsSound("/w/shared.go"));
  EXPECT_EQ(listHistoryUnder("/w").size(), kMaxSnapshots + 4 * 25);
  EXPECT_EQ(loadPending().size(), 4u);  // one per path, the latest
}

}  // namespace
}  // namespace kestrava::history
