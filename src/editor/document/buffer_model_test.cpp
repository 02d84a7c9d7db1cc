// Random edit lists against a plain model of the written bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "editor/document/buffer.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::written;

// One seeded generator feeds every draw, so a seed replays the same run and the seed printed by a
// failed check is enough to repeat it. Adding or reordering draws changes all that follow.
class randomEdits {
 public:
  explicit randomEdits(uint32_t seed) : rng_(seed) {}

  // Joins 0 to maxPieces pieces, so the text may be empty. Line ends can also form across pieces,
  // as when "\r" is followed by "\n".
  std::string text(int maxPieces) {
    static const char* pieces[] = {"a", "b", "xy", "\r\n", "\r", "\n", "\r\r\n", "\n\r"};
    std::string out;
    int n = int(rng_() % uint32_t(maxPieces + 1));
    for (int i = 0; i < n; ++i) out += pieces[rng_() % std::size(pieces)];
    return out;
  }

  // One to three sorted, non-overlapping edits inside [0, len], sometimes given
  // out of order; now and then wild ones (overlapping, reversed, out of range).
  std::vector<Edit> edits(int64_t len) {
    // About one list in five is wild: offsets run from -2 to len + 3, so with len 10 an edit may
    // go from 12 back to -1.
    if (rng_() % 5 == 0) {
      std::vector<Edit> wild;
      for (int i = 0, n = 1 + int(rng_() % 3); i < n; ++i) {
        wild.push_back(
            {int64_t(rng_() % uint64_t(len + 6)) - 2, int64_t(rng_() % uint64_t(len + 6)) - 2, text(3)});
      }
      return wild;
    }
    // Sorting 2n cuts and pairing them keeps the edits in order and apart: cuts 5, 0, 3, 3 give
    // [0, 3) and [3, 5). Equal cuts in a pair give an insertion, and the modulus len + 1 lets a
    // cut fall at the end of the text.
    std::vector<int64_t> cuts;
    int n = 1 + int(rng_() % 3);
    for (int i = 0; i < 2 * n; ++i) cuts.push_back(len ? int64_t(rng_() % uint64_t(len + 1)) : 0);
    std::sort(cuts.begin(), cuts.end());
    std::vector<Edit> out;
    for (int i = 0; i < n; ++i) out.push_back({cuts[2 * i], cuts[2 * i + 1], text(3)});
    if (rng_() % 4 == 0) std::reverse(out.begin(), out.end());
    return out;
  }

  uint32_t next(uint32_t n) { return rng_() % n; }

 private:
  std::mt19937 rng_;
};

// Writing and reading back gives the same lines.
void expectStableLines(const Buffer& b) {
  std::string bytes = written(b);
  ASSERT_EQ(NewBuffer(bytes)->String(), b.String());
}

// states[i] holds the written bytes after i kept edits, and `at` is the state the buffer is in.
// After an undo from state 2, a new edit drops state 2 and puts its own bytes there.
TEST(BufferModel, EveryUndoAndRedoWritesTheBytesOfItsState) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    randomEdits r(seed);
    auto b = NewBuffer(r.text(30));
    std::vector<std::string> states{written(*b)};
    size_t at = 0;
    for (int op = 0; op < 150; ++op) {
      uint32_t what = r.next(10);
      if (what < 6) {
        uint64_t v = b->Version();
        b->Edit(r.edits(b->Len()));
        // An edit that changes nothing adds no undo step, so the model must not add a state
        // either.
        if (b->Version() == v) continue;
        states.resize(at + 1);
        states.push_back(written(*b));
        ++at;
      } else if (what < 8) {
        ASSERT_EQ(b->Undo(), at > 0);
        if (at > 0) --at;
        ASSERT_EQ(written(*b), states[at]) << "seed " << seed << " op " << op;
      } else {
        ASSERT_EQ(b->Redo(), at + 1 < states.size());
        if (at + 1 < states.size()) ++at;
        ASSERT_EQ(written(*b), states[at]) << "seed " << seed << " op " << op;
      }
      expectStableLines(*b);
    }
  }
}

TEST(BufferModel, UndoAllAndRedoAllWithMergingKinds) {
  using namespace std::chrono_literals;
  for (uint32_t seed = 100; seed < 140; ++seed) {
    randomEdits r(seed);
    // Declared before the buffer, so it outlives the pointer the buffer is given.
    FakeClock clock;
    auto b = NewBuffer(r.text(30));
    b->setClock(&clock);
    const std::string original = written(*b);
    ownerID owners[] = {newOwnerID(), newOwnerID()};
    for (int op = 0; op < 200; ++op) {
      clock.Advance(std::chrono::milliseconds(r.next(400)));
      uint32_t what = r.next(12);
      if (what < 8) {
        ownerID owner = owners[r.next(2)];
        auto kind = editKind(r.next(4));
        Buffer::Locked locked = b->lock();
        locked.editEnds(r.edits(locked.snapshot().Len()), nullptr, kind, owner, std::nullopt);
      } else if (what < 9) {
        b->endGroup();
      } else if (what < 11) {
        b->Undo();
      } else {
        b->Redo();
      }
    }
    // The random steps may stop in the middle of the history, so go to its far end first. Merging
    // leaves the number of undo steps unknown, hence only the two ends are compared.
    while (b->Redo()) {
    }
    const std::string final = written(*b);
    while (b->Undo()) {
    }
    ASSERT_EQ(written(*b), original) << "seed " << seed;
    while (b->Redo()) {
    }
    ASSERT_EQ(written(*b), final) << "seed " << seed;
  }
}

TEST(BufferModel, ForeignEditsAndConversionsKeepTheLines) {
  // Whatever mix of edits, foreign edits, conversions, undo and redo, the
  // written bytes read back as the same lines.
  for (uint32_t seed = 200; seed < 260; ++seed) {
    randomEdits r(seed);
    auto b = NewBuffer(r.text(20));
    for (int op = 0; op < 80; ++op) {
      uint32_t what = r.next(12);
      if (what < 5) {
        b->Edit(r.edits(b->Len()));
      } else if (what < 7) {
        b->EditRemote(r.edits(b->Len()));
      } else if (what < 8) {
        static const char* forms[] = {"\n", "\r\n", "\r"};
        b->SetLineEnding(forms[r.next(3)]);
      } else if (what < 10) {
        b->Undo();
      } else {
        b->Redo();
      }
      expectStableLines(*b);
      // A failed ASSERT in expectStableLines returns from that helper only, so the loop has to
      // look for it in order to stop and name the seed.
      if (::testing::Test::HasFatalFailure()) FAIL() << "seed " << seed << " op " << op;
    }
  }
}

}  // namespace
}  // namespace kestrava::editor
