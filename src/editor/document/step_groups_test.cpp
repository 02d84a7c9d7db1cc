#include "editor/document/step_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kestrava::editor {
namespace {

struct group {
  std::vector<Edit> edits;
  std::vector<std::string> codes;
};

// The groups as eachNewest gives them, put back in the order they were pushed; codes of
// another length than the edits are none, as packedEdits keeps them.
std::vector<group> unfolded(const stepGroups& g) {
  std::vector<group> out;
  g.eachNewest([&](const std::vector<Edit>& edits, const std::vector<std::string>* codes, const rope::Text*) {
    out.push_back({edits, codes ? *codes : std::vector<std::string>{}});
    return true;
  });
  std::reverse(out.begin(), out.end());
  return out;
}

void expectSame(const std::vector<group>& pushed, const stepGroups& g, const std::string& name) {
  std::vector<group> got = unfolded(g);
  ASSERT_EQ(got.size(), pushed.size()) << name;
  EXPECT_EQ(g.size(), pushed.size()) << name;
  for (size_t k = 0; k < pushed.size(); ++k) {
    EXPECT_EQ(got[k].edits, pushed[k].edits) << name << " group " << k;
    const bool kept = pushed[k].codes.size() == pushed[k].edits.size();
    EXPECT_EQ(got[k].codes, kept ? pushed[k].codes : std::vector<std::string>{}) << name << " group " << k;
  }
}

TEST(StepGroups, GroupsComeBackAsPushed) {
  struct Case {
    const char* name;
    std::vector<group> groups;
  };
  const Case cases[] = {
      {"one group", {{{{3, 4, ""}, {9, 10, ""}}, {"", ""}}}},
      // The inverses of typing "a", "b", "c" at carets 0 and 5: each deletes right after the last.
      {"typing at two carets",
       {{{{0, 1, ""}, {6, 7, ""}}, {"", ""}},
        {{{1, 2, ""}, {8, 9, ""}}, {"", ""}},
        {{{2, 3, ""}, {10, 11, ""}}, {"", ""}}}},
      // Backspace at carets 3 and 8 of "abcdefghij": each puts back the byte before the last.
      {"backspace",
       {{{{2, 2, "c"}, {6, 6, "h"}}, {"", ""}},
        {{{1, 1, "b"}, {4, 4, "g"}}, {"", ""}},
        {{{0, 0, "a"}, {2, 2, "f"}}, {"", ""}}}},
      {"delete forward", {{{{2, 2, "c"}, {6, 6, "h"}}, {"", ""}}, {{{2, 2, "d"}, {5, 5, "i"}}, {"", ""}}}},
      // Redoing typing: each group inserts before the one recorded before it.
      {"insertions before", {{{{2, 2, "c"}, {7, 7, "z"}}, {"", ""}}, {{{1, 1, "b"}, {5, 5, "y"}}, {"", ""}}}},
      {"broken lines with codes",
       {{{{0, 0, "a\nb"}, {9, 9, "\n"}}, {"\x01", "\x02"}},
        {{{0, 0, "\nq"}, {6, 6, "\n\n"}}, {"\x02", "\x01\x01"}},
        {{{0, 0, "z"}, {3, 3, "\n"}}, {"", "\x02"}}}},
      // Text put in after the carets, which stay: each deletion is at the start of the last.
      {"typing that stays before the carets",
       {{{{0, 1, ""}, {5, 6, ""}}, {"", ""}},
        {{{0, 1, ""}, {6, 7, ""}}, {"", ""}},
        {{{0, 1, ""}, {7, 8, ""}}, {"", ""}}}},
      {"wide characters", {{{{0, 3, ""}}, {""}}, {{{3, 6, ""}}, {""}}, {{{6, 10, ""}}, {""}}}},
      {"typing over a selection, then typing",
       {{{{4, 5, "old"}}, {""}}, {{{5, 6, ""}}, {""}}, {{{6, 7, ""}}, {""}}}},
      {"without codes", {{{{0, 1, ""}, {5, 6, ""}}, {}}, {{{1, 2, ""}, {7, 8, ""}}, {}}}},
      {"codes, then none", {{{{0, 1, ""}}, {""}}, {{{1, 2, ""}}, {}}, {{{2, 3, ""}}, {""}}}},
      {"a caret fewer", {{{{0, 1, ""}, {5, 6, ""}}, {"", ""}}, {{{1, 2, ""}}, {""}}}},
      {"carets that do not go alike",
       {{{{0, 1, ""}, {5, 6, ""}}, {"", ""}}, {{{1, 2, ""}, {9, 10, ""}}, {"", ""}}}},
      {"a break code of its own", {{{{0, 0, "\n"}}, {"\x01\x02"}}, {{{0, 0, "\n"}}, {"\x01\x02"}}}},
      {"empty groups", {{{}, {}}, {{}, {}}}},
  };
  for (const Case& c : cases) {
    stepGroups g;
    for (const group& gr : c.groups) g.push(gr.edits, gr.codes);
    expectSame(c.groups, g, c.name);
  }
}

// A text typed at several carets: each keystroke types, deletes backwards or forwards, or
// moves the carets; its inverse group is pushed as the buffer records it.
class typist {
 public:
  explicit typist(uint32_t seed)
      : rng_(seed), text_("abcdefghijklmnopqrstuvwxyz\nabcdefghijklmnopqrstuvwxyz") {
    moveCarets();
  }

  group keystroke() {
    stay_ = false;
    switch (rng_() % 9) {
      case 0: moveCarets(); break;
      case 1: return edit([&](int64_t c) { return Edit{c, std::min(c + 1, len()), ""}; });
      case 2:
      case 3: return edit([&](int64_t c) { return Edit{std::max<int64_t>(c - 1, 0), c, ""}; });
      case 8: stay_ = true; return type();
      default: return type();
    }
    return keystroke();
  }

 private:
  int64_t len() const { return int64_t(text_.size()); }

  group type() {
    static const char* typed[] = {"x", "x", "中", "\n", "ab"};
    const std::string t = typed[rng_() % std::size(typed)];
    return edit([&](int64_t c) { return Edit{c, c, t}; });
  }

  void moveCarets() {
    carets_.clear();
    for (int i = 0, n = 1 + int(rng_() % 4); i < n; ++i)
      carets_.push_back(int64_t(rng_() % (text_.size() + 1)));
    std::sort(carets_.begin(), carets_.end());
    carets_.erase(std::unique(carets_.begin(), carets_.end()), carets_.end());
  }

  // Applies one edit at each caret and returns the inverse, with a code per removed break.
  template <typename Fn>
  group edit(Fn at) {
    std::vector<Edit> edits;
    for (int64_t c : carets_) {
      Edit e = at(c);
      if (!edits.empty() && e.Start < edits.back().End) continue;
      if (e.Start == e.End && e.Text.empty()) continue;
      edits.push_back(e);
    }
    group inv;
    std::string out;
    int64_t from = 0, shift = 0;
    carets_.clear();
    for (const Edit& e : edits) {
      out += text_.substr(size_t(from), size_t(e.Start - from)) + e.Text;
      const std::string removed = text_.substr(size_t(e.Start), size_t(e.End - e.Start));
      const int64_t start = e.Start + shift;
      inv.edits.push_back({start, start + int64_t(e.Text.size()), removed});
      inv.codes.push_back(std::string(size_t(std::count(removed.begin(), removed.end(), '\n')), '\x01'));
      carets_.push_back(stay_ ? start : start + int64_t(e.Text.size()));
      shift += int64_t(e.Text.size()) - (e.End - e.Start);
      from = e.End;
    }
    text_ = out + text_.substr(size_t(from));
    if (rng_() % 10 == 0) inv.codes.clear();
    return inv;
  }

  std::mt19937 rng_;
  std::string text_;
  std::vector<int64_t> carets_;
  bool stay_ = false;  // the carets stay before what is typed
};

TEST(StepGroups, TypingAtCaretsComesBackAsRecorded) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    typist t(seed);
    stepGroups g;
    std::vector<group> pushed;
    for (int k = 0; k < 60; ++k) {
      pushed.push_back(t.keystroke());
      g.push(pushed.back().edits, pushed.back().codes);
    }
    expectSame(pushed, g, "seed " + std::to_string(seed));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(StepGroups, FillCodesReachesFoldedGroups) {
  stepGroups g;
  g.push({{0, 0, "a\nb"}}, {"\x01"});
  g.push({{0, 0, "\n"}}, {"\x02"});
  g.fillCodes('\x03');
  std::vector<group> got = unfolded(g);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].codes, (std::vector<std::string>{"\x03"}));
  EXPECT_EQ(got[1].codes, (std::vector<std::string>{"\x03"}));
}

TEST(StepGroups, WalkStopsWhenAsked) {
  stepGroups g;
  for (int k = 0; k < 5; ++k) g.push({{k, k + 1, ""}}, {""});
  int seen = 0;
  g.eachNewest([&](const std::vector<Edit>&, const std::vector<std::string>*, const rope::Text*) {
    return ++seen < 2;
  });
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace kestrava::editor
