// Where the blocks of edited text go once no version holds them: back to the system, and
// unreadable for the address sanitizer while they wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rope/batch.h"
#include "rope/rope.h"
#include "rope/rope_test_util.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif

// Counts the general heap's allocations made on a thread while it asks for them.
namespace {
thread_local bool countingNew = false;
thread_local long newCalls = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (countingNew) newCalls++;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kestrava::rope {
namespace {


std::string lines(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; i++) s += "line " + std::to_string(i) + " of the text\n";
  return s;
}

// One character typed at `carets` line starts.
NodePtr typeAt(const NodePtr& n, int64_t carets) {
  std::vector<Splice> at;
  const Text t(n);
  for (int64_t i = 0; i < carets; i++) {
    const int64_t p = t.LineStart(i * (t.LineCount() - 1) / carets);
    if (at.empty() || at.back().From != p) at.push_back({p, p, "x"});
  }
  return ReplaceBatch(n, at);
}

// Typing, backspaces and words replaced at places all over a text whose tree is high enough
// that each edit frees its old path through the free queue: once the thread has made such edits,
// making them again takes nothing from the general heap (the blocks and the queue are the
// thread's own; only the stacks of idle blocks grow, the first times they hold that many).
TEST(Blocks, EditsTakeNothingFromTheGeneralHeap) {
  const Text start = New(lines(1u << 20));
  auto edits = [&] {
    Text t = start;
    for (int i = 0; i < 2000; i++) {
      const int64_t at = (int64_t(i / 50) * 7919 * 4099) % (t.Len() - 10);
      t = i % 5 == 4 ? t.Replace(at, at + 3, "word") : i % 3 == 2 ? t.Replace(at, at + 1, "") : t.Replace(at, at, "k");
    }
  };
  edits();
  countingNew = true;
  edits();
  countingNew = false;
  EXPECT_EQ(newCalls, 0);
}

#if defined(__linux__)
// The pages that the leaves of n hold and the leaves of `built` do not.
std::set<uintptr_t> newLeafPages(const NodePtr& n, const NodePtr& built) {
  std::vector<const Node*> old, now;
  testing::collectLeaves(built.get(), old);
  testing::collectLeaves(n.get(), now);
  const std::set<const Node*> from(old.begin(), old.end());
  std::set<uintptr_t> pages;
  for (const Node* l : now) {
    if (from.count(l)) continue;
    auto a = reinterpret_cast<uintptr_t>(l);
    for (uintptr_t q = a & ~uintptr_t(4095); q < a + sizeof(Node) + l->text().size(); q += 4096) pages.insert(q);
  }
  return pages;
}

int residentOf(const std::set<uintptr_t>& pages) {
  int resident = 0;
  for (uintptr_t q : pages) {
    unsigned char in = 0;
    if (mincore(reinterpret_cast<void*>(q), 4096, &in) == 0) resident += in & 1;
  }
  return resident;
}

// A text edited all over, two versions on, and then closed: the pages of the leaves the
// edits made go back to the system once the editing thread has dropped its versions, and
// also when a reader thread that lives on dropped the last one after the editing thread had
// given back its idle blocks, as a closing document does.
TEST(Blocks, EditedLeavesGiveTheirPagesBackWhenTheTextCloses) {
  for (bool reader : {false, true}) {
    NodePtr built = Build(lines(6u << 20));
    NodePtr first = typeAt(built, 3000);
    NodePtr second = typeAt(first, 3000);
    std::set<uintptr_t> pages = newLeafPages(first, built);
    pages.merge(newLeafPages(second, built));

    std::mutex mu;
    std::condition_variable cv;
    bool drop = false, dropped = false, checked = false;
    std::thread other;
    if (reader) {
      // The reader holds the first version as a snapshot until told to drop it.
      other = std::thread([&, snapshot = first]() mutable {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return drop; });
        snapshot = nullptr;
        dropped = true;
        cv.notify_all();
        cv.wait(lock, [&] { return checked; });
      });
    }
    built = nullptr;
    first = nullptr;
    second = nullptr;
    if (reader) ReleaseIdleBlocks();
    if (reader) {
      std::unique_lock lock(mu);
      drop = true;
      cv.notify_all();
      cv.wait(lock, [&] { return dropped; });
    }
    // Each carving slab keeps its first page, which holds its counts.
    EXPECT_GT(pages.size(), 2000u);
    EXPECT_LE(residentOf(pages), 12) << "of " << pages.size() << " pages, reader " << reader;
    if (reader) {
      {
        std::lock_guard lock(mu);
        checked = true;
      }
      cv.notify_all();
      other.join();
    }
  }
}

// Typing in bursts at places all over a text, as the user does, and then dropping it: the
// blocks the edits free serve the next ones, so that once the thread has edited such a text
// before, doing it again takes no page from the system (and gives none back).
TEST(Blocks, RepeatedTypingFaultsNoPagesIn) {
  const Text start = New(lines(96u << 10));
  auto session = [&] {
    Text t = start;
    std::mt19937_64 rng(5);
    int64_t at = 0;
    for (int i = 0; i < 6000; i++) {
      if (i % 40 == 0) at = int64_t(rng() % uint64_t(t.Len()));
      if (i % 7 == 6 && at > 0) {
        t = t.Replace(at - 1, at, "");  // a backspace
        at--;
      } else {
        t = t.Replace(at, at, "k");
        at++;
      }
    }
    return t.Len();
  };
  auto faults = [] {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
  };
  session();
  const long before = faults();
  int64_t len = 0;
  for (int round = 0; round < 5; round++) len += session();
  EXPECT_GT(len, 0);
  EXPECT_LE(faults() - before, 8);
}

// The address ranges of this process's mappings that are marked for huge pages.
std::vector<std::pair<uintptr_t, uintptr_t>> hugePageMappings() {
  std::vector<std::pair<uintptr_t, uintptr_t>> out;
  std::ifstream in("/proc/self/smaps");
  unsigned long lo = 0, hi = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned long a = 0, b = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &a, &b) == 2) lo = a, hi = b;
    if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) out.push_back({lo, hi});
  }
  return out;
}

// Typing carves a leaf or two a keystroke from the thread's own slabs, and a huge page's fault
// (zeroing 2 MiB) would fall inside one keystroke, so its slabs take small pages. (An edit at
// thousands of carets, which carves megabytes at once, takes huge pages: the pace tells them
// apart, so that side is left to the benchmarks, where a loaded machine cannot slow it down.)
// The typing here keeps a pace: bursts of 100 keys 60 ms apart.
TEST(Blocks, TypingTakesNoHugePages) {
  std::thread([] {  // a thread of its own, whose slabs start empty
    const NodePtr built = Build(lines(6u << 20));
    NodePtr n = built;
    const int64_t keys = 1400, len = built->sum.Bytes;
    for (int64_t k = 0; k < keys; k++) {
      if (k % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
      const int64_t at = Text(n).LineStart(Text(n).LineOf(k * len / keys));
      n = Text(n).Replace(at, at, "k").Root();
    }
    std::vector<const Node*> old, now;
    testing::collectLeaves(built.get(), old);
    testing::collectLeaves(n.get(), now);
    const std::set<const Node*> from(old.begin(), old.end());
    const auto mappings = hugePageMappings();
    size_t made = 0, huge = 0;
    for (const Node* l : now) {
      if (from.count(l)) continue;
      made++;
      const auto a = reinterpret_cast<uintptr_t>(l);
      huge += std::any_of(mappings.begin(), mappings.end(), [&](auto m) { return m.first <= a && a < m.second; });
    }
    EXPECT_GT(made, 1000u);
    EXPECT_EQ(huge, 0u);
  }).join();
}
#endif

// A leaf of a build, and a leaf an edit made (its block from the thread's idle ones, where it
// goes back), read after an edit replaced it.
TEST(BlocksDeathTest, ReadingDroppedTextIsReported) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's builds see it";
#else
  struct Case {
    const char* name;
    int edits;
  };
  for (const Case& c : {Case{"built", 0}, Case{"edited", 200}}) {
    EXPECT_DEATH(
        {
          Text t = New(lines(64u << 10));
          const int64_t mid = t.Len() / 2;
          for (int i = 0; i < c.edits; i++) t = t.Replace(mid, mid + 1, "yz");
          std::string_view piece;
          t.Chunks(mid, mid + 1, [&](std::string_view s) {
            piece = s;
            return false;
          });
          t = t.Replace(mid, mid + 1, "yz");
          volatile char first = piece[0];
          (void)first;
        },
        "use-after-poison")
        << c.name;
  }
#endif
}

}  // namespace
}  // namespace kestrava::rope
