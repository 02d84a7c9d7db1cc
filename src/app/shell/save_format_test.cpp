/*
 * Drives formatBeforeSave() against a scripted language server, and checks indentation detection
 * and the formatting options taken from it. The pass asks its questions on a background task,
 * while its steps on the document wait in a queue until the test calls drain(). A test thus plays
 * the UI thread: what it does between starting the pass and finish() comes before any of those
 * steps. Results are read from the edits that reached the buffer, the file on disk and the
 * recorded requests.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/indent_detect.h"
#include "app/testing/headless_app.h"
#include "base/log.h"
#include "lsp/uri.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sys::testing::ReadAll;
using sys::testing::WriteAll;
using testing::HeadlessApp;
using Edits = std::vector<lsp::TextEdit>;

// An edit on one ASCII line (columns are bytes there).
lsp::TextEdit edit(int64_t line, int64_t from, int64_t to, std::string text) {
  // Equal from and to make an insertion: edit(2, 13, 13, t) puts t at column 13 of the third line.
  return {{{line, from}, {line, to}}, std::move(text)};
}

// A language server whose answers the test gives; it records what it was asked.
class fakeClient final : public saveClient {
 public:
  // Both requests succeed with no edits unless a test says otherwise. They are called from the
  // pass's task without a lock, so set them before starting the pass.
  std::function<Result<Edits>()> imports = [] { return Edits{}; };
  std::function<Result<Edits>()> formatting = [] { return Edits{}; };

  Result<Edits> organizeImports(const std::string& uri, TimePoint deadline) override {
    note("imports " + uri, deadline);
    return imports();
  }
  Result<Edits> format(const std::string& uri, lsp::FormattingOptions o, TimePoint deadline) override {
    note("format " + uri + " " + std::to_string(o.TabSize) + (o.InsertSpaces ? " spaces" : " tabs"), deadline);
    return formatting();
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  std::vector<TimePoint> deadlines() const {
    std::lock_guard lock(mu_);
    return deadlines_;
  }

 private:
  void note(std::string what, TimePoint deadline) {
    std::lock_guard lock(mu_);
    asked_.push_back(std::move(what));
    deadlines_.push_back(deadline);
  }
  // The task writes the two lists while the test may read them; the getters return copies so that
  // nothing is read outside the lock.
  mutable std::mutex mu_;
  std::vector<std::string> asked_;
  std::vector<TimePoint> deadlines_;
};

// A workspace with one open Go file, a fake server for it and a fake clock for deadlines.
struct Fixture {
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "proj";
  std::string path = (root / "main.go").string();
  std::shared_ptr<Doc> doc;
  // finish() takes a count above one as a pass still running, so a test must not keep a further
  // copy.
  std::shared_ptr<fakeClient> client = std::make_shared<fakeClient>();
  FakeClock clock;
  std::vector<std::string> applied;  // the edits' new texts, in the order they reached the document

  Fixture() {
    fs::create_directories(root);
    h->setRoot(root.string());
    WriteAll(path, "package main\nimport \"os\"\nfunc main() {\n}\n");
    doc = *h->loadDoc(path);
    h->clock = &clock;
    h->saveEdits = [this](Doc& d, const Edits& edits) {
      // Last edit first: offsets are worked out on the current buffer, and a change further down
      // leaves the positions above it valid.
      for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        const int64_t from = d.buf->Offset({it->Range.Start.Line, it->Range.Start.Character});
        const int64_t to = d.buf->Offset({it->Range.End.Line, it->Range.End.Character});
        d.buf->Edit({{from, to, it->NewText}});
        applied.push_back(it->NewText);
      }
    };
  }
  // The version is read here, so an edit made after this call makes the import answer stale.
  formatJob job(bool imports = true, bool format = true) {
    return {.client = client,
            .uri = doc->uri,
            .path = path,
            .version = doc->buf->Version(),
            .options = h->docFormatOptions(doc.get()),
            .organizeImports = imports,
            .format = format};
  }
  // Runs the UI thread's side until the pass's task has ended (it dropped its copy of the
  // client), then what it posted last.
  void finish() {
    // Real time, since the fixture's clock moves only when a test advances it.
    const auto guard = std::chrono::steady_clock::now() + 60s;  // a hang fails, slowness does not
    // Waiting alone would hang: after import edits the task blocks until drain() has run the step
    // that answers it.
    while (client.use_count() > 1) {
      h.drain();
      ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the format pass never ended";
      std::this_thread::sleep_for(1ms);
    }
    h.drain();
  }
  std::string onDisk() const { return ReadAll(path); }
};

TEST(FormatBeforeSave, ImportsThenFormattingAreAppliedAndSaved) {
  Fixture f;
  f.client->imports = [] { return Result<Edits>(Edits{edit(1, 0, 11, "import \"fmt\"")}); };
  f.client->formatting = [] { return Result<Edits>(Edits{edit(2, 13, 13, " // formatted")}); };
  f.h->formatBeforeSave(f.job());
  f.finish();
  const std::string uri = lsp::PathToURI(f.path);
  // No line of the fixture is indented, so the options come from the settings, here width 4 with
  // tabs.
  EXPECT_EQ(f.client->asked(), (std::vector<std::string>{"imports " + uri, "format " + uri + " 4 tabs"}));
  EXPECT_EQ(f.applied, (std::vector<std::string>{"import \"fmt\"", " // formatted"}));
  EXPECT_EQ(f.onDisk(), "package main\nimport \"fmt\"\nfunc main() { // formatted\n}\n");
  EXPECT_FALSE(f.doc->buf->Modified());
}

TEST(FormatBeforeSave, AnEditOfTheUserDropsTheAnswerThatFollowsIt) {
  // Typing before the import answer drops the import edits; formatting is then asked for
  // the version the answer reported, so its edits still apply.
  {
    Fixture f;
    f.client->imports = [] { return Result<Edits>(Edits{edit(1, 0, 11, "import \"fmt\"")}); };
    f.client->formatting = [] { return Result<Edits>(Edits{edit(0, 0, 0, "// formatted\n")}); };
    f.h->formatBeforeSave(f.job());
    // Nothing has been drained yet, so the import step finds the buffer already past the version
    // in the job.
    f.doc->buf->Edit({{0, 0, "// typed\n"}});
    f.finish();
    EXPECT_EQ(f.applied, std::vector<std::string>{"// formatted\n"});
    EXPECT_EQ(f.onDisk(), "// formatted\n// typed\npackage main\nimport \"os\"\nfunc main() {\n}\n");
  }
  // Typing while formatting is asked drops the formatting edits; what was typed is saved.
  {
    Fixture f;
    std::promise<void> typed;
    std::atomic<bool> asking = false;
    f.client->imports = [] { return Result<Edits>(Edits{edit(1, 0, 11, "import \"fmt\"")}); };
    // std::function needs a copyable callable, hence the shared future; a plain one can only be
    // moved.
    f.client->formatting = [&, wait = typed.get_future().share()] {
      asking = true;
      wait.wait();
      return Result<Edits>(Edits{edit(0, 0, 0, "// formatted\n")});
    };
    f.h->formatBeforeSave(f.job());
    // Formatting is asked only after the import step has run, so once this loop ends the import
    // edits are in the buffer and the version to compare with is settled.
    while (!asking) {
      f.h.drain();
      std::this_thread::yield();
    }
    f.doc->buf->Edit({{0, 0, "// typed\n"}});
    typed.set_value();
    f.finish();
    EXPECT_EQ(f.applied, std::vector<std::string>{"import \"fmt\""});
    EXPECT_EQ(f.onDisk(), "// typed\npackage main\nimport \"fmt\"\nfunc main() {\n}\n");
    EXPECT_FALSE(f.doc->buf->Modified());
  }
}

TEST(FormatBeforeSave, AFormattingErrorOrTheDeadlineWritesUnformatted) {
  struct Case {
    const char* name;
    bool slowImports;  // the import request takes the whole 10 s
  };
  for (const Case c : {Case{"error", false}, Case{"deadline", true}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const TimePoint start = f.clock.Now();
    f.client->imports = [&] {
      // Moves the fake clock only: the deadline passes without the test waiting.
      if (c.slowImports) f.clock.Advance(10s);
      return Result<Edits>(Edits{});
    };
    // A server honours the deadline; this one fails in any case.
    f.client->formatting = [&] {
      if (f.clock.Now() >= start + 10s) return Result<Edits>(Fail("context deadline exceeded"));
      return Result<Edits>(Fail("formatting failed"));
    };
    f.doc->buf->Edit({{0, 0, "// typed\n"}});
    f.h->formatBeforeSave(f.job());
    f.finish();
    // The deadline is fixed before the first request, so slow imports use up formatting's time
    // too: the second request still gets start + 10 s.
    EXPECT_EQ(f.client->deadlines(), (std::vector<TimePoint>{start + 10s, start + 10s}));  // one for both
    EXPECT_TRUE(f.applied.empty());
    EXPECT_EQ(f.onDisk(), "// typed\npackage main\nimport \"os\"\nfunc main() {\n}\n");
    EXPECT_TRUE(f.h.window().record().messages.empty()) << "not shown";
  }
}

TEST(FormatBeforeSave, ADocumentClosedMeanwhileIsNotWritten) {
  struct Case {
    const char* name;
    bool importEdits;  // closed before the import answer, else before the formatting one
  };
  // Import edits need a step on the document, and its gone answer ends the task there. Without
  // them formatting is asked straight away, and only the closure that would write finds the
  // document missing.
  for (const Case c : {Case{"imports", true}, Case{"formatting", false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.importEdits) f.client->imports = [] { return Result<Edits>(Edits{edit(1, 0, 11, "import \"fmt\"")}); };
    f.client->formatting = [] { return Result<Edits>(Edits{edit(0, 0, 0, "// formatted\n")}); };
    f.doc->buf->Edit({{0, 0, "// typed\n"}});
    f.h->formatBeforeSave(f.job());
    f.h->removeDoc(f.path);
    f.finish();
    EXPECT_TRUE(f.applied.empty());
    EXPECT_EQ(f.onDisk(), "package main\nimport \"os\"\nfunc main() {\n}\n");
    // The gone answer ends the pass: formatting is never asked.
    EXPECT_EQ(f.client->asked().size(), c.importEdits ? 1u : 2u);
  }
}

TEST(FormatBeforeSave, AFailedImportRequestIsLoggedAndFormattingStillAsked) {
  LogCapture log;
  Fixture f;
  f.client->imports = [] { return Result<Edits>(Fail("no code actions")); };
  f.client->formatting = [] { return Result<Edits>(Edits{edit(0, 0, 0, "// formatted\n")}); };
  f.h->formatBeforeSave(f.job());
  f.finish();
  EXPECT_NE(log.Text().find("整理 import 失败: no code actions"), std::string::npos) << log.Text();
  // After a failed import request the version to compare with stays the job's own, so these edits
  // still apply.
  EXPECT_EQ(f.applied, std::vector<std::string>{"// formatted\n"});
  EXPECT_EQ(f.onDisk(), "// formatted\npackage main\nimport \"os\"\nfunc main() {\n}\n");
}

TEST(FormatBeforeSave, ADocumentAtVersionZeroIsSaved) {
  Fixture f;
  ASSERT_EQ(f.doc->buf->Version(), 0u);
  // Import edits that change nothing leave the buffer at version 0, a version like any other.
  f.client->imports = [] { return Result<Edits>(Edits{edit(0, 0, 7, "package")}); };
  // Both the import answer and the buffer say 0 here, so the formatting edits pass the version
  // check.
  f.client->formatting = [] { return Result<Edits>(Edits{edit(0, 0, 0, "// formatted\n")}); };
  WriteAll(f.path, "changed outside\n");
  f.h->formatBeforeSave(f.job());
  f.finish();
  EXPECT_EQ(f.onDisk(), "// formatted\npackage main\nimport \"os\"\nfunc main() {\n}\n");
}

TEST(FormatBeforeSave, WithoutFormattingTheImportsAreSaved) {
  Fixture f;
  f.client->imports = [] { return Result<Edits>(Edits{edit(1, 0, 11, "import \"fmt\"")}); };
  // With format off the task posts a plain write after the import step and does not call the
  // client again.
  f.h->formatBeforeSave(f.job(true, false));
  f.finish();
  EXPECT_EQ(f.onDisk(), "package main\nimport \"fmt\"\nfunc main() {\n}\n");
}

TEST(DetectIndent, TheCommonestIndentationWins) {
  auto lines = [](int n, std::string_view line) {
    std::string s;
    for (int i = 0; i < n; i++) s += line;
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    indentInfo want;
  };
  // The commonest width wins, not the smallest: 20 lines of 8 beat 10 of 4. On equal counts tabs
  // beat spaces (3 against 3), and 2 spaces beat 4 (2 against 2).
  const Case cases[] = {
      {"4 and 8 spaces", lines(10, "    a\n") + lines(20, "        b\n"), {true, true, 8}},
      {"as many tabs as spaces", lines(3, "\ta\n") + lines(3, "  b\n"), {true, false, 0}},
      {"mostly 12 spaces", lines(5, "            a\n") + lines(2, "  b\n"), {true, true, 0}},
      {"nothing indented", "package main\n\nfunc f() {}\n", {false, false, 0}},
      {"a tie takes the smaller", lines(2, "    a\n") + lines(2, "  b\n"), {true, true, 2}},
      {"white space only lines do not count", lines(5, "    \r\n") + lines(1, "  b\r\n") + lines(5, "\r\n"),
       {true, true, 2}},
      {"empty text", "", {false, false, 0}},
  };
  for (const Case& c : cases) {
    const indentInfo got = detectIndent(c.text);
    EXPECT_EQ(std::tie(got.found, got.spaces, got.width), std::tie(c.want.found, c.want.spaces, c.want.width))
        << c.name;
  }
}

TEST(DocFormatOptions, DetectedIndentationElseTheSettings) {
  struct Case {
    const char* name;
    int64_t tabSize;  // as stored in the settings
    bool spaces;
    std::string text;
    int64_t wantTab;
    bool wantSpaces;
  };
  // Detection decides between tabs and spaces, and the settings fill in what it leaves open: 12
  // spaces with a stored 3 give 3 with spaces on, though the setting says tabs. A stored 0 becomes
  // 4 for spaces or unindented text, but goes through as 0 when tabs were detected.
  const Case cases[] = {
      {"spaces of a usable width", 3, false, "a\n  b\n  c\n", 2, true},
      {"spaces too wide", 3, false, "a\n            b\n", 3, true},
      {"tabs", 8, true, "a\n\tb\n", 8, false},
      {"nothing indented", 2, true, "a\nb\n", 2, true},
      {"tabs with a stored 0", 0, true, "a\n\tb\n", 0, false},
      {"spaces too wide with a stored 0", 0, false, "a\n            b\n", 4, true},
      {"nothing indented with a stored 0", 0, false, "a\n", 4, false},
  };
  HeadlessApp h;
  for (const Case& c : cases) {
    h->set.TabSize = c.tabSize;
    h->set.Spaces = c.spaces;
    auto d = h->newDoc(h.home() + "/x.go", editor::NewBuffer(c.text));
    const lsp::FormattingOptions o = h->docFormatOptions(d.get());
    EXPECT_EQ(std::tie(o.TabSize, o.InsertSpaces), std::tie(c.wantTab, c.wantSpaces)) << c.name;
  }
  // Without a document only the settings count, and a negative size falls back to 4.
  h->set.TabSize = -1;
  h->set.Spaces = true;
  const lsp::FormattingOptions none = h->docFormatOptions(nullptr);
  EXPECT_EQ(none.TabSize, 4);
  EXPECT_TRUE(none.InsertSpaces);
}

}  // namespace
}  // namespace kestrava::app
