#pragma once
// The document layer of the editor (this folder): the text and its history, and the values
// every layer above uses (changes, snapshots, line endings, selections, words, graphemes).
// It includes only base, rope, diff and the syntax library, never the view, core or element.
//
// The buffer: the shared, locked model of one open document. The text and its line
// endings, the change log that views follow, the undo history and the highlighter hang
// off it; the values it hands out (snapshots, change lists) are in snapshot.h and change.h.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "editor/document/change.h"
#include "editor/document/history.h"
#include "editor/document/line_endings.h"
#include "editor/document/selection.h"
#include "editor/document/snapshot.h"
#include "rope/load.h"
#include "rope/rope.h"

namespace kestrava::syntax {
struct Language;
class Highlighter;
}  // namespace kestrava::syntax

namespace kestrava::editor {

// One recorded change: the complete state after it.
struct logEntry {
  uint64_t version = 0;
  rope::Text text;
  lineEnds ends;
  changeList changes;
  restartList restarts;
  // Bytes only this entry holds: its list of changes, and once a newer version is recorded,
  // the leaves of its text that the newer one no longer shares.
  int64_t held = 0;

  editor::Snapshot snapshot() const { return {text, version, ends, restarts}; }
};

// The result of replace: new text and codes, the change list, and one
// restore code per change (0 for none; empty when no change has one).
struct replaced {
  rope::Text text;
  lineEnds ends;
  changeList changes;
  std::string restore;
  int64_t dropped = 0;  // bytes of the old text's leaves that the new one no longer shares
};

// The buffer's highlighting record: the highlighter, the language it was
// made for and the snapshot it has last been told about.
// Its own mutex guards h and text, which are fed outside the buffer lock;
// it is never taken while the buffer lock is held.
struct syntaxState {
  std::mutex mu;
  const syntax::Language* lang = nullptr;
  std::shared_ptr<syntax::Highlighter> h;
  editor::Snapshot text;
};

struct LoadedBuffer;

// A window's redraw request, callable from any thread; compared by identity.
using redrawHandle = std::shared_ptr<const std::function<void()>>;

// The shared, locked model of one open document. Every public operation takes the
// lock itself; the "locked steps", which the editor core strings together under one
// hold of the lock, are reached only through the guard that lock() returns. Buffers are
// made only by NewBuffer, as shared objects, so the highlighter can wake their views.
class Buffer : public std::enable_shared_from_this<Buffer> {
  struct key {
    explicit key() = default;
  };
  friend std::shared_ptr<Buffer> NewBuffer(std::string_view text);
  friend Result<LoadedBuffer> LoadBuffer(const std::string& path, const rope::LoadOptions& opts);

 public:
  Buffer(key, std::string_view text);
  // A text whose breaks are already split off into codes.
  Buffer(key, rope::Text text, lineEnds ends);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  // Reads.
  editor::Snapshot Snapshot() const;
  std::string String() const;
  int64_t Len() const;
  int64_t LineCount() const;
  std::string Line(int64_t n) const;
  std::string Slice(int64_t from, int64_t to) const;
  uint64_t Version() const;
  editor::Pos Pos(int64_t offset) const;
  int64_t Offset(editor::Pos p) const;
  // Writes a snapshot with the file's endings; the lock is not held meanwhile.
  rope::WriteResult WriteTo(rope::Writer w) const;
  rope::WriteResult WriteFile(int fd) const;
  std::string LineEnding() const;
  void SetLineEnding(std::string_view ending);
  const syntax::Language* Language() const;
  void SetLanguage(const syntax::Language* lang);
  bool Modified() const;
  void MarkSaved();
  // Marks the snapshot's text saved: a write of it that edits overtook leaves them modified.
  void MarkSaved(const editor::Snapshot& s);

  // Changes.
  void Edit(const std::vector<editor::Edit>& edits);
  void Set(std::string_view text);
  void Reset(std::string_view text);
  void Transact(const std::function<void()>& fn);
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void EditRemote(const std::vector<editor::Edit>& edits);

  // Following changes.
  struct entries {
    std::vector<logEntry> list;
    uint64_t version = 0;
    bool ok = false;
  };
  struct changeLists {
    std::vector<changeList> lists;
    uint64_t version = 0;
    bool ok = false;
  };
  struct changesToResult {
    std::vector<changeList> lists;
    uint64_t version = 0;
    rope::Text text;
    bool ok = false;
  };
  entries entriesSince(uint64_t v) const;
  changeLists changesSince(uint64_t v) const;
  changesToResult changesTo(uint64_t v) const;

  // Redraw handles (at most 8, oldest dropped).
  void watch(const redrawHandle& h);
  bool watched() const;
  void invalidate() const;

  // History steps that take the lock themselves.
  void endGroup();
  void setSelectionsAfter(ownerID owner, std::vector<sel> sels);

  // Highlighting: the highlighter brought up to the current version (null
  // without a language that highlights), and the restart lines.
  std::shared_ptr<syntax::Highlighter> highlighter();
  void setRestarts(std::vector<int64_t> lines);

  // The buffer held locked; its methods are the locked steps. Hold it briefly and
  // call no public Buffer operation meanwhile (they take the lock too).
  class Locked {
   public:
    editor::Snapshot snapshot() const;
    // The text, codes and changes that the edits would make; nothing is installed.
    replaced replace(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes) const;
    entries entriesSince(uint64_t v) const;
    // Applies the edits as one undo step of the given kind and owner (or merges them
    // into the newest one); returns the applied changes.
    changeList editEnds(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes,
                        editKind kind, ownerID owner, savedSels selBefore);
    std::optional<transaction> undoStep();
    std::optional<transaction> redoStep();
    void endGroup();
    void setSelectionsAfter(ownerID owner, std::vector<sel> sels);

   private:
    friend class Buffer;
    explicit Locked(Buffer& b) : b_(b), hold_(b.mu_) {}
    Buffer& b_;
    std::unique_lock<std::mutex> hold_;
  };
  Locked lock() { return Locked(*this); }

  // Tests replace the clock of the merge window.
  void setClock(const Clock* c);

 private:
  // The parts of the locked steps; the caller holds mu_.
  editor::Snapshot snapshotLocked() const;
  // held: the text of the only edit, as a rope put in without a copy (its Text is empty).
  replaced replaceLocked(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes,
                         const rope::Text* held = nullptr) const;
  entries entriesSinceLocked(uint64_t v) const;
  changeList editLocked(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes,
                        editKind kind, ownerID owner, savedSels selBefore);
  std::optional<transaction> stepLocked(Direction d);
  // Applies the edits and records them in the log: the changes and their
  // inverse, or none when nothing changed.
  struct applied {
    changeList changes;
    inverted undo;
  };
  std::optional<applied> applyLocked(const std::vector<editor::Edit>& edits,
                                     const std::vector<std::string>* codes, const rope::Text* held = nullptr);
  void install(const replaced& r);
  // Records the changes as a new version; dropped: what replaced reported.
  void record(const changeList& changes, int64_t dropped);

  // Declared first, so that it goes last: once a large document's texts are gone, the
  // closing thread's idle node blocks and the heap's free pages go back to the system.
  struct releaseOnClose {
    int64_t bytes = 0;  // the longest of the texts when the buffer closes
    ~releaseOnClose();
  } closing_;
  mutable std::mutex mu_;
  rope::Text text_;
  uint64_t version_ = 0;
  std::deque<logEntry> log_;
  std::deque<logEntry> retired_;  // trimmed from log_, not yet freed
  int64_t logHeld_ = 0;           // the held bytes of the entries of log_
  const syntax::Language* language_ = nullptr;
  rope::Text saved_;
  UndoHistory history_;
  lineEnds ends_;
  lineEnds savedEnds_;
  std::shared_ptr<syntaxState> syntax_;
  restartList restarts_;
  rope::Text restartsText_;
  std::vector<redrawHandle> wake_;

  // The saved text stays while it shares most leaves with the current one. After many
  // changes of a large text only its length and a hash of it are kept, so that a
  // document edited all over does not hold two whole texts; saved_ is then empty.
  void forgetSavedLocked();
  void markSavedLocked(const rope::Text& text, const lineEnds& ends);
  std::optional<uint64_t> savedHash_;
  int64_t savedLen_ = 0;
  int64_t sinceSaved_ = 0;    // changes recorded since saved_ was set
  int64_t savedDropped_ = 0;  // leaf bytes the changes since then have copied

  // Modified is cached per pair of text and saved roots (and their codes);
  // holding the ropes keeps their roots from being reused meanwhile.
  struct modifiedCache {
    bool valid = false;
    rope::Text text, saved, ends, savedEnds;
    bool modified = false;
  };
  mutable modifiedCache modified_;
};

// A buffer holding the text with its line breaks split off into codes.
std::shared_ptr<Buffer> NewBuffer(std::string_view text);

// A buffer of a file's bytes, read straight into the text (the file's encoding must be
// UTF-8; others are decoded first and given to NewBuffer). The same text and codes as
// NewBuffer of the file's content, without a whole copy of it in memory. A file longer
// than opts.limit holds its first bytes, cut back to a whole character, and reports so.
struct LoadedBuffer {
  std::shared_ptr<Buffer> buffer;
  int64_t size = 0;  // the file's size when it was opened
  bool cut = false;  // longer than the limit
};
Result<LoadedBuffer> LoadBuffer(const std::string& path, const rope::LoadOptions& opts = {});

// A change list that turns one text into the other, by a line diff.
changeList changesBetween(const rope::Text& oldText, const rope::Text& newText);

// The public form of a change list.
std::vector<Change> publicChanges(const changeList& changes);

}  // namespace kestrava::editor
