/*
 * Tests that run replace-across-files end to end on real files in a temporary home. A fixture
 * writes the files first, then opens the folder and waits for its index, since planning and
 * applying both take their file list from there. A typical test builds a plan, may change the disk
 * or a buffer, applies the plan, and compares the counts, the failure lines and the resulting
 * bytes. The last test checks the file list on its own. Process-wide state that a test alters,
 * such as the interface language or the file-size limit, is put back for the tests after it.
 */
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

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

// A headless workbench on a workspace folder whose files the test writes first.
struct Bench {
  // Declared before the two paths because their initializers call h.home(), and members are
  // initialized in declaration order.
  HeadlessApp h;
  fs::path w = fs::path(h.home()) / "w";
  // A sibling of the workspace folder, so a link to it leads out of the workspace.
  fs::path outside = fs::path(h.home()) / "outside";

  explicit Bench(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(w);
    fs::create_directories(outside);
    for (const auto& [rel, bytes] : files) writeFile(w / rel, bytes);
  }
  // Call after the files are written: the index is taken here, and a file added later is missing
  // from it.
  void open() {
    h->setRoot(w.string());
    EXPECT_TRUE(h.settle());
    EXPECT_TRUE(h->index.indexSnapshot().ready);
  }
  // Takes the live buffer text, unsaved edits included, keyed by the document's path. Every open
  // document must have a buffer.
  files::openTexts texts() {
    files::openTexts out;
    for (const auto& d : h->docs) out[d->path] = d->buf->String();
    return out;
  }
  // Matches case and ignores word boundaries. The replacement can stay empty because planning does
  // not use it. A failure is recorded and yields an empty plan, so the test carries on.
  files::replacePlan plan(std::string_view find, bool regex = false) {
    auto p = h->buildReplacePlan(h->root, texts(), find, "", regex, true, false);
    EXPECT_TRUE(p) << (p ? "" : p.error().Text());
    return p ? *p : files::replacePlan{};
  }
  // The pattern is compiled again when applying, so pass the same find and regex values that built
  // the plan.
  files::replaceResult apply(std::string_view find, std::string_view repl, const files::replacePlan& p,
                             bool regex = false) {
    return h->applyReplacePlan(find, repl, regex, true, false, p);
  }
  std::string file(const std::string& rel) { return readFile(w / rel); }
  std::shared_ptr<Doc> load(const std::string& rel) {
    auto d = h->loadDoc((w / rel).string());
    EXPECT_TRUE(d) << (d ? "" : d.error().Text());
    return d ? *d : nullptr;
  }
};

// The text's bytes in an encoding, as iconv writes them.
std::string iconvTo(const std::string& enc, const std::string& text) {
  // The process id keeps test processes running side by side from overwriting each other's input.
  fs::path tmp = fs::temp_directory_path() / ("kestrava-iconv-" + std::to_string(getpid()));
  writeFile(tmp, text);
  std::string out = runCommand("iconv -f UTF-8 -t " + enc + " '" + tmp.string() + "'");
  fs::remove(tmp);
  return out;
}

std::vector<std::pair<std::string, int64_t>> listed(const files::replacePlan& p) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& f : p.Files) out.emplace_back(f.Rel, f.Count);
  return out;
}

// Exactly n bytes with a single match at the start; n must be at least 4 to keep that first line
// whole.
std::string sized(size_t n) {
  std::string s = "foo\n";
  s.resize(n, 'x');
  return s;
}

TEST(ReplaceAcrossFiles, FixtureTree) {
  // iconv writes no byte order mark for UTF-16LE or UTF-16BE, so the marks are put in front by
  // hand.
  const std::string gbText = "中文 foo 中文\n", le = std::string("\xFF\xFE", 2), be = std::string("\xFE\xFF", 2);
  struct file {
    std::string rel, bytes, after;
  };
  // The size limit is inclusive: 524288 bytes are replaced, one more is left alone. It applies to
  // the size before replacing, as e_512k.txt grows to 524291 bytes. The binary entry gives its
  // length of 8 because a plain literal would end at the NUL.
  const std::vector<file> tree = {
      {"a_gb.txt", iconvTo("GB18030", gbText), iconvTo("GB18030", "中文 foofoo 中文\n")},
      {"b_le.txt", le + iconvTo("UTF-16LE", "foo\r\nfoo\n"), le + iconvTo("UTF-16LE", "foofoo\r\nfoofoo\n")},
      {"c_be.txt", be + iconvTo("UTF-16BE", "foo 中\n"), be + iconvTo("UTF-16BE", "foofoo 中\n")},
      {"d_crlf.go", "x foo\r\nfoo\r\n", "x foofoo\r\nfoofoo\r\n"},
      {"e_512k.txt", sized(524288), "foofoo\n" + sized(524288).substr(4)},
      {"f_512k1.txt", sized(524289), sized(524289)},
      {"g_bin.dat", std::string("\xFF\x00 foo \x80", 8), std::string("\xFF\x00 foo \x80", 8)},
      {"z_target.txt", "foo\n", "foofoo\n"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& f : tree) files.emplace_back(f.rel, f.bytes);
  Bench b(files);
  writeFile(b.outside / "secret.txt", "foo\n");
  fs::create_symlink("z_target.txt", b.w / "y_link.txt");
  fs::create_symlink(b.outside / "secret.txt", b.w / "x_out.txt");
  b.open();

  files::replacePlan p = b.plan("foo");
  // The link and its target are one file, counted once under the first path.
  EXPECT_EQ(listed(p), (std::vector<std::pair<std::string, int64_t>>{
                           {"a_gb.txt", 1}, {"b_le.txt", 2}, {"c_be.txt", 1}, {"d_crlf.go", 2},
                           {"e_512k.txt", 1}, {"y_link.txt", 1}}));
  EXPECT_EQ(p.Total, 8);
  EXPECT_FALSE(p.Truncated);
  EXPECT_EQ(p.Files[0].Abs, (b.w / "a_gb.txt").string());

  // The replacement contains the pattern, so a file changed twice, say through both y_link.txt and
  // z_target.txt, would end up with four foo in a row.
  files::replaceResult r = b.apply("foo", "foofoo", p);
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(r.changed, 6);
  EXPECT_TRUE(r.failures.empty()) << r.failures[0];
  for (const auto& f : tree) EXPECT_EQ(b.file(f.rel), f.after) << f.rel;
  // The write has to go through the link to its target, not put a regular file in the link's
  // place.
  EXPECT_TRUE(fs::is_symlink(b.w / "y_link.txt"));
  EXPECT_EQ(readFile(b.outside / "secret.txt"), "foo\n");
}

TEST(ReplaceAcrossFiles, TruncatedPlanStillReplacesTheRest) {
  std::vector<std::pair<std::string, std::string>> files;
  char name[32];
  // Gives 401 files, one more than a plan lists. The zero padding makes name order equal number
  // order, so f400 is the one left out.
  for (int i = 0; i <= 400; i++) {
    snprintf(name, sizeof name, "m/f%03d.txt", i);
    files.emplace_back(name, "foo\n");
  }
  Bench b(files);
  b.open();
  files::replacePlan p = b.plan("foo");
  ASSERT_EQ(p.Files.size(), 400u);
  EXPECT_EQ(p.Files.back().Rel, "m/f399.txt");
  EXPECT_TRUE(p.Truncated);
  EXPECT_EQ(p.Total, 400);
  files::replaceResult r = b.apply("foo", "bar", p);
  // 400 listed files plus f400.txt, which is reached only because a truncated plan makes applying
  // go through the workspace's file list again.
  EXPECT_EQ(r.count, 401);
  EXPECT_EQ(r.changed, 401);
  EXPECT_EQ(b.file("m/f400.txt"), "bar\n");
  EXPECT_EQ(b.file("m/f000.txt"), "bar\n");
}

// Something happens to b.txt between the plan and its application: b.txt gives its line,
// the other files are still replaced.
TEST(ReplaceAcrossFiles, ChangesBeforeApplying) {
  struct change {
    const char* name;
    std::function<void(Bench&)> make;
    std::string line;  // "" for none, "<w>" stands for the workspace folder
  };
  // The expected lines hold Chinese catalog texts, so these cases rely on that interface language
  // being active.
  const std::vector<change> changes = {
      {"folder", [](Bench& b) { fs::remove(b.w / "b.txt"), fs::create_directory(b.w / "b.txt"); },
       "b.txt: read <w>/b.txt: Is a directory"},
      {"vanished", [](Bench& b) { fs::remove(b.w / "b.txt"); },
       "b.txt: lstat <w>/b.txt: No such file or directory"},
      {"link outside", [](Bench& b) {
         // The old file has to go first, since creating a link fails where a path already exists.
         fs::remove(b.w / "b.txt");
         fs::create_symlink(b.outside / "secret.txt", b.w / "b.txt");
       },
       "b.txt: 链接指向工作区之外，已跳过"},
      {"not text", [](Bench& b) { writeFile(b.w / "b.txt", "foo \xFF\n"); }, "b.txt: 不是文本文件，已跳过"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    Bench b({{"a.txt", "foo\n"}, {"b.txt", "foo\n"}, {"c.txt", "foo\n"}});
    writeFile(b.outside / "secret.txt", "foo\n");
    b.open();
    files::replacePlan p = b.plan("foo");
    ASSERT_EQ(p.Files.size(), 3u);
    c.make(b);
    files::replaceResult r = b.apply("foo", "bar", p);
    std::string line = c.line;
    if (auto at = line.find("<w>"); at != std::string::npos) line.replace(at, 3, b.w.string());
    EXPECT_EQ(r.failures, std::vector<std::string>{line});
    EXPECT_EQ(r.changed, 2);
    EXPECT_EQ(b.file("a.txt"), "bar\n");
    EXPECT_EQ(b.file("c.txt"), "bar\n");
    EXPECT_EQ(readFile(b.outside / "secret.txt"), "foo\n");
  }
}

TEST(ReplaceAcrossFiles, FailedWriteKeepsTheOldBytes) {
  // 3004 bytes, growing to 3007 when replaced: over the 2000-byte limit set below, while a.txt
  // stays far under it.
  const std::string big = "foo\n" + std::string(3000, 'x');
  Bench b({{"a.txt", "foo\n"}, {"big.txt", big}});
  b.open();
  files::replacePlan p = b.plan("foo");
  ASSERT_EQ(p.Files.size(), 2u);
  // The file-size limit fails the write of the grown file midway, as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; once ignored, the write returns an error instead.
  auto prevHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
  // again.
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  files::replaceResult r = b.apply("foo", "foofoo", p);
  // Restored before the checks: a failing ASSERT leaves the test at once, and the limit would then
  // hit later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prevHandler);

  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_TRUE(r.failures[0].starts_with("big.txt: write ")) << r.failures[0];
  EXPECT_EQ(b.file("big.txt"), big);
  EXPECT_EQ(b.file("a.txt"), "foofoo\n");
  // Only a.txt counts; the match in the failed file is in neither number.
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.count, 1);
}

TEST(ReplaceAcrossFiles, BadPatternTouchesNothing) {
  Bench b({{"a.txt", "foo\n"}, {"b.txt", "bar\n"}});
  b.open();
  // Called directly because the fixture's plan() reports a failed build as a test failure.
  auto p = b.h->buildReplacePlan(b.h->root, {}, "a(", "", true, true, false);
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().Text().find("missing )"), std::string::npos);
  // Written by hand, as a bad pattern yields no plan. It lists a file that exists, so only the
  // pattern check keeps a.txt from being touched.
  files::replacePlan listed{{{(b.w / "a.txt").string(), "a.txt", 1}}, 1, false};
  const std::string lang(i18n::Lang());
  for (const auto& [ui, prefix] : {std::pair{"zh-CN", "匹配规则有误: "}, std::pair{"en", "Invalid match pattern: "}}) {
    SCOPED_TRACE(ui);
    i18n::SetLang(ui);
    files::replaceResult r = b.apply("a(", "x", listed, true);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(r.failures, std::vector<std::string>{prefix + p.error().Text()});
  }
  i18n::SetLang(lang);
  EXPECT_EQ(b.file("a.txt"), "foo\n");
}

TEST(ReplaceAcrossFiles, OpenDocumentChangesInItsBufferOnly) {
  Bench b({{"o.go", "foo\n"}, {"d.go", "foo\n"}});
  b.open();
  auto d = b.load("o.go");
  ASSERT_TRUE(d);
  // The buffer becomes "foo foo\n" while the file keeps "foo\n", so the counts show which text was
  // read.
  d->buf->Edit({{0, 0, "foo "}});  // unsaved: the buffer has two, the file one
  files::replacePlan p = b.plan("foo");
  // The plan counts the buffer and skips the document's file on disk.
  EXPECT_EQ(listed(p), (std::vector<std::pair<std::string, int64_t>>{{"d.go", 1}, {"o.go", 2}}));
  files::replaceResult r = b.apply("foo", "bar", p);
  // Two matches in the buffer and one in d.go; the open document also counts as one changed file.
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(d->buf->String(), "bar bar\n");
  EXPECT_TRUE(d->buf->Modified());
  EXPECT_EQ(b.file("o.go"), "foo\n");  // never written
  EXPECT_EQ(b.file("d.go"), "bar\n");
  ASSERT_TRUE(d->buf->Undo());  // one step
  // Undo returns to the unsaved edit, not to the text on disk.
  EXPECT_EQ(d->buf->String(), "foo foo\n");
}

TEST(ReplaceAcrossFiles, LineEndAnchorOnDiskAndInABuffer) {
  Bench b({{"crlf.go", "ax\r\nbx\r\n"}, {"lf.go", "a\n"}});
  b.open();
  // On disk each line keeps its carriage return, so "x$" finds nothing.
  EXPECT_EQ(b.plan("x$", true).Total, 0);
  // Once loaded, the text has plain line feeds, so the same pattern now matches at both line ends.
  auto d = b.load("crlf.go");
  ASSERT_TRUE(d);
  files::replacePlan p = b.plan("x$", true);
  EXPECT_EQ(listed(p), (std::vector<std::pair<std::string, int64_t>>{{"crlf.go", 2}}));
  files::replaceResult r = b.apply("x$", "Y", p, true);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(d->buf->String(), "aY\nbY\n");
  EXPECT_EQ(b.file("crlf.go"), "ax\r\nbx\r\n");
}

TEST(WorkspaceFiles, IndexWhenReadyElseAWalk) {
  Bench b({{"a.go", "x"}, {"sub/b.go", "x"}, {"node_modules/c.js", "x"}, {"skip.log", "x"}, {".gitignore", "*.log\n"}});
  // No index for this root yet: a fresh walk by the index's rules.
  std::vector<std::string> walked = *b.h->workspaceFiles(b.w.string());
  EXPECT_EQ(walked, (std::vector<std::string>{".gitignore", "a.go", "sub/b.go"}));
  b.open();
  writeFile(b.w / "new.go", "x");  // the ready index does not know it yet
  // Equal to the earlier walk, without new.go, which shows that the list came from the index and
  // not from a new walk.
  EXPECT_EQ(*b.h->workspaceFiles(b.w.string()), walked);
  // An empty root still gives a list that can be dereferenced, with nothing in it.
  EXPECT_TRUE(b.h->workspaceFiles("")->empty());
}

}  // namespace
}  // namespace kestrava::app
