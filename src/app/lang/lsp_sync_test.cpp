// Document synchronisation against the recording fake: the change each sync sends, the text
// the server rebuilds from them, and diagnostics placed on the text of their version.
#include <random>

#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "base/log.h"
#include "lsp/diff_change.h"
#include "lsp/uri.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::lspSession;
using testing::unhex;

// "(l1,c1)-(l2,c2) text" of a recorded change.
std::string shown(const std::vector<std::string>& w) {
  // Fields 4 to 7 hold the range and field 8 the change's text in hex, so a record needs at least
  // nine fields. The last field, which other tests read with back(), is the whole text after the
  // change.
  return "(" + w[4] + "," + w[5] + ")-(" + w[6] + "," + w[7] + ") " + unhex(w[8]);
}

TEST(Sync, EachSyncSendsOneRangedChange) {
  // Four bytes in UTF-8 but two UTF-16 units: after "a", an insertion at byte 5 is recorded at
  // character 3.
  const std::string grin = "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<editor::Edit>> edits;  // one Edit call each
    std::vector<std::string> want;                 // the changes recorded
    // Plants a byte that the case then replaces. Its own change is synced ahead of the baseline,
    // so it stays out of the comparison.
    std::vector<editor::Edit> before = {};         // made and synced before the case
  } cases[] = {
      {"typing in a line", "ab\ncd\n", {{{4, 4, "X"}}}, {"(1,1)-(1,1) X"}},
      {"deleting a line", "a\nb\nc\n", {{{2, 4, ""}}}, {"(1,0)-(2,0) "}},
      {"the same character replaced", "abc", {{{1, 2, "b"}}}, {}},
      {"next to an astral character", "a" + grin + "b\n", {{{5, 5, "X"}}}, {"(0,3)-(0,3) X"}},
      // Both reach the server as U+FFFD; the range still tells the server where it went.
      {"two different invalid bytes", "abz\n", {{{1, 2, "\xFF"}}}, {"(0,1)-(0,2) \xEF\xBF\xBD"}, {{1, 2, "\x80"}}},
      {"a burst between two frames", "one\ntwo\nthree\n", {{{0, 0, "1"}}, {{5, 5, "2"}}, {{10, 10, "3"}}},
       {"(0,0)-(2,0) 1one\n2two\n3"}},
  };
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  // Numbers the file names, so that each case has its own document, and its own records, in the
  // shared session.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = s.loadOpened("f" + std::to_string(n++) + ".go", c.text);
    ASSERT_TRUE(d);
    if (!c.before.empty()) {
      d->buf->Edit(c.before);
      s->lspSync(*d);
      ASSERT_TRUE(s.flushed(*d));
    }
    const size_t baseline = s.changes(d->uri).size();
    // Separate calls, so later offsets count in text already edited: in the burst, 5 is the start
    // of "two" once "1" has been inserted, and 10 the start of "three" after "2".
    for (const auto& e : c.edits) d->buf->Edit(e);
    s->lspSync(*d);
    EXPECT_EQ(d->sent, d->buf->Version());
    ASSERT_TRUE(s.flushed(*d));
    std::vector<std::string> got;
    const auto all = s.changes(d->uri);
    for (size_t i = baseline; i < all.size(); i++) got.push_back(shown(all[i]));
    EXPECT_EQ(got, c.want);
  }
}

TEST(Sync, ALogThatNoLongerReachesTheSentVersionFallsBackToTheWholeText) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", "package a\n\nfunc f() {}\n");
  ASSERT_TRUE(d);
  const uint64_t sent = d->sent;
  // Every insertion goes to offset 10, just after "package a\n", with a newline every seventh time
  // so that the new text spans several lines.
  for (int i = 0; i < 300; i++) d->buf->Edit({{10, 10, i % 7 == 6 ? "\n" : "x"}});
  // Guards the premise: while the log still reached the sent version, lspSync would take its edges
  // from the log and the fallback would go untested.
  ASSERT_FALSE(d->buf->changesSince(sent).ok);
  s->lspSync(*d);
  ASSERT_TRUE(s.flushed(*d));
  const auto got = s.changes(d->uri);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(unhex(got[0].back()), d->buf->String());
}

TEST(Sync, RandomEditsMatchTheWholeTextDiffAndRebuildTheBuffer) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("r.go", "package r\n");
  ASSERT_TRUE(d);
  const std::vector<std::string> pieces = {"a", "b", "\n", "é", "中", "\xF0\x9F\x98\x80", "aa", "\t"};
  // A fixed seed repeats the same edits on every run, so a failing sync number can be reproduced.
  std::mt19937 rng(11);
  auto pick = [&](size_t n) { return size_t(rng() % n); };
  std::string sentText = d->buf->String();
  for (int sync = 0; sync < 60; sync++) {
    // Syncs 19, 39 and 59 follow bursts of 150 edits, the others 0 to 5. With 0 edits the sync
    // must send nothing.
    const size_t edits = sync % 20 == 19 ? 150 : pick(6);
    for (size_t e = 0; e < edits; e++) {
      // Character boundaries only: the server takes text, never half of a character.
      const std::string text = d->buf->String();
      // The end of the text counts as a boundary too, which allows appending and keeps the list
      // non-empty, as pick divides by its size.
      std::vector<int64_t> starts;
      for (size_t i = 0; i <= text.size(); i++)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(int64_t(i));
      // Replaces up to two characters, cut short at the end of the text; when a equals b the edit
      // only inserts.
      const size_t a = pick(starts.size()), b = std::min(starts.size() - 1, a + pick(3));
      std::string ins;
      for (size_t k = pick(3); k > 0; k--) ins += pieces[pick(pieces.size())];
      d->buf->Edit({{starts[a], starts[b], ins}});
    }
    const std::string now = d->buf->String();
    const size_t before = s.changes(d->uri).size();
    s->lspSync(*d);
    ASSERT_TRUE(s.flushed(*d));
    const auto got = s.changes(d->uri);
    // The expected change comes from the two whole strings, without the change log, so a match
    // shows that the edges taken from the log did not alter the result.
    const lsp::textChange want = lsp::DiffChange(sentText, now);
    ASSERT_EQ(got.size(), before + (want.Changed ? 1 : 0)) << "sync " << sync;
    if (want.Changed) {
      const auto& w = got.back();
      EXPECT_EQ(shown(w), Sprintf("(%d,%d)-(%d,%d) %s", want.Start.Line, want.Start.Character, want.End.Line,
                                  want.End.Character, want.Text))
          << "sync " << sync;
      ASSERT_EQ(unhex(w.back()), now) << "sync " << sync;
    }
    // Correct after an unsent sync as well, since the two texts are then equal.
    sentText = now;
  }
}

TEST(Diagnostics, PlacedOnTheTextOfTheirVersion) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  // Versions: old (opened), sent (synced) and current (edited after the sync).
  auto d = s.loadOpened("a.go", "ab\ncd\n");
  ASSERT_TRUE(d);
  d->buf->Edit({{0, 0, "#"}});  // "#ab\ncd\n"
  s->lspSync(*d);
  const int64_t old = int64_t(d->sent);
  d->buf->Edit({{0, 0, "_"}});  // "_#ab\ncd\n"
  s->lspSync(*d);
  const int64_t sent = int64_t(d->sent);
  // Left unsynced, so that d->prev still holds the sent text while the buffer has moved on.
  d->buf->Edit({{5, 5, "XY"}});  // "_#ab\nXYcd\n"
  const int64_t cur = int64_t(d->buf->Version());
  lsp::Diagnostic onD{.Range = {{1, 1}, {1, 2}}, .Severity = 1, .Source = "vet", .Message = "m", .Data = ""};
  struct Case {
    const char* name;
    int64_t version;
    std::vector<std::pair<int64_t, int64_t>> want;  // the editor's ranges on the current text
    std::string log;
  } cases[] = {
      {"no version", 0, {{6, 7}}, Sprintf("diag: 用当前缓冲 ver=%d", cur)},
      {"the current version", cur, {{6, 7}}, Sprintf("diag: 用当前缓冲 ver=%d", cur)},
      {"the sent version", sent, {{8, 9}}, Sprintf("diag: 用快照 ver=%d", sent)},
      {"stale", old, {{8, 9}}, Sprintf("diag: 丢弃过期 ver=%d buf=%d prev=%d", old, cur, sent)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case: the first two expect the same line, and one must not pass on
    // the other's.
    LogCapture logs;
    s->applyDiagnostics(d->uri, c.version, {onD});
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const auto& m : d->st.Diagnostics()) got.push_back({m.Start, m.End});
    EXPECT_EQ(got, c.want);
    const auto lines = logs.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.log), lines.end()) << logs.Text();
  }
}

TEST(Diagnostics, SeveritiesWideningProblemsAndTheRecount) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", "ab\n\xF0\x9F\x98\x80x\n");  // "ab", astral + "x", ""
  ASSERT_TRUE(d);
  auto at = [](int64_t l, int64_t c) { return lsp::Position{l, c}; };
  std::vector<lsp::Diagnostic> list = {
      {.Range = {at(0, 0), at(0, 0)}, .Severity = 0, .Message = "column 0"},
      {.Range = {at(0, 2), at(0, 2)}, .Severity = 1, .Message = "line end"},
      {.Range = {at(1, 2), at(1, 3)}, .Severity = 2, .Message = "after the astral"},
      {.Range = {at(2, 0), at(2, 0)}, .Severity = 3, .Message = "text end"},
      {.Range = {at(0, 0), at(0, 1)}, .Severity = 4, .Source = "s", .Message = "hint"},
  };
  LogCapture logs;
  s->applyDiagnostics(d->uri, 0, list);
  std::vector<editor::Diagnostic> want = {
      {0, 1, editor::SeverityError, "column 0", ""},    {1, 2, editor::SeverityError, "line end", ""},
      {7, 8, editor::SeverityWarning, "after the astral", ""}, {9, 9, editor::SeverityInfo, "text end", ""},
      {0, 1, editor::SeverityHint, "hint", "s"},
  };
  auto got = d->st.Diagnostics();
  // Sorted by message, each being distinct, so the comparison does not depend on the order in
  // which the editor keeps its marks.
  std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.Message < b.Message; });
  std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.Message < b.Message; });
  EXPECT_EQ(got, want);
  EXPECT_EQ(d->diags, list);
  ASSERT_EQ(d->problems.size(), 5u);
  // Problem rows count line and character from 1 and keep the server's UTF-16 column, so (1,2)
  // becomes 2 and 3. The severity is the editor's: 2 from the server becomes 1.
  EXPECT_EQ(d->problems[2], (Problem{d->path, 2, 3, "after the astral", 1, ""}));
  EXPECT_EQ(d->problems[4].Severity, 3);
  EXPECT_NE(logs.Text().find(Sprintf("diag: 已设置 5 条诊断 ver=%d（编辑器现有 5 条，doc=a.go，docs=1）", d->sent)),
            std::string::npos)
      << logs.Text();
  // Cleared behind the workbench's back: the check two seconds later notes it.
  d->st.SetDiagnostics(d->buf->Version(), {});
  // Reaches the recount that applyDiagnostics scheduled, which compares the 5 marks held then with
  // the 0 left now.
  s.h.advance(2s);
  EXPECT_NE(logs.Text().find("diag: 2 秒后诊断从 5 变为 0（被清或覆盖！）"), std::string::npos);
  // Nothing open at the URI: dropped with its line.
  s->applyDiagnostics(lsp::PathToURI(s.root + "/b.go"), 0, list);
  EXPECT_NE(logs.Text().find("diag: 丢弃——没有打开 uri=" + lsp::PathToURI(s.root + "/b.go") + " 的文档"),
            std::string::npos);
  // Still empty from the clearing above: the dropped push must not reach the document that is
  // open.
  EXPECT_TRUE(d->st.Diagnostics().empty());
}

}  // namespace
}  // namespace kestrava::app
