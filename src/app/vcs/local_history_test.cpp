/*
 * Runs saves, typing pauses, exits and reopenings on a headless workbench and checks what they
 * leave in the history store and in its list of pending texts. Bench supplies two workspaces and a
 * history clock tied to the window's, so advancing the window is enough to let a pause or a
 * restore delay end. Snapshots are written by queued tasks, so a test settles before it reads
 * their result. Where no frame is drawn, noteEdits is called by hand in its place. The store's
 * clock and file writer are replaceable hooks, and a test that swaps one puts the old one back.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "base/log.h"
#include "history/store.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::readFile;
using testing::writeFile;

// A headless workbench with two workspaces in its home and the history's clock in hand.
struct Bench {
  HeadlessApp h;
  fs::path a = fs::path(h.home()) / "a", b = fs::path(h.home()) / "b";
  // The time in milliseconds at which the history's clock stands until the window's clock moves;
  // after an advance of 4 s it reads 1'700'000'004'000.
  int64_t now = 1'700'000'000'000;
  // The history's clock moves with the window's delays (h.advance) and with `now`.
  TimePoint start = h.window().clock.Now();
  // Declared after now and start because the function reads both. It captures this, so a Bench
  // must stay where it was built.
  history::NowFn oldClock = history::setHistoryClock([this] {
    return now + std::chrono::duration_cast<std::chrono::milliseconds>(h.window().clock.Now() - start).count();
  });
  Bench() {
    fs::create_directories(a);
    fs::create_directories(b);
    h->setRoot(a.string());
  }
  // Runs before the members are destroyed, so the clock is unhooked while the window it reads
  // still exists.
  ~Bench() { history::setHistoryClock(oldClock); }
  // Writes the bytes as given and loads them as a document. A failed load marks the test as failed
  // and returns null.
  std::shared_ptr<Doc> open(const fs::path& p, std::string_view bytes) {
    writeFile(p, bytes);
    auto d = h->loadDoc(p.string());
    EXPECT_TRUE(d) << (d ? "" : d.error().Text());
    return d ? *d : nullptr;
  }
  // The output panel's lines so far.
  std::vector<std::string> notes() {
    std::vector<std::string> out;
    for (const auto& l : h->out) out.push_back(l.Text);
    return out;
  }
  // The message boxes shown so far, each as its title, a colon and its message.
  std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& m : h.window().record().messages) out.push_back(m.title + ": " + m.message);
    return out;
  }
};

// The range from Len to Len is empty, so nothing is replaced and the text goes in at the end.
void append(Doc& d, std::string_view text) { d.buf->Edit({{d.buf->Len(), d.buf->Len(), std::string(text)}}); }

// The snapshot is encoded from the buffer and not read back from the file, so a lost encoding or
// line break style would show up as different bytes.
TEST(SaveSnapshot, HoldsTheBytesTheSaveWrote) {
  struct Case {
    const char* name;
    // A string and not a char pointer: the UTF-16 case holds zero bytes and must give its length
    // of 10.
    std::string bytes;
  } cases[] = {
      {"utf8 lf", "package main\n\nfunc main() {}\n"},
      {"gb18030 crlf", "\xD6\xD0\xCE\xC4\r\nline\r\n"},
      {"utf16le crlf", std::string("\xFF\xFEh\0i\0\r\0\n\0", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench w;
    auto d = w.open(w.a / "f.txt", c.bytes);
    ASSERT_TRUE(d);
    d->buf->Edit({{0, 0, "x\n"}});
    w.h->writeDoc(*d);
    ASSERT_TRUE(w.h.settle());
    auto list = history::listHistory(d->path);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Reason, "save");
    EXPECT_FALSE(list[0].Dirty);
    auto snap = history::readSnapshot(d->path, list[0].Hash);
    ASSERT_TRUE(snap);
    EXPECT_EQ(*snap, readFile(w.a / "f.txt"));
    // No delay has run since the Bench was built, so the clock still reads now.
    EXPECT_EQ(d->lastSnapAt, w.now);
  }
}

TEST(SaveSnapshot, NoneWhenOffOrTruncatedOrTooLarge) {
  Bench w;
  auto d = w.open(w.a / "f.txt", "text\n");
  w.h->set.History = false;
  // The setting is read during the call, before anything is queued, so it can be turned on again
  // at once. The truncated flag below works the same way.
  w.h->snapshotAsync(*d, "save", false);
  w.h->set.History = true;
  d->truncated = true;
  w.h->snapshotAsync(*d, "save", false);
  d->truncated = false;
  ASSERT_TRUE(w.h.settle());
  EXPECT_TRUE(history::listHistory(d->path).empty());

  // Over the limit: nothing stored, and the size message shown once for the path.
  auto big = w.open(w.a / "big.txt", std::string(history::kMaxSnapshotBytes + 1, 'x'));
  // Twice, because the second refusal of the same path must add no second line to the output
  // panel.
  for (int i = 0; i < 2; ++i) {
    w.h->snapshotAsync(*big, "save", false);
    ASSERT_TRUE(w.h.settle());
  }
  EXPECT_TRUE(history::listHistory(big->path).empty());
  EXPECT_EQ(w.notes(), std::vector<std::string>{"本地历史：big.txt 超过 4 MB 上限（当前 4.0 MB），该文件不会有历史快照"});
  // Asking is what marks a path: the answer is true the first time and false from then on. The
  // oversized file was marked when its message was shown, while d's path is new here, hence true
  // and then false.
  EXPECT_FALSE(w.h->shouldWarnHistory(big->path));
  EXPECT_TRUE(w.h->shouldWarnHistory(d->path));
  EXPECT_FALSE(w.h->shouldWarnHistory(d->path));
}

TEST(SaveSnapshot, AFailedStoreIsLoggedAndTheSaveStands) {
  Bench w;
  auto d = w.open(w.a / "f.txt", "one\n");
  append(*d, "two\n");
  // Makes the store's writes fail and leaves the document's own save working, so the text still
  // reaches the disk.
  auto old = history::setFileWriter(
      [](const std::string&, std::string_view, sys::WriteOptions) -> Result<void> { return Fail("no space left"); });
  LogCapture log;
  w.h->writeDoc(*d);
  ASSERT_TRUE(w.h.settle());
  // Put back after settling: the snapshot is written by a queued task, which must still meet the
  // failing writer.
  history::setFileWriter(old);
  EXPECT_EQ(readFile(w.a / "f.txt"), "one\ntwo\n");
  EXPECT_FALSE(d->buf->Modified());
  EXPECT_TRUE(w.alerts().empty());
  EXPECT_NE(log.Text().find("本地历史写入失败："), std::string::npos) << log.Text();
}

// The reasons of a document's snapshots, oldest first, and its pending entry's hash ("" for none).
std::vector<std::string> reasons(const Doc& d) {
  std::vector<std::string> out;
  // The store lists the newest first, so inserting at the front turns the order round.
  for (const auto& e : history::listHistory(d.path)) out.insert(out.begin(), e.Reason);
  return out;
}
std::string pendingHash(const Doc& d) {
  for (const auto& p : history::loadPending())
    if (p.Path == d.path) return p.Hash;
  return "";
}
// The store hashes the encoded bytes, so this matches for text that encodes to itself, such as the
// plain ASCII with line feeds used here.
std::string textHash(const Doc& d) { return history::snapshotHash(d.buf->String()); }

// A pause of 4 s after any edit keeps the text, whether the document is shown or not, and
// lists it as pending until it is saved, undone to its saved text or closed.
TEST(AutoSnapshot, EveryPauseKeepsTheTextOfEveryDocument) {
  Bench w;
  auto shown = w.open(w.a / "shown.txt", "a\n");
  auto hidden = w.open(w.a / "hidden.txt", "h\n");
  // This pointer keeps the document alive after removeDoc, so its path can still be looked up in
  // the later steps.
  auto closed = w.open(w.a / "closed.txt", "c\n");
  // The other two documents are not the active one, which shows that a pause counts without the
  // tab being in front.
  w.h->active = shown->path;
  enum Act { Type, Save, Undo, Close, Wait };
  struct Step {
    const char* name;
    Act act;
    Doc* d;
    int64_t waitMs;  // then the window's clock moves on this far
    // The expected state after the step, not what the step adds: the reasons accumulate from row
    // to row.
    std::vector<std::string> hiddenReasons, shownReasons;
    bool hiddenPending, shownPending, closedPending;
  } steps[] = {
      {"typing in a document not shown", Type, hidden.get(), 3000, {}, {}, false, false, false},
      {"typing on restarts the pause", Type, hidden.get(), 3999, {}, {}, false, false, false},
      {"4 s after the last key", Wait, nullptr, 1, {"auto"}, {}, true, false, false},
      {"a pause within the minute", Type, hidden.get(), 4000, {"auto", "auto"}, {}, true, false, false},
      {"no edit, no snapshot", Wait, nullptr, 60000, {"auto", "auto"}, {}, true, false, false},
      {"the shown one too", Type, shown.get(), 4000, {"auto", "auto"}, {"auto"}, true, true, false},
      {"a closed tab after its pause", Type, closed.get(), 4000, {"auto", "auto"}, {"auto"}, true, true, true},
      {"closed unsaved", Close, closed.get(), 0, {"auto", "auto"}, {"auto"}, true, true, false},
      // The saved bytes are those of the auto snapshot: stored once.
      {"saved", Save, shown.get(), 4000, {"auto", "auto"}, {"auto"}, true, false, false},
      {"undone to the saved text", Undo, hidden.get(), 4000, {"auto", "auto"}, {"auto"}, false, false, false},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    switch (st.act) {
      case Type: append(*st.d, "x"); break;
      case Save: w.h->writeDoc(*st.d); break;
      // Undoes until the saved text is back or nothing is left to undo, so the number of undo
      // steps the typing made does not matter.
      case Undo: while (st.d->buf->Modified() && st.d->buf->Undo()) {} break;
      case Close: w.h->removeDoc(st.d->path); break;
      case Wait: break;
    }
    w.h->noteEdits();  // the frame that follows the change
    // Typing does not restart a running delay. The first key arms one for 4000 ms; at its expiry
    // the second key is 1000 ms old, so the check arms another 3000. The first two steps end at
    // 6999 ms, and the Wait step's single millisecond brings the snapshot at 7000.
    w.h.advance(std::chrono::milliseconds(st.waitMs));
    // A second frame without a change: the version is the one already seen, so it starts no new
    // pause.
    w.h->noteEdits();
    ASSERT_TRUE(w.h.settle());
    EXPECT_EQ(reasons(*hidden), st.hiddenReasons);
    EXPECT_EQ(reasons(*shown), st.shownReasons);
    EXPECT_EQ(pendingHash(*hidden), st.hiddenPending ? textHash(*hidden) : "");
    EXPECT_EQ(pendingHash(*shown), st.shownPending ? textHash(*shown) : "");
    EXPECT_EQ(pendingHash(*closed), st.closedPending ? textHash(*closed) : "");
  }
  // History itself stays on; with this setting off noteEdits arms no delay, and the two earlier
  // snapshots remain the last.
  w.h->set.AutoSnapshot = false;
  append(*hidden, "y");
  w.h->noteEdits();
  w.h.advance(std::chrono::seconds(10));
  ASSERT_TRUE(w.h.settle());
  EXPECT_EQ(reasons(*hidden).size(), 2u);
}

// The view's frames notice the edits: nothing else needs to happen for the pause to count.
TEST(AutoSnapshot, ArmedByTheWorkbenchsFrames) {
  testing::Workbench w;
  // Follows the window's clock directly. It captures w by reference, so the old clock must return
  // before w goes.
  auto oldClock = history::setHistoryClock([&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(w.h.window().clock.Now().time_since_epoch()).count();
  });
  const std::string root = w.openWorkspace();
  writeFile(fs::path(root) / "f.txt", "a\n");
  writeFile(fs::path(root) / "g.txt", "b\n");
  auto f = w->loadDoc(root + "/f.txt");
  auto g = w->loadDoc(root + "/g.txt");  // the active one
  ASSERT_TRUE(f && g);
  append(**f, "b");
  // Drawing is all that happens after the edit; noteEdits is not called here, so the frame has to
  // do it.
  w.redraw();
  // One millisecond short of the pause, which pins the limit: nothing is stored at 3999 ms and the
  // snapshot is there at 4000.
  w.h.advance(std::chrono::milliseconds(3999));
  ASSERT_TRUE(w.h.settle());
  EXPECT_TRUE(history::listHistory((*f)->path).empty());
  w.h.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(w.h.settle());
  EXPECT_EQ(reasons(**f), std::vector<std::string>{"auto"});
  EXPECT_EQ(pendingHash(**f), textHash(**f));
  history::setHistoryClock(oldClock);
}

// A crash is an exit without the exit's snapshots: what the pauses listed comes back, and
// stays listed through further crashes until it is saved.
TEST(Pending, TextsKeptAtAPauseSurviveCrashes) {
  Bench w;
  auto d = w.open(w.a / "f.go", "package f\n");
  append(*d, "// typed\n");
  w.h->noteEdits();
  w.h.advance(std::chrono::seconds(4));
  ASSERT_TRUE(w.h.settle());
  for (int crash = 0; crash < 2; ++crash) {
    SCOPED_TRACE(crash);
    w.h->setRoot(w.b.string());  // the documents are forgotten without any exit step
    w.h->setRoot(w.a.string());
    // The restore is delayed by 600 ms after the workspace opens.
    w.h.advance(std::chrono::milliseconds(600));
    ASSERT_TRUE(w.h.settle());
    auto back = w.h->find((w.a / "f.go").string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->buf->String(), "package f\n// typed\n");
    // The text went back into the buffer alone, and the disk still holds the first line only.
    EXPECT_TRUE(back->buf->Modified());
    // Restoring keeps the entry, which is what lets the second round bring the same text back
    // again.
    EXPECT_EQ(history::loadPending().size(), 1u);
  }
  auto back = w.h->find((w.a / "f.go").string());
  w.h->writeDoc(*back);
  // A document that is unmodified but still marked as listed loses its pending entry here.
  w.h->noteEdits();
  ASSERT_TRUE(w.h.settle());
  EXPECT_TRUE(history::loadPending().empty());
  EXPECT_EQ(reasons(*back), std::vector<std::string>{"auto"});  // the saved bytes are the kept ones
}

TEST(Pending, UnsavedTextsComeBackWithTheirWorkspace) {
  Bench w;
  auto one = w.open(w.a / "one.go", "package one\n");
  auto two = w.open(w.a / "sub/two.go", "package two\r\n");
  append(*one, "// one\n");
  append(*two, "// two\n");
  // Stores the texts and the list within the call, so the list can be read without settling.
  w.h->snapshotDirtyOnExit();
  ASSERT_EQ(history::loadPending().size(), 2u);

  // Another workspace first: A's entries stay.
  w.h->setRoot(w.b.string());
  // Longer than the restore delay, so a restore in b would have run by now had it picked up
  // entries from outside its root.
  w.h.advance(std::chrono::seconds(1));
  EXPECT_EQ(history::loadPending().size(), 2u);

  // Until the restore has run (a crash before it), the entries stay too.
  w.h->setRoot(w.a.string());
  EXPECT_EQ(history::loadPending().size(), 2u);
  w.h.advance(std::chrono::milliseconds(600));
  EXPECT_EQ(w.notes(), std::vector<std::string>{"已恢复 2 个上次未保存的文件（内容在编辑器里，尚未写盘，确认后请保存）。"});
  ASSERT_EQ(w.h->docs.size(), 2u);
  for (const auto& [path, text] : {std::pair{w.a / "one.go", "package one\n// one\n"},
                                   std::pair{w.a / "sub/two.go", "package two\n// two\n"}}) {
    auto d = w.h->find(path.string());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->buf->String(), text);
    EXPECT_TRUE(d->buf->Modified());
  }
  // The buffer's text has line feeds only, as compared above; the CR LF form survives separately
  // because the snapshot was stored with it.
  EXPECT_EQ(w.h->find((w.a / "sub/two.go").string())->buf->LineEnding(), "\r\n");
  EXPECT_EQ(readFile(w.a / "one.go"), "package one\n");
  // Put back but still unsaved: listed until saved or discarded.
  EXPECT_EQ(history::loadPending().size(), 2u);
  // The two ways off the list: one document is saved, the other is closed with its text discarded.
  w.h->writeDoc(*w.h->find((w.a / "one.go").string()));
  w.h->removeDoc((w.a / "sub/two.go").string());
  w.h->noteEdits();
  ASSERT_TRUE(w.h.settle());
  EXPECT_TRUE(history::loadPending().empty());
}

TEST(Pending, GoneOrEqualEntriesAreDroppedWithoutChanges) {
  Bench w;
  // The buffer will hold this with line feeds, so the restore must convert the breaks before
  // comparing, or the file would count as changed.
  const std::string crlf = "a\r\nb\r\n";
  writeFile(w.a / "same.txt", crlf);
  writeFile(w.a / "gone.txt", "x\n");
  writeFile(w.b / "other.txt", "y\n");
  std::vector<history::pendingSnap> list;
  for (const auto& [p, bytes] : {std::pair{w.a / "same.txt", crlf}, std::pair{w.a / "gone.txt", std::string("z\n")},
                                 std::pair{w.b / "other.txt", std::string("w\n")}}) {
    ASSERT_TRUE(history::saveSnapshot(p.string(), bytes, "close", true));
    list.push_back({p.string(), history::snapshotHash(bytes), w.now});
  }
  // The file exists but no snapshot has this hash: the text cannot be read back, so the entry is
  // dropped as if the file were gone.
  list.push_back({(w.a / "nosnap.txt").string(), std::string(24, 'a'), w.now});
  writeFile(w.a / "nosnap.txt", "n\n");
  history::addPending(list);
  fs::remove(w.a / "gone.txt");

  // The Bench is already in a, so it has to leave and return for the new entries to be collected.
  // No time passes in b, so other.txt is not restored there.
  w.h->setRoot(w.b.string());
  w.h->setRoot(w.a.string());
  w.h.advance(std::chrono::milliseconds(600));
  // A CR LF file equal to its snapshot opens unmodified; the gone ones open nothing.
  ASSERT_EQ(w.h->docs.size(), 1u);
  EXPECT_FALSE(w.h->docs[0]->buf->Modified());
  auto left = history::loadPending();
  ASSERT_EQ(left.size(), 1u);
  // It lies outside the open workspace, so it waits for its own.
  EXPECT_EQ(left[0].Path, (w.b / "other.txt").string());
}

TEST(Pending, AFailedExitSnapshotLeavesNothingPending) {
  Bench w;
  auto d = w.open(w.a / "f.txt", "a\n");
  append(*d, "b\n");
  auto old = history::setFileWriter(
      [](const std::string&, std::string_view, sys::WriteOptions) -> Result<void> { return Fail("no space left"); });
  // Exit lists a text as pending only once its snapshot is stored. With the write failing there is
  // no entry, and closing goes on.
  w.h->Close();
  history::setFileWriter(old);
  EXPECT_TRUE(history::loadPending().empty());
}

TEST(RestoreFromHistory, OneUndoStepAndTheOutputPanel) {
  Bench w;
  auto d = w.open(w.a / "f.txt", "old\n");
  ASSERT_TRUE(history::saveSnapshot(d->path, "old\n", "save", false));
  auto e = history::listHistory(d->path).at(0);
  append(*d, "new\n");
  // Set by hand to show that a successful restore closes the view.
  w.h->histView.open = true;
  w.h->restoreFromHistory(d->path, e);
  EXPECT_EQ(w.notes(), std::vector<std::string>{"已从本地历史恢复 f.txt（" + history::historyTime(e.Time) + "），尚未保存。"});
  EXPECT_EQ(d->buf->String(), "old\n");
  EXPECT_FALSE(w.h->histView.open);
  EXPECT_TRUE(w.h->panel);
  EXPECT_EQ(w.h->panelTab, 0);
  EXPECT_EQ(w.h->panelH, 160);
  // The restore replaces the whole text as one edit, so a single undo brings back the unsaved
  // line.
  EXPECT_TRUE(d->buf->Undo());
  EXPECT_EQ(d->buf->String(), "old\nnew\n");
  EXPECT_TRUE(w.alerts().empty());

  // A closed document is opened; a snapshot that is missing is an error box.
  writeFile(w.a / "g.txt", "g\n");
  history::histEntry missing;
  missing.Hash = std::string(24, 'b');
  // The document is opened before the snapshot is read, so g.txt stays open although the restore
  // fails.
  w.h->restoreFromHistory((w.a / "g.txt").string(), missing);
  EXPECT_TRUE(w.h->find((w.a / "g.txt").string()));
  ASSERT_EQ(w.alerts().size(), 1u);
  // Checks the title at the start of the message and leaves the store's own wording open.
  EXPECT_EQ(w.alerts()[0].rfind("恢复失败: ", 0), 0u) << w.alerts()[0];
}

}  // namespace
}  // namespace kestrava::app
