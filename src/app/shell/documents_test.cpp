/*
 * Drives documents through a headless App in a temporary home: reading files, opening and closing
 * tabs, titles, folder listings, word completion, workspace switches and key chords. Most tests
 * make files in a Workspace, set it as the root and look at the App's state or at what the
 * recorded window was told. Work that the App posts runs only when the test drains the queue, so
 * several tests check the state both before and after a drain.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/doc_file.h"
#include "app/shell/paths.h"
#include "app/testing/test_files.h"
#include "app/testing/headless_app.h"
#include "base/log.h"
#include "editor/element/element.h"
#include "kit/testing/harness.h"
#include "settings/recent.h"

namespace kestrava::app {
namespace {

using testing::runCommand;
using testing::writeFile;

namespace fs = std::filesystem;
using testing::HeadlessApp;
using namespace std::chrono_literals;

std::string textOf(const editor::Buffer& b) { return b.Snapshot().Text().String(); }

// A workspace folder inside the headless App's temporary home.
struct Workspace {
  // Declared before root, whose initializer asks it for the home folder; members are built in this
  // order.
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "proj";
  Workspace() { fs::create_directories(root); }
  std::string at(std::string_view rel) const { return (root / rel).string(); }
};

TEST(SamePathKey, SpellingsOfOneFileShareAKeyAndCaseCounts) {
  Workspace w;
  writeFile(w.at("a/b.go"), "x");
  writeFile(w.at("README.md"), "x");
  writeFile(w.at("Readme.md"), "y");
  // The file link and the folder link lead to the same a/b.go, so both have to end in its key.
  fs::create_symlink(w.at("a/b.go"), w.at("link.go"));
  fs::create_directory_symlink(w.at("a"), w.at("linked"));
  const std::string key = samePathKey(w.at("a/b.go"));
  // The folder x does not exist, so "x/.." has to be dropped from the text of the path; asking the
  // file system would fail.
  for (const std::string& p : {w.at("a/./b.go"), w.at("a//b.go"), w.at("a/b.go/"), w.at("link.go"),
                               w.at("linked/b.go"), w.at("x/../a/b.go")})
    EXPECT_EQ(samePathKey(p), key) << p;
  EXPECT_NE(samePathKey(w.at("README.md")), samePathKey(w.at("Readme.md")));
  // A missing tail under a linked folder resolves the folder and keeps the tail.
  EXPECT_EQ(samePathKey(w.at("linked/new/c.go")), samePathKey(w.at("a")) + "/new/c.go");
}

// Sizes around the 32 MiB limit, each byte order mark and line endings. Cut files must keep whole
// characters and still report the full size on disk.
TEST(ReadDocFile, SizesEncodingsAndKinds) {
  Workspace w;
  const int64_t limit = kDocLimit;
  struct Case {
    std::string name;
    std::string bytes;
    bool truncated;
    files::fileEncoding enc;
  };
  std::vector<Case> cases;
  // Exactly at the limit is not cut: readDocFile tests for greater than.
  cases.push_back({"exact.txt", std::string(size_t(limit), 'a'), false, files::fileEncoding::UTF8});
  cases.push_back({"big.log", std::string(size_t(40) << 20, 'b'), true, files::fileEncoding::UTF8});
  {
    // After the one-byte "a" each character starts at an odd offset. The last byte below the
    // limit, 33554431, is odd and so holds only a first half; whole characters end at limit - 1.
    std::string s = "a";  // two-byte characters from offset 1: the limit falls inside one
    while (s.size() < (size_t(40) << 20)) s += "é";
    cases.push_back({"big8.txt", s, true, files::fileEncoding::UTF8});
  }
  {
    // The limit is a multiple of 4 and the four-byte pairs start at offset 2, so the cut leaves
    // the first half of a pair. append gets the length 4 because the bytes include a zero.
    std::string s = "\xFF\xFE";  // surrogate pairs from offset 2: the limit falls inside one
    while (s.size() < (size_t(40) << 20)) s.append("\x3D\xD8\x00\xDE", 4);
    cases.push_back({"big16.txt", s, true, files::fileEncoding::UTF16LE});
  }
  cases.push_back({"crlf.txt", "a\r\nb\r\n", false, files::fileEncoding::UTF8});
  cases.push_back({"bom8.txt", "\xEF\xBB\xBFhi", false, files::fileEncoding::UTF8BOM});
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  cases.push_back({"bom16le.txt", std::string("\xFF\xFEh\0i\0", 6), false, files::fileEncoding::UTF16LE});
  cases.push_back({"bom16be.txt", std::string("\xFE\xFF\0h\0i", 6), false, files::fileEncoding::UTF16BE});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(w.at(c.name), c.bytes);
    auto d = readDocFile(w.at(c.name));
    ASSERT_TRUE(d) << d.error().Text();
    EXPECT_FALSE(d->viewer);
    EXPECT_EQ(d->truncated, c.truncated);
    EXPECT_EQ(d->enc, c.enc);
    EXPECT_EQ(d->size, int64_t(c.bytes.size()));
    if (c.name == "big.log") { EXPECT_EQ(d->buf->Snapshot().Len(), limit); }
    if (c.name == "exact.txt") { EXPECT_EQ(d->buf->Snapshot().Len(), limit); }
    if (c.name == "big8.txt") { EXPECT_EQ(d->buf->Snapshot().Len(), limit - 1); }  // whole characters
    if (c.name == "big16.txt") {
      const std::string t = textOf(*d->buf);
      EXPECT_TRUE(utf8::Valid(t));
      EXPECT_EQ(t.find("\xEF\xBF\xBD"), std::string::npos);  // no half pair became U+FFFD
    }
    if (c.name == "crlf.txt") { EXPECT_EQ(d->buf->LineEnding(), "\r\n"); }
  }
}

TEST(ReadDocFile, GB18030AsIconvReadsIt) {
  Workspace w;
  // These characters take three bytes in UTF-8 and two in GB18030, so 60 MiB shrinks to about 40
  // MiB, still above the limit. The leading "a" puts them at odd offsets, so the cut falls inside
  // one.
  std::string utf8 = "a";
  while (utf8.size() < (size_t(60) << 20)) utf8 += "中文编码，";
  writeFile(w.at("src.txt"), utf8);
  runCommand("iconv -f UTF-8 -t GB18030 " + w.at("src.txt") + " > " + w.at("gb.txt"));
  const std::string gb = runCommand("cat " + w.at("gb.txt"));
  ASSERT_GT(gb.size(), size_t(kDocLimit));
  auto d = readDocFile(w.at("gb.txt"));
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ(d->enc, files::fileEncoding::GB18030);
  EXPECT_TRUE(d->truncated);
  // The first whole characters below the limit, as iconv decodes them.
  const std::string text = textOf(*d->buf);
  // head cuts at the same byte as the reader, and -c makes iconv leave out the half character at
  // the end.
  const std::string want = runCommand("head -c " + std::to_string(kDocLimit) + " " + w.at("gb.txt") +
                               " | iconv -c -f GB18030 -t UTF-8");
  EXPECT_EQ(text.size(), want.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(text == want);
}

TEST(ReadDocFile, RefusalsAndErrors) {
  Workspace w;
  writeFile(w.at("plain"), "x");
  fs::create_directories(w.at("dir"));
  ASSERT_EQ(mkfifo(w.at("fifo").c_str(), 0644), 0);
  // The first byte, 0x81, cannot start a UTF-8 character and is no byte order mark, so the file
  // goes on to the decoder, which has to refuse it.
  writeFile(w.at("bad.txt"), "\x81\x30\xFF\xFE\x80\x80\xC0");
  struct Case {
    std::string path, want;
  };
  // "plain" is a file, so a path below it fails in stat with a different error than a missing
  // name.
  for (const Case& c : {Case{w.at("dir"), w.at("dir") + " 是一个目录"}, Case{w.at("fifo"), w.at("fifo") + " 不是普通文件"},
                        Case{w.at("plain/x.go"), w.at("plain/x.go") + ": Not a directory"},
                        Case{w.at("missing.go"), w.at("missing.go") + ": No such file or directory"},
                        Case{w.at("bad.txt"), "无法识别该文件的编码（试过 UTF-8 / UTF-16 / GBK）"}}) {
    auto d = readDocFile(c.path);  // a FIFO is refused without blocking on it
    ASSERT_FALSE(d) << c.path;
    EXPECT_EQ(d.error().Text(), c.want);
  }
}

TEST(LoadDoc, ViewersTruncationAndReopening) {
  Workspace w;
  // Only the eight signature bytes are real PNG. The tab has to open all the same and keep the
  // bytes unchanged.
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "not really";
  writeFile(w.at("pic.png"), png);
  writeFile(w.at("main.go"), "package main\n");
  writeFile(w.at("big.log"), std::string(size_t(40) << 20, 'b'));
  w.h->setRoot(w.root.string());
  auto pic = w.h->loadDoc(w.at("pic.png"));
  ASSERT_TRUE(pic);
  EXPECT_EQ((*pic)->raw, png);
  EXPECT_TRUE((*pic)->st.ReadOnly);
  EXPECT_EQ((*pic)->kind, files::fileKind::Image);
  EXPECT_EQ(textOf(*(*pic)->buf), "");

  // Started just before the large file is loaded, so the first captured line is that load's
  // message; 40 MiB is 41943040 bytes.
  LogCapture log;
  auto big = w.h->loadDoc(w.at("big.log"));
  ASSERT_TRUE(big);
  EXPECT_TRUE((*big)->st.ReadOnly);
  EXPECT_TRUE((*big)->truncated);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines()[0], "打开超大文件（41943040 字节），只读并截断：" + w.at("big.log"));

  auto go = w.h->loadDoc(w.at("main.go"));
  ASSERT_TRUE(go);
  EXPECT_FALSE((*go)->st.ReadOnly);
  EXPECT_EQ(w.h->active, w.at("main.go"));
  // Another spelling of an open file activates its tab, which keeps its first path.
  auto again = w.h->loadDoc(w.at("./main.go").insert(w.root.string().size(), "/x/.."));
  // The path passed in reads ROOT/x/.././main.go, with no folder x on disk.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), go->get());
  EXPECT_EQ(w.h->docs.size(), 3u);
  // With another tab active, loading an open path has to switch back to its tab and return the
  // same document.
  w.h->active = w.at("pic.png");
  EXPECT_EQ(w.h->loadDoc(w.at("main.go")).value().get(), go->get());
  EXPECT_EQ(w.h->active, w.at("main.go"));
}

TEST(Documents, ClosingKeepsOrderAndActivatesTheLastTab) {
  Workspace w;
  for (const char* n : {"a.go", "b.go", "c.go"}) writeFile(w.at(n), "package p\n");
  w.h->setRoot(w.root.string());
  for (const char* n : {"a.go", "b.go", "c.go"}) ASSERT_TRUE(w.h->loadDoc(w.at(n)));
  w.h->active = w.at("b.go");
  w.h->removeDoc(w.at("b.go"));
  ASSERT_EQ(w.h->docs.size(), 2u);
  EXPECT_EQ(w.h->docs[0]->path, w.at("a.go"));
  EXPECT_EQ(w.h->docs[1]->path, w.at("c.go"));
  EXPECT_EQ(w.h->active, w.at("c.go"));  // the last remaining, not the neighbour a.go
  // CloseDoc of an unmodified tab closes it after the frame; a modified one stays.
  w.h->docs[0]->buf->Edit({editor::Edit{0, 0, "x"}});
  w.h->CloseDoc(w.at("a.go"));
  w.h->CloseDoc(w.at("c.go"));
  // Both closes are only posted until here. a.go was edited, so it leads to a question instead of
  // a removal; c.go goes, and the active tab falls back to a.go.
  w.h.drain();
  ASSERT_EQ(w.h->docs.size(), 1u);
  EXPECT_EQ(w.h->docs[0]->path, w.at("a.go"));
  EXPECT_EQ(w.h->active, w.at("a.go"));
}

TEST(Documents, TitleNamesTheDocumentAndItsWorkspace) {
  Workspace w;
  writeFile(w.at("main.go"), "package main\n");
  w.h->setRoot(w.root.string());
  // Setting the root alone already titles the window, with no document open.
  EXPECT_EQ(w.h.window().record().titles.back(), "Kestrava — proj");
  auto d = w.h->loadDoc(w.at("main.go")).value();
  EXPECT_EQ(w.h.window().record().titles.back(), "main.go — proj");
  d->buf->Edit({editor::Edit{0, 0, "// x\n"}});
  // The test edits the buffer directly, so it asks for the new title itself.
  w.h->syncTitle();
  EXPECT_EQ(w.h.window().record().titles.back(), "● main.go — proj");
  EXPECT_TRUE(w.h.window().record().edited.back());
  const size_t told = w.h.window().record().titles.size();
  w.h->syncTitle();  // unchanged: the window is not told again
  EXPECT_EQ(w.h.window().record().titles.size(), told);
}

TEST(OpenFile, ErrorsAreAlertedAfterTheFrame) {
  Workspace w;
  w.h->setRoot(w.root.string());
  w.h->OpenFile(w.at("missing.go"));
  // OpenFile has only posted its work, so nothing has failed yet.
  EXPECT_TRUE(w.h.window().record().messages.empty());
  w.h.drain();
  const auto rec = w.h.window().record();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].title, "打开失败");
  EXPECT_EQ(rec.messages[0].message, w.at("missing.go") + ": No such file or directory");
  // OpenFolder reports a bad folder at once; no drain is needed before the check.
  w.h->OpenFolder(w.at("missing"));
  EXPECT_EQ(w.h.window().record().messages.back().message, w.at("missing") + " 不是一个有效目录");
}

TEST(OpenAtLine, CaretAtTheLineStartAfterTheFrame) {
  Workspace w;
  writeFile(w.at("a.go"), "l1\nl2\nl3\n");
  w.h->setRoot(w.root.string());
  w.h->openAtLine(w.at("a.go"), 3);
  Doc* d = w.h->doc();
  ASSERT_NE(d, nullptr);
  // Opening is immediate but the caret move is posted, so it is still on the first line.
  EXPECT_EQ(d->st.CursorPos().Line, 0);
  w.h.drain();
  EXPECT_EQ(d->st.CursorPos().Line, 2);
  EXPECT_EQ(d->st.CursorPos().Col, 0);
  w.h->openAtLine(w.at("a.go"), 99);  // past the end: the caret stays
  w.h.drain();
  EXPECT_EQ(d->st.CursorPos().Line, 2);
}

TEST(Entries, FoldersFirstThenLowerCasedNamesCachedUntilRefresh) {
  Workspace w;
  for (const char* n : {"B", "a", "_x", "Z.go", "m.go"}) writeFile(w.at(std::string("t/") + n), "");
  fs::create_directories(w.at("t/zdir"));
  fs::create_directories(w.at("t/Adir"));
  std::vector<std::string> names;
  for (const dirEntry& e : w.h->entries(w.at("t"))) names.push_back(e.name);
  // Folders lead. Lower-casing puts "B" between "a" and "m.go" and "Z.go" at the end; plain byte
  // order would put both capitals first. "_" sorts before every lower-case letter.
  EXPECT_EQ(names, (std::vector<std::string>{"Adir", "zdir", "_x", "a", "B", "m.go", "Z.go"}));
  writeFile(w.at("t/new.go"), "");
  // Five files and two folders were listed before new.go was written, and the cached list still
  // answers.
  EXPECT_EQ(w.h->entries(w.at("t")).size(), 7u);  // cached
  EXPECT_TRUE(w.h->entries(w.at("missing")).empty());
  w.h->Refresh();
  w.h.drain();
  EXPECT_EQ(w.h->entries(w.at("t")).size(), 8u);
}

TEST(WordsOf, WordsOfLettersDigitsAndUnderscoreOverTwoBytes) {
  // "ab" is dropped for its two bytes, while "你" is one character but three bytes and stays. "pre"
  // itself is left out yet does not filter: none of the results begins with it. The repeated "foo"
  // counts once.
  auto b = editor::NewBuffer("ab 中文 foo foo_1 foo2 pre 你 x9y\nfoo");
  std::vector<std::string> got;
  for (const auto& c : wordsOf(*b, "pre")) {
    got.push_back(c.Label);
    EXPECT_EQ(c.Detail, "word");
  }
  // Byte order: "2" sorts before "_", and ASCII before the Chinese words.
  EXPECT_EQ(got, (std::vector<std::string>{"foo", "foo2", "foo_1", "x9y", "中文", "你"}));
}

TEST(SetRoot, AFreshWorkspace) {
  Workspace w;
  writeFile(w.at("a.go"), "package a\n");
  writeFile(w.at("sub/b.go"), "package b\n");
  fs::path other = fs::path(w.h.home()) / "other";
  fs::create_directories(other);
  w.h->setRoot(w.root.string());
  // Tabs, cached listings, unfolded folders and breakpoints each get an entry first, so the empty
  // checks after the switch prove something.
  ASSERT_TRUE(w.h->loadDoc(w.at("a.go")));
  w.h->entries(w.root.string());
  w.h->open[w.at("sub")] = std::make_shared<bool>(true);
  w.h->bps[w.at("a.go")] = {{3, {"", true}}};
  w.h->setRoot(other.string());
  EXPECT_TRUE(w.h->docs.empty());
  EXPECT_TRUE(w.h->bps.empty());
  EXPECT_TRUE(w.h->open.empty());
  EXPECT_TRUE(w.h->dirs.empty());
  EXPECT_EQ(w.h->active, "");
  EXPECT_EQ(w.h->root, other.string());
  w.h->setRoot(w.root.string());
  // The index is filled in the background, so the test waits for it to be ready.
  EXPECT_TRUE(sys::testing::Eventually([&] { return w.h->index.indexSnapshot().ready; }));
  const auto idx = w.h->index.indexSnapshot();
  ASSERT_TRUE(idx.ready);
  EXPECT_EQ(*idx.files, (std::vector<std::string>{"a.go", "sub/b.go"}));
  // The latest root leads the recent list, ahead of "other" set just before.
  EXPECT_EQ(settings::loadRecent().front().Path, w.root.string());
}

TEST(KeyHook, ExactChordsAreTaken) {
  HeadlessApp h;
  struct Case {
    Key key;
    kit::Mods mods;
    bool taken;
    editor::Command cmd;
  };
  using C = editor::Command;
  const kit::Mods ctrl = kit::ModCtrl, shift = kit::ModShift, alt = kit::ModAlt;
  // An extra modifier makes a different chord: Ctrl+F is taken but Ctrl+Shift+F is not. A chord
  // taken with command None, such as Ctrl+T, does something other than queue an editor command.
  for (const Case& c : {Case{Key::F, ctrl, true, C::Find}, Case{Key::H, ctrl, true, C::FindReplace},
                        Case{Key::Period, ctrl, true, C::ToggleFold}, Case{Key::F3, shift, true, C::FindPrevious},
                        Case{Key::F3, 0, true, C::FindNext}, Case{Key::F, kit::Mods(ctrl | shift), false, C::None},
                        Case{Key::F, kit::Mods(ctrl | alt), false, C::None}, Case{Key::F3, ctrl, false, C::None},
                        Case{Key::Enter, alt, true, C::None}, Case{Key::T, ctrl, true, C::None},
                        Case{Key::Backquote, kit::Mods(ctrl | shift), true, C::None},
                        Case{Key::Backquote, ctrl, false, C::None}}) {
    // Cleared for each case, so a command left by the one before cannot pass for this one's.
    h->pendingCmd = C::None;
    EXPECT_EQ(h->keyHook({kit::KeyDown{c.key, c.mods, ""}}), c.taken) << int(c.key) << " " << int(c.mods);
    EXPECT_EQ(h->pendingCmd, c.cmd) << int(c.key);
  }
  // The typed letter f is text, not a key press, and has to reach the editor.
  EXPECT_FALSE(h->keyHook({kit::TextInput{"f"}}));
}

TEST(KeyHook, CtrlFOpensTheFindBarInTheFrameAfter) {
  Workspace w;
  writeFile(w.at("a.go"), "package a\n");
  w.h->setRoot(w.root.string());
  auto d = w.h->loadDoc(w.at("a.go")).value();
  d->st.ed().refocus = true;
  // Each frame takes the pending command before it builds the editor, so a command queued by a key
  // in one frame is picked up in the next.
  kit::testing::Harness frames([&](kit::Frame& f) {
    w.h->runPendingCmd(w.h->doc());
    editor::View(f, d->st).grow(1);
  });
  frames.settle();
  // This frame's key queues Find; the frame after empties the slot and sends the command on
  // through a background task.
  frames.key(Key::F, kit::ModCtrl).frame();
  frames.frame();
  // Taken by the hook, not by the editor's own key map: the bar opens only once the
  // command posted after the frame has run.
  EXPECT_EQ(w.h->pendingCmd, editor::Command::None);
  EXPECT_FALSE(d->st.ed().find.open);
  // Other posts (the Go server's start among them) may run before it.
  EXPECT_TRUE(w.h.drainUntil([&] { return d->st.ed().find.open; }));
  // A newer pending command replaces an older one.
  w.h->RunEditorCmd(editor::Command::FindNext);
  // No frame runs between the two calls, so the later command is the one left in the slot.
  w.h->RunEditorCmd(editor::Command::FindReplace);
  EXPECT_EQ(w.h->pendingCmd, editor::Command::FindReplace);
}

}  // namespace
}  // namespace kestrava::app
