#include "app/search/search.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::readFile;
using testing::runCommand;
using testing::writeFile;

struct Bench {
  HeadlessApp h;
  fs::path w = fs::path(h.home()) / "w";
  explicit Bench(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(w);
    for (const auto& [rel, bytes] : files) writeFile(w / rel, bytes);
    h->setRoot(w.string());
    EXPECT_TRUE(h.settle());
  }
  std::vector<std::string> hits(const std::string& q, searchOpts o, searchStats* stats = nullptr,
                                int64_t limit = kSearchHits) {
    searchResult r = h->searchInWorkspace(w.string(), q, limit, o);
    if (stats) *stats = r.stats;
    std::vector<std::string> out;
    for (const auto& it : r.hits) out.push_back(it.Label + ":" + std::to_string(it.Line) + " " + it.Text);
    return out;
  }
};

std::string padded(std::string head, size_t n) {
  head.resize(n, 'y');
  return head;
}

TEST(SearchInWorkspace, FixtureTable) {
  const std::string l160 = padded("needle ", 160), l161 = padded("needle ", 161);
  Bench b({{"a_512k.txt", padded("needle\n", 524288)},
           {"b_512k1.txt", padded("needle\n", 524289)},
           {"c_bad.txt", "needle \xFF\n"},
           {"e_long.txt", l160 + "\n  " + l161 + "\t\n"},
           {"f_crlf.go", "ax\r\nbx\r\n"},
           {"g_word.txt", "food\nfoo bar\nxfoo(y\n"}});
  // Indexed as a file, a FIFO by the time it is searched: unreadable, and no worker hangs.
  writeFile(b.w / "d_fifo.txt", "needle\n");
  b.h->setRoot(b.w.string());
  ASSERT_TRUE(b.h.settle());
  fs::remove(b.w / "d_fifo.txt");
  ASSERT_EQ(mkfifo((b.w / "d_fifo.txt").c_str(), 0644), 0);

  struct Case {
    std::string query;
    searchOpts opts;
    std::vector<std::string> hits;
  };
  const std::string cut = l161.substr(0, 160) + "…";
  const std::vector<Case> cases = {
      {"needle", {}, {"a_512k.txt:1 needle", "e_long.txt:1 " + l160, "e_long.txt:2 " + cut}},
      {"x$", {.useRegex = true}, {}},
      {"x\r$", {.useRegex = true}, {"f_crlf.go:1 ax", "f_crlf.go:2 bx"}},
      {"foo", {.wholeWord = true}, {"g_word.txt:2 foo bar"}},
      {"foo(", {.wholeWord = true}, {"g_word.txt:3 xfoo(y"}},
      {"a(", {.useRegex = true}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    searchStats st;
    auto got = b.hits(c.query, c.opts, &st);
    EXPECT_EQ(got, c.hits);
    if (c.query != "a(") {
      EXPECT_EQ(st.tooLarge, 1);
      EXPECT_EQ(st.unreadable, 2);
    }
  }
}

TEST(SearchStats, HintInBothLanguages) {
  const std::string lang(i18n::Lang());
  searchStats st{3, 1};
  i18n::SetLang("en");
  EXPECT_EQ(st.hint(), "Global search skipped: 3 files over 512 KB、1 files unreadable or not UTF-8");
  i18n::SetLang("zh-CN");
  EXPECT_EQ(st.hint(), "全局搜索已跳过：3 个文件超过 512 KB、1 个文件读不出或非 UTF-8");
  EXPECT_EQ(searchStats{}.hint(), "");
  i18n::SetLang(lang);
}

// More than 200 matching lines in 40 files: always the first 200 in file order.
TEST(SearchInWorkspace, FirstHitsInFileOrder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> want;
  for (int i = 0; i < 40; i++) {
    char name[32];
    snprintf(name, sizeof name, "d%d/f%02d.go", i % 3, i);
    std::string text;
    for (int l = 1; l <= 20; l++) text += l % 4 == 3 ? "miss\n" : "hit\n";
    files.emplace_back(name, text);
  }
  Bench b(files);
  std::vector<std::string> order = *b.h->workspaceFiles(b.w.string());
  for (const auto& rel : order)
    for (int l = 1; l <= 20 && want.size() < 200; l++)
      if (l % 4 != 3) want.push_back(rel + ":" + std::to_string(l) + " hit");
  ASSERT_EQ(want.size(), 200u);
  for (int run = 0; run < 50; run++) ASSERT_EQ(b.hits("hit", {}), want) << "run " << run;
}

TEST(SearchPalette, GenerationsAndBlankQueries) {
  Bench b({{"a.go", "alpha\nbeta\n"}});
  App& a = b.h.app();
  a.OpenSearch();
  a.pal.query = "   ";
  a.refreshPalette();
  EXPECT_EQ(a.pal.gen, 0);
  EXPECT_FALSE(a.pal.waiting);
  a.pal.query = "alpha";
  a.refreshPalette();
  ASSERT_TRUE(b.h.drainUntil([&] { return !a.pal.waiting; }));
  ASSERT_EQ(a.pal.items.size(), 1u);
  // A newer query: the rows stay until its result comes; the older result is dropped.
  a.pal.query = "alp";
  a.refreshPalette();
  a.pal.query = "beta";
  a.refreshPalette();
  EXPECT_EQ(a.pal.items[0].Line, 1);
  EXPECT_TRUE(a.pal.waiting);
  ASSERT_TRUE(b.h.settle());
  ASSERT_EQ(a.pal.items.size(), 1u);
  EXPECT_EQ(a.pal.items[0].Line, 2);
  EXPECT_EQ(a.pal.gen, 3);
}

std::string gb(const std::string& text) {
  fs::path tmp = fs::temp_directory_path() / ("kestrava-gb-" + std::to_string(getpid()));
  writeFile(tmp, text);
  std::string out = runCommand("iconv -f UTF-8 -t GB18030 '" + tmp.string() + "'");
  fs::remove(tmp);
  return out;
}

TEST(SearchPalette, ReplaceFlow) {
  Bench b({{"a.go", "foo\n"}, {"b.go", "x foo\n"}, {"c.txt", gb("中文 foo\n")}});
  App& a = b.h.app();
  auto da = a.loadDoc((b.w / "a.go").string()), db = a.loadDoc((b.w / "b.go").string());
  ASSERT_TRUE(da && db);
  a.OpenSearch();
  a.pal.query = "foo";
  a.pal.matchCase = true;
  a.refreshPalette();
  a.pal.replaceTo = "bar";

  // Typing before the plan arrives drops it.
  a.startReplacePreview();
  EXPECT_TRUE(a.pal.planning);
  a.pal.query = "fo";
  a.refreshPalette();
  ASSERT_TRUE(b.h.settle());
  EXPECT_FALSE(a.pal.replacing);
  EXPECT_FALSE(a.pal.planning);

  // No occurrence: an error box.
  a.pal.query = "nothing";
  a.refreshPalette();
  a.startReplacePreview();
  ASSERT_TRUE(b.h.settle());
  auto msgs = b.h.window().record().messages;
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().message, std::string(i18n::T("palette.noReplace")));
  EXPECT_FALSE(a.pal.replacing);

  a.pal.query = "foo";
  a.refreshPalette();
  a.startReplacePreview();
  ASSERT_TRUE(b.h.drainUntil([&] { return !a.pal.planning; }));
  ASSERT_TRUE(a.pal.replacing);
  EXPECT_EQ(a.pal.plan.Total, 3);
  const size_t outBefore = a.out.size();
  a.confirmReplace();
  EXPECT_FALSE(a.pal.open);
  EXPECT_EQ((*da)->buf->String(), "bar\n");
  EXPECT_EQ((*db)->buf->String(), "x bar\n");
  EXPECT_TRUE((*da)->buf->Modified());
  EXPECT_TRUE((*db)->buf->Modified());
  EXPECT_EQ(readFile(b.w / "a.go"), "foo\n");
  EXPECT_EQ(runCommand("iconv -f GB18030 -t UTF-8 '" + (b.w / "c.txt").string() + "'"), "中文 bar\n");
  ASSERT_EQ(a.out.size(), outBefore + 1);
  EXPECT_EQ(a.out.back().Text, Sprintf(i18n::T("palette.done"), 3, 3, "foo", "bar"));
  EXPECT_EQ(a.out.back().Kind, task::OutSuccess);
  EXPECT_TRUE(a.panel);
  EXPECT_EQ(a.panelTab, 0);
}

TEST(SearchPalette, FailuresFollowAsErrorLines) {
  Bench b({{"a.txt", "foo\n"}, {"b.txt", "foo\n"}});
  App& a = b.h.app();
  a.OpenSearch();
  a.pal.query = "foo";
  a.refreshPalette();
  a.pal.replaceTo = "bar";
  a.startReplacePreview();
  ASSERT_TRUE(b.h.drainUntil([&] { return !a.pal.planning; }));
  ASSERT_TRUE(a.pal.replacing);
  fs::remove(b.w / "b.txt");
  fs::create_directory(b.w / "b.txt");
  a.confirmReplace();
  ASSERT_GE(a.out.size(), 2u);
  const auto& head = a.out[a.out.size() - 2];
  EXPECT_EQ(head.Text, Sprintf(i18n::T("palette.done"), 1, 1, "foo", "bar") + Sprintf(i18n::T("palette.failed"), 1));
  EXPECT_EQ(head.Kind, task::OutWarning);
  EXPECT_EQ(a.out.back().Text, "  b.txt: read " + (b.w / "b.txt").string() + ": Is a directory");
  EXPECT_EQ(a.out.back().Kind, task::OutError);
  EXPECT_FALSE(a.out.back().Loc);
}

}  // namespace
}  // namespace kestrava::app
