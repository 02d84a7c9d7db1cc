/*
 * Runs the workspace search and the palette's search and replace against small file trees on disk.
 * Bench builds such a tree, waits for its index and offers two ways in: hits calls
 * searchInWorkspace directly and returns its result, while search goes through the palette, its
 * background task and the posted result. Tests of stale results split that second path: tasksDone
 * lets the workers finish, then runNext runs queued results one at a time. The replace tests first
 * wait for the plan, then confirm it and compare buffers, disk and output lines.
 */
#include "app/search/search.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "kit/accessibility.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runCommand;
using testing::Workbench;
using testing::writeFile;

using tree = std::vector<std::pair<std::string, std::string>>;

// A workbench on a workspace of the given files, its index built.
struct Bench {
  // Must stay the first member: w and a are initialised from it, and members are built in the
  // order of declaration.
  Workbench wb;
  fs::path w = fs::path(wb.h.home()) / "w";
  App& a = wb.h.app();
  explicit Bench(const tree& files) {
    fs::create_directories(w);
    for (const auto& [rel, bytes] : files) writeFile(w / rel, bytes);
    // The files are written before the root is set, so that indexing, which settle waits for,
    // finds them all.
    a.setRoot(w.string());
    EXPECT_TRUE(wb.h.settle());
  }
  // Gives each hit as "label:line text", so that a case compares path, line number and shown text
  // in one string. It calls the search on the test's own thread, without the palette's delay or
  // its check for stale results.
  std::vector<std::string> hits(const std::string& q, searchOpts o, searchStats* stats = nullptr,
                                int64_t limit = kSearchHits) {
    searchResult r = a.searchInWorkspace(w.string(), q, limit, o);
    if (stats) *stats = r.stats;
    std::vector<std::string> out;
    for (const auto& it : r.hits) {
      EXPECT_EQ(it.Kind, 1);
      // The label is the path relative to the workspace; joined to the root it must give the full
      // path.
      EXPECT_EQ(it.Path, (w / it.Label).string());
      out.push_back(it.Label + ":" + std::to_string(it.Line) + " " + it.Text);
    }
    return out;
  }
  // Opens the search palette with the query and options, the query's search done.
  void search(const std::string& q, searchOpts o = {}) {
    // Opening comes first because it starts the palette's state afresh; options and query set
    // before it could be lost. The redraw at the end is for shows and toggles, which look at the
    // drawn frame.
    a.OpenSearch();
    a.pal.matchCase = o.matchCase;
    a.pal.useRegex = o.useRegex;
    a.pal.wholeWord = o.wholeWord;
    a.pal.query = q;
    a.refreshPalette();
    EXPECT_TRUE(wb.h.settle());
    wb.redraw();
  }
  // Waits until the background tasks are done without running what they posted.
  void tasksDone() {
    // The finished tasks' results stay queued, so a test can change the query first and then run
    // them one by one.
    ASSERT_TRUE(sys::testing::Eventually([] { return App::tasksRunning() == 0; }));
  }
  // Lists the toggles in the order of the accessibility tree of the last drawn frame, so redraw
  // before calling it after a change.
  std::vector<kit::AccessibleNode> toggles() const {
    std::vector<kit::AccessibleNode> out;
    for (const auto& n : wb.frames.window.accessibilityTree())
      if (n.role == kit::Role::Toggle) out.push_back(n);
    return out;
  }
};

std::string padded(std::string head, size_t n) {
  // resize fills up with 'y' to exactly n bytes, and would cut a head longer than n.
  head.resize(n, 'y');
  return head;
}

TEST(SearchInWorkspace, OpenDocumentsAreSearchedInTheirUnsavedText) {
  Bench b({{"a.go", "package a\n\nvar onDisk = 1\n"}, {"b.go", "package a\n\nvar other = 1\n"}});
  // The edit below replaces bytes 11 to 26: "package a\n\n" takes 11 bytes and "var onDisk = 1\n"
  // the 15 after them. The file on disk still has onDisk, so a search that read it would fail the
  // second case.
  auto d = b.a.loadDoc((b.w / "a.go").string());
  ASSERT_TRUE(d);
  (*d)->buf->Edit({{11, 26, "// moved\n\nvar typed = 2\n"}});  // unsaved; the var goes from line 3 to 5
  const struct {
    const char* query;
    std::vector<std::string> want;
  } cases[] = {
      {"typed", {"a.go:5 var typed = 2"}},
      {"onDisk", {}},
      {"other", {"b.go:3 var other = 1"}},
      {"var", {"a.go:5 var typed = 2", "b.go:3 var other = 1"}},
  };
  // This goes through the palette because refreshSearch is what hands the open documents' texts to
  // the search; Bench::hits names none.
  for (const auto& c : cases) {
    b.search(c.query);
    std::vector<std::string> got;
    for (const paletteItem& it : b.a.pal.items) got.push_back(it.Label + ":" + std::to_string(it.Line) + " " + it.Text);
    EXPECT_EQ(got, c.want) << c.query;
  }
}

TEST(SearchInWorkspace, FixtureTable) {
  // The fixture sits on the limits: 524288 bytes is 512 * 1024 and still searched, one byte more
  // is too large. Likewise a shown line of 160 bytes stays whole and one of 161 is cut.
  const std::string l160 = padded("needle ", 160), l161 = padded("needle ", 161);
  Bench b(tree{{"a_512k.txt", padded("needle\n", 524288)},
           {"b_512k1.txt", padded("needle\n", 524289)},
           {"c_bad.txt", "needle \xFF\n"},
           {"d_fifo.txt", "needle\n"},
           {"e_long.txt", l160 + "\n  " + l161 + "\t\n"},
           {"f_crlf.go", "ax\r\nbx\r\n"},
           {"g_word.txt", "food\nfoo bar\nxfoo(y\nfoo\n"}});
  // Indexed as a file, a FIFO by the time it is searched: unreadable, and no worker hangs.
  ASSERT_EQ(b.a.index.indexSnapshot().files->size(), 7u);
  fs::remove(b.w / "d_fifo.txt");
  ASSERT_EQ(mkfifo((b.w / "d_fifo.txt").c_str(), 0644), 0);

  struct Case {
    std::string query;
    searchOpts opts;
    std::vector<std::string> hits;
  };
  // The line's two leading spaces and its trailing tab are trimmed before the cut, so the 160
  // bytes start at "needle".
  const std::string cut = l161.substr(0, 160) + "…";
  // Whole word drops "food" and "xfoo(y" for the query foo. It does not hold back "foo(", which
  // ends in no word character and is found after the x, nor a regular expression: "o+d$" matches
  // inside "food".
  const std::vector<Case> cases = {
      {"needle", {}, {"a_512k.txt:1 needle", "e_long.txt:1 " + l160, "e_long.txt:2 " + cut}},
      {"NEEDLE", {.matchCase = true}, {}},
      {"x$", {.useRegex = true}, {}},  // the carriage return ends the line
      {"x\r$", {.useRegex = true}, {"f_crlf.go:1 ax", "f_crlf.go:2 bx"}},
      {"^[ab]x", {.useRegex = true}, {"f_crlf.go:1 ax", "f_crlf.go:2 bx"}},
      {"foo", {.wholeWord = true}, {"g_word.txt:2 foo bar", "g_word.txt:4 foo"}},
      {"foo", {}, {"g_word.txt:1 food", "g_word.txt:2 foo bar", "g_word.txt:3 xfoo(y", "g_word.txt:4 foo"}},
      {"foo(", {.wholeWord = true}, {"g_word.txt:3 xfoo(y"}},
      {"o+d$", {.useRegex = true, .wholeWord = true}, {"g_word.txt:1 food"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    searchStats st;
    EXPECT_EQ(b.hits(c.query, c.opts, &st), c.hits);
    // The skip counts do not depend on the query, even one without hits: b_512k1.txt is the one
    // too large, c_bad.txt with its stray byte and the FIFO are the two unreadable.
    EXPECT_EQ(st.tooLarge, 1);
    EXPECT_EQ(st.unreadable, 2);
  }
  // A pattern that does not compile finds nothing and counts nothing.
  searchStats st{9, 9};
  // The counts start at 9 so that the zeros below prove they were overwritten by the empty result.
  EXPECT_TRUE(b.hits("a(", {.useRegex = true}, &st).empty());
  EXPECT_EQ(st.tooLarge + st.unreadable, 0);
  // In the palette: the rows, the skip hint in the footer, the bad pattern's empty list.
  b.search("needle");
  EXPECT_EQ(b.a.pal.items.size(), 3u);
  // The fields stand in the order tooLarge, unreadable, so this is the same 1 and 2 as in the
  // table above.
  EXPECT_TRUE(b.wb.shows(searchStats{1, 2}.hint()));
  b.search("a(", {.useRegex = true});
  EXPECT_TRUE(b.a.pal.items.empty());
  EXPECT_TRUE(b.wb.shows(i18n::T("palette.noMatch")));
}

// An empty match between the bytes of one character is none: "a中a" has no \B for Go.
TEST(SearchInWorkspace, EmptyMatchesFallBetweenCharacters) {
  Bench b(tree{{"cjk.txt", "a中a\n中\nab"}});
  // In "中" neither side of the line's start is an ASCII word character, so \B holds there; in "ab"
  // it holds between the two letters. In the first line each position borders on exactly one of
  // the two a's, which makes it a \b.
  EXPECT_EQ(b.hits("\\B", {.useRegex = true}), (std::vector<std::string>{"cjk.txt:2 中", "cjk.txt:3 ab"}));
}

TEST(SearchStats, HintInBothLanguages) {
  // The language is global to the process, so it is kept here and set back at the end for the
  // tests that follow.
  const std::string lang(i18n::Lang());
  struct Case {
    const char* lang;
    searchStats st;
    std::string hint;
  };
  const std::vector<Case> cases = {
      {"en", {3, 1}, "Global search skipped: 3 files over 512 KB、1 files unreadable or not UTF-8"},
      {"zh-CN", {3, 1}, "全局搜索已跳过：3 个文件超过 512 KB、1 个文件读不出或非 UTF-8"},
      {"en", {0, 2}, "Global search skipped: 2 files unreadable or not UTF-8"},
      {"zh-CN", {4, 0}, "全局搜索已跳过：4 个文件超过 512 KB"},
      {"en", {0, 0}, ""},
  };
  // hint() words its text in the language set at the time of the call, so SetLang has to come
  // first. A count of zero leaves its part out, and two zeros give an empty hint.
  for (const auto& c : cases) {
    i18n::SetLang(c.lang);
    EXPECT_EQ(c.st.hint(), c.hint) << c.lang;
  }
  i18n::SetLang(lang);
}

// More than 200 matching lines in 40 files: always the first 200 in file order, however
// the workers' timing falls.
TEST(SearchInWorkspace, FirstHitsInFileOrder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; i++) {
    std::string text;
    for (int l = 1; l <= 20; l++) text += l % 4 == 3 ? "miss\n" : "hit\n";
    // Big files early and small ones late, so that later files finish first.
    if (i < 5) text += std::string(200000, '.') + "\n";
    files.emplace_back(Sprintf("d%d/f%02d.go", i % 3, i), text);
  }
  Bench b(files);
  std::vector<std::string> want;
  // The expected order comes from workspaceFiles, the same list that searchInWorkspace hands to
  // the search, and not from the order in which the files were made.
  for (const auto& rel : *b.a.workspaceFiles(b.w.string()))
    for (int l = 1; l <= 20 && want.size() < 200; l++)
      if (l % 4 != 3) want.push_back(rel + ":" + std::to_string(l) + " hit");
  ASSERT_EQ(want.size(), 200u);
  for (int run = 0; run < 50; run++) ASSERT_EQ(b.hits("hit", {}), want) << "run " << run;
  b.search("hit");
  EXPECT_EQ(b.a.pal.items.size(), 200u);
  EXPECT_TRUE(b.wb.shows(Sprintf(i18n::T("palette.count"), int64_t(200))));
}

TEST(SearchPalette, GenerationsAndBlankQueries) {
  Bench b(tree{{"a.go", "alpha\nbeta\n"}});
  App& a = b.a;
  a.OpenSearch();
  a.pal.query = "   ";
  a.refreshPalette();
  // A blank query starts no search: the generation stays 0 and no task runs.
  EXPECT_EQ(a.pal.gen, 0);
  EXPECT_FALSE(a.pal.waiting);
  EXPECT_EQ(App::tasksRunning(), 0);
  a.pal.query = "alpha";
  a.refreshPalette();
  EXPECT_EQ(a.pal.gen, 1);
  ASSERT_TRUE(b.wb.h.settle());
  ASSERT_EQ(a.pal.items.size(), 1u);
  EXPECT_FALSE(a.pal.waiting);

  // The older search's result is posted after the query changed: dropped, and the rows
  // of the search before stay until the newest result comes.
  a.pal.query = "alp";
  a.refreshPalette();
  // Waiting here puts the result for "alp" in the queue before "beta" is asked for, so the next
  // runNext is sure to meet the older one.
  b.tasksDone();
  a.pal.query = "beta";
  a.refreshPalette();
  ASSERT_TRUE(b.wb.h.window().runNext());  // the older result alone, whenever the newer comes
  EXPECT_TRUE(a.pal.waiting);
  ASSERT_EQ(a.pal.items.size(), 1u);
  EXPECT_EQ(a.pal.items[0].Line, 1);
  ASSERT_TRUE(b.wb.h.settle());
  ASSERT_EQ(a.pal.items.size(), 1u);
  EXPECT_EQ(a.pal.items[0].Line, 2);
  EXPECT_EQ(a.pal.gen, 3);

  // A changed option is a new search; blanks clear the rows without one.
  a.pal.matchCase = true;
  a.pal.query = "BETA";
  a.refreshPalette();
  ASSERT_TRUE(b.wb.h.settle());
  // The file has "beta" in small letters, so matching case finds nothing.
  EXPECT_TRUE(a.pal.items.empty());
  a.pal.query = " \t";
  a.refreshPalette();
  EXPECT_EQ(a.pal.gen, 4);
  EXPECT_FALSE(a.pal.waiting);

  // A search of an earlier opening that carries the same generation number is dropped.
  a.OpenSearch();
  // Runs what the opening itself has posted, so that the result for "alpha" will be first in the
  // queue.
  b.wb.h.drain();
  a.pal.query = "alpha";
  a.refreshPalette();
  b.tasksDone();
  a.OpenSearch();
  a.pal.query = "beta";
  a.refreshPalette();
  // Both openings are now at generation 1, so only the differing query can tell the older result
  // apart.
  ASSERT_EQ(a.pal.gen, 1);
  ASSERT_TRUE(b.wb.h.window().runNext());  // the older opening's result
  ASSERT_TRUE(b.wb.h.window().runNext());  // the reopening's redraw
  EXPECT_TRUE(a.pal.items.empty());
  ASSERT_TRUE(b.wb.h.settle());
  ASSERT_EQ(a.pal.items.size(), 1u);
  EXPECT_EQ(a.pal.items[0].Line, 2);
}

TEST(SearchPalette, TogglesShowTheirStateAndSearchAgain) {
  Bench b(tree{{"a.go", "Alpha\n"}});
  b.search("alpha");
  ASSERT_EQ(b.a.pal.items.size(), 1u);
  auto t = b.toggles();
  ASSERT_EQ(t.size(), 3u);
  // The order is the one in which searchOptionsRow draws the toggles; the checks below go by
  // position.
  const std::vector<std::string_view> names = {i18n::T("palette.matchCase"), i18n::T("palette.regex"),
                                               i18n::T("palette.wholeWord")};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(t[i].name, names[i]);
    EXPECT_FALSE(t[i].states & kit::access::Checked);
  }
  // Two pixels inside the corner of the first toggle, matching case. The click alone must start a
  // new search, in which "alpha" no longer finds "Alpha".
  b.wb.frames.click(kit::Point{float(t[0].bounds.x) + 2, float(t[0].bounds.y) + 2});
  EXPECT_TRUE(b.a.pal.matchCase);
  EXPECT_TRUE(b.a.pal.waiting);
  ASSERT_TRUE(b.wb.h.settle());
  b.wb.redraw();
  EXPECT_TRUE(b.a.pal.items.empty());
  EXPECT_TRUE(b.toggles()[0].states & kit::access::Checked);
}

// Converts UTF-8 text to GB18030 bytes by way of iconv. The process id in the name keeps test
// processes running side by side from using the same temporary file.
std::string gb(const std::string& text) {
  fs::path tmp = fs::temp_directory_path() / ("kestrava-gb-" + std::to_string(getpid()));
  writeFile(tmp, text);
  std::string out = runCommand("iconv -f UTF-8 -t GB18030 '" + tmp.string() + "'");
  fs::remove(tmp);
  return out;
}

TEST(SearchPalette, ReplaceFlow) {
  // The occurrences are 1 + 2 + 1 = 4 in three files. The first two files are opened below and the
  // third stays on disk in another encoding, so each way of replacing is covered.
  Bench b(tree{{"a.go", "foo\n"}, {"b.go", "x foo foo\n"}, {"c.txt", gb("中文 foo\n")}});
  App& a = b.a;
  auto da = a.loadDoc((b.w / "a.go").string()), db = a.loadDoc((b.w / "b.go").string());
  ASSERT_TRUE(da && db);
  b.search("foo", {.matchCase = true});
  a.pal.replaceTo = "bar";
  const std::string preview(i18n::T("palette.preview")), calculating(i18n::T("palette.calculating"));
  EXPECT_TRUE(b.wb.button(preview));

  // Typing before the plan arrives: no preview, the button back as it was.
  a.startReplacePreview();
  EXPECT_TRUE(a.pal.planning);
  b.wb.redraw();
  EXPECT_TRUE(b.wb.button(calculating));
  // The plan under way was made for "foo"; when it arrives it must clear planning yet open no
  // preview.
  a.pal.query = "fo";
  a.refreshPalette();
  ASSERT_TRUE(b.wb.h.settle());
  b.wb.redraw();
  EXPECT_FALSE(a.pal.replacing);
  EXPECT_FALSE(a.pal.planning);
  EXPECT_TRUE(b.wb.button(preview));

  // No occurrence, or a pattern that does not compile: an error box, no preview.
  struct Box {
    std::string query;
    searchOpts o;
    std::string message;
  };
  // The two boxes come from different places: the bad pattern is refused before any task starts,
  // the empty plan only when its result arrives.
  const std::vector<Box> boxes = {
      {"nothing", {}, std::string(i18n::T("palette.noReplace"))},
      {"a(", {.useRegex = true},
       std::string(i18n::T("palette.badRegex")) + files::buildReplaceRe("a(", true, false, false).error().Text()},
  };
  for (const auto& box : boxes) {
    b.search(box.query, box.o);
    a.startReplacePreview();
    ASSERT_TRUE(b.wb.h.settle());
    auto msgs = b.wb.h.window().record().messages;
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().title, i18n::T("palette.replace"));
    EXPECT_EQ(msgs.back().message, box.message);
    EXPECT_FALSE(a.pal.replacing);
  }

  b.search("foo", {.matchCase = true});
  a.pal.replaceTo = "bar";
  a.startReplacePreview();
  // planning and replacing are set in the same posted callback, so once planning is off the
  // preview is there or will not come.
  ASSERT_TRUE(b.wb.h.drainUntil([&] { return !a.pal.planning; }));
  ASSERT_TRUE(a.pal.replacing);
  EXPECT_EQ(a.pal.plan.Total, 4);
  b.wb.redraw();
  EXPECT_TRUE(b.wb.shows(Sprintf(i18n::T("palette.willReplace"), int64_t(4), int64_t(3))));
  EXPECT_TRUE(b.wb.shows(Sprintf(i18n::T("palette.fileCount"), int64_t(2), "b.go")));
  EXPECT_FALSE(b.wb.button(preview));
  const size_t outBefore = a.out.size();
  ASSERT_TRUE(b.wb.button(i18n::T("palette.confirm")));
  a.confirmReplace();
  EXPECT_FALSE(a.pal.open);
  // Open documents are changed in their buffers and left unsaved, so a.go on disk keeps "foo"
  // below. The file that is not open is written to disk, still in GB18030.
  EXPECT_EQ((*da)->buf->String(), "bar\n");
  EXPECT_EQ((*db)->buf->String(), "x bar bar\n");
  EXPECT_TRUE((*da)->buf->Modified());
  EXPECT_TRUE((*db)->buf->Modified());
  EXPECT_EQ(readFile(b.w / "a.go"), "foo\n");
  EXPECT_EQ(runCommand("iconv -f GB18030 -t UTF-8 '" + (b.w / "c.txt").string() + "'"), "中文 bar\n");
  // Without failures there is one output line and no more.
  ASSERT_EQ(a.out.size(), outBefore + 1);
  EXPECT_EQ(a.out.back().Text, Sprintf(i18n::T("palette.done"), int64_t(4), int64_t(3), "foo", "bar"));
  EXPECT_EQ(a.out.back().Kind, task::OutSuccess);
  EXPECT_TRUE(a.panel);
  EXPECT_EQ(a.panelTab, 0);
}

TEST(SearchPalette, FailuresFollowAsErrorLines) {
  Bench b(tree{{"a.txt", "foo\n"}, {"b.txt", "foo\n"}});
  App& a = b.a;
  b.search("foo");
  a.pal.replaceTo = "bar";
  a.startReplacePreview();
  ASSERT_TRUE(b.wb.h.drainUntil([&] { return !a.pal.planning; }));
  ASSERT_TRUE(a.pal.replacing);
  // The plan already lists b.txt; a directory in its place makes the replacement fail for that
  // file alone, and a.txt must still be changed.
  fs::remove(b.w / "b.txt");
  fs::create_directory(b.w / "b.txt");
  const size_t outBefore = a.out.size();
  a.confirmReplace();
  ASSERT_EQ(a.out.size(), outBefore + 2);
  // The summary comes first and the one failure after it, so it is the last line but one.
  const auto& head = a.out[a.out.size() - 2];
  EXPECT_EQ(head.Text, Sprintf(i18n::T("palette.done"), int64_t(1), int64_t(1), "foo", "bar") +
                           Sprintf(i18n::T("palette.failed"), int64_t(1)));
  EXPECT_EQ(head.Kind, task::OutWarning);
  // Two spaces of indent, five characters of name and the colon make 8.
  EXPECT_EQ(a.out.back().Text.substr(0, 8), "  b.txt:");
  EXPECT_EQ(a.out.back().Kind, task::OutError);
  EXPECT_EQ(readFile(b.w / "a.txt"), "bar\n");
}

// The plan lists 400 files; confirming it replaces in the 401st too, as its warning says.
TEST(SearchPalette, TruncatedPlanReplacesEveryFile) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 401; i++) files.emplace_back(Sprintf("f%03d.txt", i), "foo\n");
  Bench b(files);
  App& a = b.a;
  b.search("foo");
  a.pal.replaceTo = "bar";
  a.startReplacePreview();
  ASSERT_TRUE(b.wb.h.drainUntil([&] { return !a.pal.planning; }));
  ASSERT_TRUE(a.pal.replacing);
  EXPECT_TRUE(a.pal.plan.Truncated);
  // The list stops at 400 files while the replacement does not: the summary at the end counts 401.
  EXPECT_EQ(a.pal.plan.Files.size(), 400u);
  b.wb.redraw();
  EXPECT_TRUE(b.wb.shows(Sprintf(i18n::T("palette.truncated"), int64_t(400))));
  a.confirmReplace();
  for (int i = 0; i < 401; i++) ASSERT_EQ(readFile(b.w / Sprintf("f%03d.txt", i)), "bar\n") << i;
  EXPECT_EQ(a.out.back().Text, Sprintf(i18n::T("palette.done"), int64_t(401), int64_t(401), "foo", "bar"));
}

}  // namespace
}  // namespace kestrava::app
