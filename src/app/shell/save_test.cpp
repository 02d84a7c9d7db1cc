/*
 * Saves documents through writeDocFile(), writeDoc(), Save() and SaveAll() and compares the bytes
 * on disk, the modified mark and the alerts. writeDocFile() returns its error, whereas writeDoc()
 * turns it into an alert, so the tests of alerts go through the latter. Write failures are made in
 * three ways: a saveFill hook that stops midway, a file size limit in a child process, and a
 * folder broken after the document was opened. In each of them the document must stay modified.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using testing::runCommand;

namespace fs = std::filesystem;
using sys::testing::ReadAll;
using sys::testing::WriteAll;
using testing::HeadlessApp;

std::string utf16(std::u16string_view s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : s) {
    const char hi = char(c >> 8), lo = char(c & 0xFF);
    // Braces build the string from the two chars, so a zero byte is kept: é, U+00E9, becomes 00 E9
    // in big-endian order and E9 00 in little-endian.
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// A workspace in the headless App's home with files opened as documents.
struct Workspace {
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "proj";
  Workspace() {
    fs::create_directories(root);
    h->setRoot(root.string());
  }
  std::string at(std::string_view rel) const { return (root / rel).string(); }
  // The file written with bytes and opened as the active document.
  std::shared_ptr<Doc> open(std::string_view rel, std::string_view bytes) {
    fs::create_directories(fs::path(at(rel)).parent_path());
    WriteAll(at(rel), bytes);
    auto d = h->loadDoc(at(rel));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; on
    // failure the caller gets null.
    EXPECT_TRUE(d) << (d ? "" : d.error().Text());
    return d ? *d : nullptr;
  }
  // The alerts shown so far as "title: message".
  std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& m : h.window().record().messages) out.push_back(m.title + ": " + m.message);
    return out;
  }
};

// Text is typed with plain \n breaks; the save gives them the document's own form.
void type(Doc& d, int64_t at, std::string_view text) { d.buf->Edit({{at, at, std::string(text)}}); }
void append(Doc& d, std::string_view text) { type(d, d.buf->Len(), text); }

TEST(WriteDocFile, EveryBreakInTheDominantForm) {
  for (const char* name : {"lf", "crlf", "cr", "mixed_crlf", "mixed_lf", "mixed_cr", "no_break"}) {
    SCOPED_TRACE(name);
    Workspace w;
    const std::string fixture = std::string(KESTRAVA_TESTDATA) + "/endings/" + name;
    auto d = w.open("f.txt", ReadAll(fixture + ".in"));
    ASSERT_TRUE(d);
    // The typed break has to follow the file's dominant form as well.
    type(*d, 0, "top\n");
    ASSERT_TRUE(w.h->writeDocFile(*d));
    EXPECT_EQ(ReadAll(w.at("f.txt")), ReadAll(fixture + ".want"));
    EXPECT_FALSE(d->buf->Modified());
  }
}

TEST(WriteDocFile, EncodingsAreKept) {
  Workspace w;
  // The mark stays.
  auto bom = w.open("bom.go", "\xEF\xBB\xBFpackage main\n");
  append(*bom, "// x\n");
  ASSERT_TRUE(w.h->writeDocFile(*bom));
  EXPECT_EQ(ReadAll(w.at("bom.go")), "\xEF\xBB\xBFpackage main\n// x\n");

  // Unchanged UTF-16 comes back byte for byte, breaks and a surrogate pair included.
  for (bool be : {false, true}) {
    const std::string bytes = utf16(u"h\u00e9llo\r\nw\u00f6rld \U0001F600\r\n", be);
    auto d = w.open(be ? "be.txt" : "le.txt", bytes);
    ASSERT_EQ(d->enc, be ? files::fileEncoding::UTF16BE : files::fileEncoding::UTF16LE);
    // The document is unmodified, yet writeDocFile() writes all the same, so the bytes compared
    // come from the encoder.
    ASSERT_TRUE(w.h->writeDocFile(*d));
    EXPECT_EQ(ReadAll(d->path), bytes) << be;
  }

  // GB18030 is written back in GB18030, also for a character GBK lacks.
  WriteAll(w.at("src.txt"), "你好，世界\r\n第二行\r\n");
  runCommand("iconv -f UTF-8 -t GB18030 " + w.at("src.txt") + " > " + w.at("gb.txt"));
  auto gb = w.h->loadDoc(w.at("gb.txt"));
  ASSERT_TRUE(gb);
  ASSERT_EQ((*gb)->enc, files::fileEncoding::GB18030);
  type(**gb, 0, "😀");
  ASSERT_TRUE(w.h->writeDocFile(**gb));
  const std::string written = ReadAll(w.at("gb.txt"));
  // The octal escapes are the UTF-8 bytes F0 9F 98 80; iconv gives the expected four bytes
  // independently of the code under test.
  const std::string emoji = runCommand("printf '\\360\\237\\230\\200' | iconv -f UTF-8 -t GB18030");
  ASSERT_EQ(emoji.size(), 4u);
  EXPECT_EQ(written.substr(0, 4), emoji);
  EXPECT_EQ(written.find("\xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_EQ(runCommand("iconv -f GB18030 -t UTF-8 " + w.at("gb.txt")), "😀你好，世界\r\n第二行\r\n");
}

TEST(WriteDocFile, AWriteFailingMidwayLeavesTheOldFileWhole) {
  Workspace w;
  const std::string old = "package main\n\nfunc main() {}\n";
  auto d = w.open("main.go", old);
  append(*d, std::string(1 << 20, 'x'));
  // Seven bytes reach the descriptor before the error, so a write straight into main.go would show
  // as damage.
  w.h->saveFill = [](int fd, FnRef<Result<void>(int)>) -> Result<void> {
    if (write(fd, "package", 7) != 7) return Fail("short");
    return Fail("injected write error");
  };
  w.h->writeDoc(*d);
  EXPECT_EQ(ReadAll(w.at("main.go")), old);
  EXPECT_TRUE(d->buf->Modified());
  EXPECT_EQ(w.alerts(), std::vector<std::string>{"保存失败: injected write error"});
  EXPECT_EQ(std::distance(fs::directory_iterator(w.root), {}), 1) << "no temporary file is left";
}

// The document's write in a child process that may write at most limit bytes per file, as
// on a full disk: whether the write failed, the document stayed modified and an alert came.
bool failsUnderFileSizeLimit(Workspace& w, Doc& d, rlim_t limit) {
  // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
  // privilege, so a child takes it. The child's document is a copy; the parent sees only what
  // happens on disk and the exit status.
  const pid_t pid = fork();
  if (pid == 0) {
    // By default the signal ends the process; ignored, it lets write() fail with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    w.h->writeDoc(d);
    const auto alerts = w.alerts();
    const bool ok = d.buf->Modified() && alerts.size() == 1 && alerts[0].starts_with("保存失败: ") &&
                    alerts[0].find(std::generic_category().message(EFBIG)) != std::string::npos;
    // Leaves without destructors or exit handlers, so the child's copy of the workspace cleans up
    // nothing the parent still uses.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as a failed check too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WriteDocFile, AFullDiskLeavesTheOldFileWhole) {
  for (const bool gb : {false, true}) {
    SCOPED_TRACE(gb ? "GB18030" : "UTF-8");
    Workspace w;
    const std::string old = gb ? "\xC4\xE3\xBA\xC3\n" : "package main\n";  // 你好 in GB18030
    auto d = w.open("f.txt", old);
    ASSERT_EQ(d->enc, gb ? files::fileEncoding::GB18030 : files::fileEncoding::UTF8);
    // 256 KiB against a limit of 64 KiB, and x is one byte in both encodings, so the limit is hit
    // partway.
    append(*d, std::string(256 << 10, 'x'));
    EXPECT_TRUE(failsUnderFileSizeLimit(w, *d, 64 << 10));
    EXPECT_EQ(ReadAll(w.at("f.txt")), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(w.root), {}), 1) << "no temporary file is left";
  }
}

TEST(WriteDocFile, AFolderThatCannotTakeTheFileIsReported) {
  struct Case {
    const char* name;
    void (*breakFolder)(const fs::path& dir);
    int err;
  };
  const Case cases[] = {
      {"a regular file in its place",
       [](const fs::path& dir) {
         // With a plain file where the folder was, looking up pkg/a.go fails with ENOTDIR instead
         // of ENOENT.
         fs::rename(dir, dir.string() + ".moved");
         WriteAll(dir.string(), "not a folder");
       },
       ENOTDIR},
      {"vanished", [](const fs::path& dir) { fs::remove_all(dir); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    auto d = w.open("pkg/a.go", "package pkg\n");
    append(*d, "// more\n");
    c.breakFolder(w.root / "pkg");
    w.h->writeDoc(*d);
    const auto alerts = w.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("保存失败: ")) << alerts[0];
    EXPECT_NE(alerts[0].find(std::generic_category().message(c.err)), std::string::npos) << alerts[0];
    EXPECT_TRUE(d->buf->Modified());
  }
}

TEST(WriteDocFile, LinksModesAndNewFiles) {
  Workspace w;
  // A link stays a link; its target gets the text.
  WriteAll(w.at("real.go"), "package a\n");
  fs::create_symlink("real.go", w.at("link.go"));
  auto link = w.h->loadDoc(w.at("link.go"));
  ASSERT_TRUE(link);
  append(**link, "// via link\n");
  ASSERT_TRUE(w.h->writeDocFile(**link));
  EXPECT_TRUE(fs::is_symlink(w.at("link.go")));
  EXPECT_EQ(ReadAll(w.at("real.go")), "package a\n// via link\n");

  // A private file stays private.
  auto secret = w.open("secret.env", "KEY=1\n");
  chmod(w.at("secret.env").c_str(), 0600);
  append(*secret, "MORE=2\n");
  ASSERT_TRUE(w.h->writeDocFile(*secret));
  struct stat st{};
  ASSERT_EQ(stat(w.at("secret.env").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A file removed since it was opened comes back 0644, whatever the umask.
  auto gone = w.open("gone.txt", "x\n");
  fs::remove(w.at("gone.txt"));
  // Under this umask a file simply created with 0644 would end up 0600, so 0644 below shows that
  // the mode is set regardless.
  const mode_t old = umask(077);
  ASSERT_TRUE(w.h->writeDocFile(*gone));
  umask(old);
  ASSERT_EQ(stat(w.at("gone.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadAll(w.at("gone.txt")), "x\n");
}

TEST(WriteDocFile, EditsThatOvertakeTheWriteStayModified) {
  Workspace w;
  auto d = w.open("a.go", "package a\n");
  append(*d, "// saved\n");
  // An edit lands while the bytes are on their way: the file gets the version that was taken.
  w.h->saveFill = [&](int fd, FnRef<Result<void>(int)> fill) {
    // The hook runs after the snapshot was taken, so this append is newer than both the bytes
    // written and the state marked as saved.
    append(*d, "// later\n");
    return fill(fd);
  };
  ASSERT_TRUE(w.h->writeDocFile(*d));
  EXPECT_EQ(ReadAll(w.at("a.go")), "package a\n// saved\n");
  EXPECT_TRUE(d->buf->Modified());
  // One step back is the state that was saved, so the mark clears.
  d->buf->Undo();
  EXPECT_FALSE(d->buf->Modified());
}

TEST(WriteDocFile, ReadOnlyAndViewerDocumentsAreRefused) {
  struct Case {
    const char* lang;
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"en", "big.txt", "A read-only document cannot be saved"},
      {"zh-CN", "big.txt", "只读文档不能保存"},
      {"en", "pic.png", "This is a binary file and cannot be saved from the editor"},
      {"zh-CN", "pic.png", "这是二进制文件，不能用编辑器保存"},
  };
  Workspace w;
  // At 33 MiB the text opens as a document that may not be saved, the case of the read-only
  // message.
  const std::string big(size_t(33) << 20, 'a');
  // The explicit length of 16 keeps the NUL bytes; without it the string would end after the first
  // 8.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\0');
  WriteAll(w.at("big.txt"), big);
  WriteAll(w.at("pic.png"), png);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.file);
    // The refusal text is looked up when the save is refused, so the language has to be set first.
    ASSERT_TRUE(i18n::SetLang(c.lang));
    auto d = w.h->loadDoc(w.at(c.file));
    ASSERT_TRUE(d);
    auto r = w.h->writeDocFile(**d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.text);
  }
  i18n::SetLang("zh-CN");
  EXPECT_EQ(ReadAll(w.at("big.txt")), big);
  EXPECT_EQ(ReadAll(w.at("pic.png")), png);
}

TEST(Save, WritesAtOnceWithoutAServerAndClearsTheTitleMark) {
  Workspace w;
  // Both format steps are on, so it is the lack of a server alone that makes Save() write at once.
  ASSERT_TRUE(w.h->set.FormatOnSave && w.h->set.OrganizeImports);
  auto d = w.open("main.go", "package main\r\n");
  append(*d, "func main() {}\n");
  w.h->syncTitle();
  EXPECT_EQ(w.h.window().record().titles.back(), "● main.go — proj");
  w.h->Save();
  EXPECT_EQ(ReadAll(w.at("main.go")), "package main\r\nfunc main() {}\r\n");
  // writeDoc() posts the title update, so it shows only after the queue is drained.
  w.h.drain();
  EXPECT_EQ(w.h.window().record().titles.back(), "main.go — proj");
  EXPECT_TRUE(w.alerts().empty());
}

TEST(SaveAll, WritesTheModifiedDocumentsOnly) {
  Workspace w;
  auto a = w.open("a.txt", "a\n");
  auto b = w.open("b.txt", "b\n");
  auto c = w.open("c.txt", "c\n");
  append(*a, "1\n");
  append(*c, "3\n");
  // A needless save of b would put its loaded text back over this.
  WriteAll(w.at("b.txt"), "changed outside\n");
  w.h->SaveAll();
  EXPECT_EQ(ReadAll(w.at("a.txt")), "a\n1\n");
  EXPECT_EQ(ReadAll(w.at("b.txt")), "changed outside\n");
  EXPECT_EQ(ReadAll(w.at("c.txt")), "c\n3\n");
  EXPECT_FALSE(a->buf->Modified() || c->buf->Modified());
}

}  // namespace
}  // namespace kestrava::app
