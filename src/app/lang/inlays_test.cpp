// Inlay hints on the fake clock: the debounce, the retries of empty answers, errors, the
// hints' labels and the setting.
#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::lspSession;

// In "ab\ncd\n" this position is byte offset 1, so the hint shows as "1 n:". The tests wrap it
// twice: the outer array lists the answers in turn, each an array of hints or "error".
const char* kHint = R"({"position": {"line": 0, "character": 1}, "label": "n:"})";

std::vector<std::string> shownInlays(Doc& d) {
  std::vector<std::string> out;
  for (const auto& i : d.st.ed().view.inlays) out.push_back(std::to_string(i.at) + " " + i.text);
  return out;
}

// The answers are written before the file is opened, so the first request already finds them. d is
// null when opening fails, so each test asserts it first.
struct inlaySession : lspSession {
  std::shared_ptr<Doc> d;
  explicit inlaySession(const std::string& answers) : lspSession({"go.mod"}, {"gopls"}) {
    fake.control("inlays.json", answers);
    h->setRoot(root);
    d = loadOpened("a.go", "ab\ncd\n");
  }
  size_t requests() { return fake.count("inlay", "gopls"); }
  // Moves the clock on by d and waits until the server has had n requests in all.
  bool advanceTo(Duration by, size_t n) {
    // Advancing the clock only starts the request; it runs on a task of its own, so its arrival
    // has to be waited for.
    h.advance(by);
    return waitFor([&] { return requests() >= n; });
  }
  // Lets every request under way end and its answer be applied.
  void settle() { h.settle(); }
};

TEST(Inlays, OneRequestAfterTypingPauses) {
  inlaySession s("[[" + std::string(kHint) + "]]");
  ASSERT_TRUE(s.d);
  ASSERT_TRUE(s.advanceTo(350ms, 1));  // the open's request
  s.settle();
  // The edits come 200 ms apart, less than the 350 ms delay, so each newer generation makes the
  // timer before it stale. After the last one 200 ms have passed, and 150 ms more complete the
  // delay.
  for (int i = 0; i < 5; i++) {
    s.d->buf->Edit({{0, 0, "x"}});
    s->lspSync(*s.d);
    s.h.advance(200ms);
  }
  s.settle();
  EXPECT_EQ(s.requests(), 1u);
  ASSERT_TRUE(s.advanceTo(150ms, 2));
  s.settle();
  EXPECT_EQ(s.requests(), 2u);
  EXPECT_EQ(shownInlays(*s.d), std::vector<std::string>{"1 n:"});
}

TEST(Inlays, EmptyAnswersAreRetriedThreeTimes) {
  struct Case {
    std::string answers;
    std::vector<std::string> want;
  } cases[] = {
      {"[[], [], [], [" + std::string(kHint) + "]]", {"1 n:"}},
      {"[[], [], [], [], [" + std::string(kHint) + "]]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    inlaySession s(c.answers);
    ASSERT_TRUE(s.d);
    ASSERT_TRUE(s.advanceTo(350ms, 1));
    // The retries come 1.5 s, 3 s and 4.5 s after the answer before them.
    for (size_t n = 2; n <= 4; n++) {
      // The retry's timer is set only once the empty answer is in. Advancing the clock earlier
      // would start the wait late.
      s.settle();
      // Stops 1 ms short of the retry: 1499, 2999 and 4499 ms for n = 2, 3 and 4.
      s.h.advance(Duration(1500ms * int(n - 1) - 1ms));
      s.settle();
      EXPECT_EQ(s.requests(), n - 1);
      ASSERT_TRUE(s.advanceTo(1ms, n));
    }
    s.settle();
    // Longer than the 6 s a fourth retry would wait if the steps went on growing.
    s.h.advance(10s);
    s.settle();
    EXPECT_EQ(s.requests(), 4u);
    EXPECT_EQ(shownInlays(*s.d), c.want);
  }
}

TEST(Inlays, AnErrorKeepsWhatIsShown) {
  inlaySession s("[[" + std::string(kHint) + "], \"error\"]");
  ASSERT_TRUE(s.d);
  ASSERT_TRUE(s.advanceTo(350ms, 1));
  s.settle();
  // The text is unchanged, so the second request is asked for directly.
  s->scheduleInlays(*s.d);
  ASSERT_TRUE(s.advanceTo(350ms, 2));
  s.settle();
  s.h.advance(10s);
  s.settle();
  EXPECT_EQ(s.requests(), 2u);
  EXPECT_EQ(shownInlays(*s.d), std::vector<std::string>{"1 n:"});
}

TEST(Inlays, LabelsPaddingsAndEmptyLabels) {
  inlaySession s(R"([[{"position": {"line": 1, "character": 0}, "label": "a:", "paddingLeft": true,
                       "paddingRight": true},
                      {"position": {"line": 0, "character": 0}, "label": ""},
                      {"position": {"line": 0, "character": 2}, "label": [{"value": "x"}, {"value": "y"}]}]])");
  ASSERT_TRUE(s.d);
  ASSERT_TRUE(s.advanceTo(350ms, 1));
  s.settle();
  // Offset 3 is the start of "cd". The empty label is dropped, label parts are joined, and the
  // list is in offset order although the answer is not.
  EXPECT_EQ(shownInlays(*s.d), (std::vector<std::string>{"2 xy", "3  a: "}));
}

TEST(Inlays, TheSettingClearsAtOnceAndAsksAgainForEveryDocument) {
  inlaySession s("[[" + std::string(kHint) + "]]");
  ASSERT_TRUE(s.d);
  auto other = s.loadOpened("b.go", "xy\n");
  ASSERT_TRUE(other);
  ASSERT_TRUE(s.advanceTo(350ms, 2));
  s.settle();
  ASSERT_EQ(shownInlays(*s.d).size(), 1u);
  settings::settings off = s->applied;
  off.InlayHints = false;
  // The clock does not move before the checks below, so clearing cannot depend on the delay.
  s->applySettings(off);
  EXPECT_TRUE(shownInlays(*s.d).empty());
  EXPECT_TRUE(shownInlays(*other).empty());
  settings::settings on = off;
  on.InlayHints = true;
  s->applySettings(on);
  ASSERT_TRUE(s.advanceTo(350ms, 4));
  s.settle();
  EXPECT_EQ(shownInlays(*s.d).size(), 1u);
  EXPECT_EQ(shownInlays(*other).size(), 1u);
}

}  // namespace
}  // namespace kestrava::app
