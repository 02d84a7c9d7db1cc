/*
 * Exercises the disk watch with real files: Workspace opens a document in a headless App, a test
 * changes its file from outside, and handled waits for the diskChecks counter to move before it
 * settles the rest. Results are read from the buffer, the output panel, the log and the recorded
 * message boxes. Answers to a question are scripted before the change, because the box is asked on
 * another thread while the test is waiting.
 */
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/log.h"
#include "sys/file_watch.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using files::fileEncoding;
using sys::testing::ReadAll;
using sys::testing::WriteAll;
using testing::HeadlessApp;
using testing::runCommand;

// value() throws when the text cannot be encoded, so bad test data cannot pass for a file's
// content.
std::string encoded(std::string_view text, fileEncoding enc) { return files::encodeFile(text, enc).value(); }

// The watcher is shared, so a test compares this count with one taken at its start, not with a
// fixed number.
size_t subscriptions() { return sys::FileWatcher::Shared().value()->Subscriptions(); }

// A workspace in the headless App's home whose documents are watched.
struct Workspace {
  // Declared before root, whose initializer asks it for the home folder.
  HeadlessApp h;
  LogCapture log;
  fs::path root = fs::path(h.home()) / "proj";
  Workspace() {
    fs::create_directories(root);
    h->setRoot(root.string());
    h.settle();
  }
  std::string at(std::string_view rel) const { return (root / rel).string(); }
  std::shared_ptr<Doc> open(std::string_view rel, std::string_view bytes) {
    // The file is written before the document is loaded, so this write comes before the watch and
    // its stamp. Without a watch, handled would wait for a check that never comes, hence the
    // expectation on it below. A failed load returns null, which the caller has to check.
    testing::writeFile(at(rel), bytes);
    auto d = h->loadDoc(at(rel));
    EXPECT_TRUE(d) << (d ? "" : d.error().Text());
    EXPECT_TRUE(d && (*d)->watch);
    return d ? *d : nullptr;
  }
  // Runs the change, then waits until the handler has run for it and what it started ended.
  bool handled(const std::function<void()>& change) {
    // Read before the change, so that the check it causes is counted from there. onDiskChange
    // raises the counter on entry, before any early return, so a change that ends in nothing can
    // be waited for too.
    const int64_t before = h->diskChecks;
    change();
    return h.drainUntil([&] { return h->diskChecks > before; }) && h.settle();
  }
  // The output panel's lines so far.
  std::vector<std::string> notes() {
    std::vector<std::string> out;
    // Both notes of the disk watch, deletion and reload, begin with this text; other output lines
    // are left out.
    for (const auto& l : h->out)
      if (l.Text.starts_with("文件已")) out.push_back(l.Text);
    return out;
  }
  size_t questions() { return h.window().record().messages.size(); }
  // Answers every question with the next of answers (the last one repeated).
  void answer(std::vector<Result<int>> answers) {
    // The counter is shared because the script is copied as a function object, and atomic because
    // questions are asked off the test's thread. With {1, failure, 0} the first three questions
    // take those in turn and a fourth gets 0 again. The list must not be empty: size() - 1 would
    // wrap round.
    auto n = std::make_shared<std::atomic<size_t>>(0);
    h.window().script.messageBox = [answers, n](const kit::qt::MessageBoxOptions&) {
      return answers[std::min((*n)++, answers.size() - 1)];
    };
  }
};

// Inserts at the very start and leaves the document modified: "one\n" becomes "edit one\n".
void type(Doc& d, std::string_view text) { d.buf->Edit({{0, 0, std::string(text)}}); }

enum class outcome { nothing, reload, question, deleted };

TEST(DiskWatch, OutsideChangesByWriterEditsAndEncoding) {
  using writer = std::function<void(Workspace&, Doc&, const std::string& path)>;
  auto write = [](std::string bytes) -> writer {
    return [bytes](Workspace&, Doc&, const std::string& p) { WriteAll(p, bytes); };
  };
  auto shell = [](std::string cmd) -> writer {
    return [cmd](Workspace&, Doc&, const std::string& p) { runCommand(cmd + " '" + p + "'"); };
  };
  // One outside change and its expected end. saved matters only for a reload and stays empty in
  // the other cases.
  struct Case {
    std::string name;
    std::string bytes;  // the file when opened
    bool edits;         // "edit " typed before the change
    writer change;
    outcome want;
    std::string text;   // the document's text afterwards
    std::string saved;  // a reloaded document's file after it is saved with "z" typed first
  };
  const std::string gb = encoded("中文\n", fileEncoding::GB18030);
  const std::string u16 = encoded("π = 3\n", fileEncoding::UTF16LE);
  const std::vector<Case> cases = {
      {"own save", "a\n", true, [](Workspace& w, Doc& d, const std::string&) { ASSERT_TRUE(w.h->writeDocFile(d)); },
       outcome::nothing, "edit a\n", ""},
      {"identical rewrite", "one\ntwo\n", false, write("one\ntwo\n"), outcome::nothing, "one\ntwo\n", ""},
      {"LF file changed", "one\n", false, write("one\ntwo\n"), outcome::reload, "one\ntwo\n", "zone\ntwo\n"},
      {"GB18030 file changed", gb, false, write(encoded("新的中文\n", fileEncoding::GB18030)), outcome::reload,
       "新的中文\n", encoded("z新的中文\n", fileEncoding::GB18030)},
      {"UTF-16 file changed", u16, false, write(encoded("π ≈ 3.14\n", fileEncoding::UTF16LE)), outcome::reload,
       "π ≈ 3.14\n", encoded("zπ ≈ 3.14\n", fileEncoding::UTF16LE)},
      {"edited file changed", "one\n", true, write("two\n"), outcome::question, "edit one\n", ""},
      {"CR LF file touched", "x\r\ny\r\n", false, shell("touch -d '2001-01-01'"), outcome::nothing, "x\ny\n", ""},
      {"CR LF file through sed -i", "x\r\ny\r\n", false, shell("sed -i 's/x/x/'"), outcome::nothing, "x\ny\n", ""},
      {"CR LF UTF-16 file touched", encoded("x\r\n", fileEncoding::UTF16BE), false, shell("touch -d '2001-01-01'"),
       outcome::nothing, "x\n", ""},
      {"CR LF file changed", "x\r\ny\r\n", false, write("x\r\nchanged\r\n"), outcome::reload, "x\nchanged\n",
       "zx\r\nchanged\r\n"},
      {"file deleted", "gone\n", false, [](Workspace&, Doc&, const std::string& p) { fs::remove(p); },
       outcome::deleted, "gone\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    // Button 1 keeps the edits; only 0 reloads.
    w.answer({1});
    auto d = w.open("f.txt", c.bytes);
    ASSERT_TRUE(d);
    const fileEncoding enc = d->enc;
    if (c.edits) type(*d, "edit ");
    // A planted problem: a reload clears the list, so an empty one afterwards shows that the
    // reload went all the way.
    d->problems.emplace_back().Severity = 1;
    // Taken after the typing. An unchanged version later shows that the buffer was not reset,
    // which equal text alone could not tell for the identical rewrite.
    const uint64_t version = d->buf->Version();
    ASSERT_TRUE(w.handled([&] { c.change(w, *d, w.at("f.txt")); }));

    EXPECT_EQ(d->buf->String(), c.text);
    EXPECT_EQ(w.questions(), c.want == outcome::question ? 1u : 0u);
    const std::vector<std::string> notes = w.notes();
    switch (c.want) {
      case outcome::nothing:
        EXPECT_EQ(d->buf->Version(), version);
        // The message is evaluated only when the expectation fails, so notes[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(notes.empty()) << notes[0];
        break;
      case outcome::question: {
        const auto q = w.h.window().record().messages.at(0);
        EXPECT_EQ(q.title, "文件已在编辑器外更改");
        EXPECT_EQ(q.message, "f.txt 在编辑器外被修改，而你有未保存的改动。");
        EXPECT_EQ(q.detail, "重新加载会丢弃你在编辑器里的修改。");
        EXPECT_EQ(q.buttons, (std::vector<std::string>{"重新加载", "保留我的改动"}));
        EXPECT_EQ(q.defaultIndex, 1);
        EXPECT_EQ(q.cancelIndex, 1);
        EXPECT_TRUE(d->buf->Modified());
        EXPECT_TRUE(notes.empty());
        break;
      }
      case outcome::reload:
        EXPECT_EQ(notes, std::vector<std::string>{"文件已在编辑器外更改，已重新加载：f.txt"});
        EXPECT_NE(w.log.Text().find("reload " + w.at("f.txt") + " after external change"), std::string::npos);
        EXPECT_FALSE(d->buf->Modified());
        EXPECT_FALSE(d->buf->CanUndo());
        EXPECT_TRUE(d->problems.empty());
        EXPECT_EQ(d->enc, enc);
        // Saving after the reload shows that encoding and line breaks came through it: the buffer
        // holds "x\nchanged\n", and with z typed first the file must read "zx\r\nchanged\r\n".
        type(*d, "z");
        ASSERT_TRUE(w.h->writeDocFile(*d));
        EXPECT_EQ(ReadAll(w.at("f.txt")), c.saved);
        break;
      case outcome::deleted:
        EXPECT_EQ(notes, std::vector<std::string>{"文件已从磁盘删除：f.txt"});
        // A deletion neither ends the subscription nor closes the document.
        EXPECT_TRUE(d->watch);
        EXPECT_EQ(w.h->find(w.at("f.txt")), d);
        break;
    }
  }
}

TEST(DiskWatch, KeepingTheEditsAsksAgainAtTheNextChange) {
  Workspace w;
  // Keep, the box closed (it fails without an answer), then reload.
  w.answer({1, Fail("closed"), 0});
  auto d = w.open("f.go", "package a\n");
  type(*d, "// mine\n");
  // Neither keeping the edits nor a failed box takes a new stamp or touches the buffer, so the
  // next outside write is compared afresh and asks again.
  for (const char* outside : {"package b\n", "package c\n"}) {
    ASSERT_TRUE(w.handled([&] { WriteAll(w.at("f.go"), outside); }));
    EXPECT_EQ(d->buf->String(), "// mine\npackage a\n");
  }
  ASSERT_TRUE(w.handled([&] { WriteAll(w.at("f.go"), "package d\n"); }));
  EXPECT_EQ(w.questions(), 3u);
  EXPECT_EQ(d->buf->String(), "package d\n");
  EXPECT_FALSE(d->buf->Modified());
  // The stamp was taken again after the reload: a touch asks nothing.
  ASSERT_TRUE(w.handled([&] { runCommand("touch '" + w.at("f.go") + "'"); }));
  // The touch moves the modification time, so the stamp differs and the file is read; its bytes
  // match the buffer, and that ends the check.
  EXPECT_EQ(w.questions(), 3u);
}

TEST(DiskWatch, TheReloadTakesTheTextReadWhenItAsked) {
  Workspace w;
  const std::string path = w.at("f.go");
  // While the question is open the file changes once more.
  w.h.window().script.messageBox = [&](const kit::qt::MessageBoxOptions&) -> Result<int> {
    // Runs after the handler has read "asked\n" and handed it to the question, so "later\n" cannot
    // be the text that the reload takes.
    WriteAll(path, "later\n");
    return 0;
  };
  auto d = w.open("f.go", "first\n");
  type(*d, "edit ");
  ASSERT_TRUE(w.handled([&] { WriteAll(path, "asked\n"); }));
  EXPECT_EQ(d->buf->String(), "asked\n");
  EXPECT_FALSE(d->buf->Modified());
  // The later write was stamped with the reload: its own event changes nothing.
  const int64_t after = w.h->diskChecks;
  ASSERT_TRUE(w.h.drainUntil([&] { return w.h->diskChecks > after; }));
  EXPECT_EQ(d->buf->String(), "asked\n");
  EXPECT_EQ(w.questions(), 1u);
}

TEST(DiskWatch, ADocumentClosedWhileItsQuestionIsOpenIsNotReloaded) {
  Workspace w;
  // asked tells the test that the box is open, closed lets the box return. The script holds both
  // by reference, so the settle at the end must see it finish before they go out of scope.
  std::atomic<bool> asked{false}, closed{false};
  w.h.window().script.messageBox = [&](const kit::qt::MessageBoxOptions&) -> Result<int> {
    asked = true;
    while (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  };
  auto d = w.open("f.go", "first\n");
  type(*d, "edit ");
  // handled would hang here: it settles until the box has returned, and the box waits for closed,
  // which is set only further down.
  const int64_t before = w.h->diskChecks;
  WriteAll(w.at("f.go"), "outside\n");
  ASSERT_TRUE(w.h.drainUntil([&] { return w.h->diskChecks > before && asked; }));
  // d still owns the document, so the weak pointer in the posted reload can be locked; what stops
  // the reload is that find no longer gives this document for the path.
  w.h->removeDoc(d->path);
  closed = true;
  ASSERT_TRUE(w.h.settle());
  EXPECT_EQ(d->buf->String(), "edit first\n");
  EXPECT_FALSE(d->watch);
}

TEST(DiskWatch, ADeletedFileThatComesBackIsComparedAndClosingEndsTheWatch) {
  const size_t before = subscriptions();
  Workspace w;
  auto d = w.open("f.txt", "one\n");
  EXPECT_EQ(subscriptions(), before + 1);
  ASSERT_TRUE(w.handled([&] { fs::remove(w.at("f.txt")); }));
  // The deletion cleared the stamp, so the returning file is read and compared: "two\n" differs
  // from the unmodified "one\n" and is reloaded.
  ASSERT_TRUE(w.handled([&] { WriteAll(w.at("f.txt"), "two\n"); }));
  EXPECT_EQ(d->buf->String(), "two\n");
  EXPECT_EQ(w.notes(), (std::vector<std::string>{"文件已从磁盘删除：f.txt", "文件已在编辑器外更改，已重新加载：f.txt"}));
  w.h->removeDoc(d->path);
  EXPECT_FALSE(d->watch);
  // The count drops although d still holds the document: closing it ends the subscription, not its
  // destruction.
  EXPECT_EQ(subscriptions(), before);
}

TEST(DiskWatch, AWatchThatCannotStartIsLoggedAndTheDocumentStaysUnwatched) {
  Workspace w;
  auto d = w.open("gone/f.txt", "x\n");
  // startWatch returns at once for a document that has a watch, so the one from opening is stopped
  // first.
  w.h->stopWatch(*d);
  fs::remove_all(w.at("gone"));
  w.h->startWatch(*d);
  EXPECT_FALSE(d->watch);
  EXPECT_NE(w.log.Text().find("监听 " + w.at("gone/f.txt") + " 失败: "), std::string::npos) << w.log.Text();
}

}  // namespace
}  // namespace kestrava::app
