#pragma once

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
#include "editor/change.h"
#include "editor/line_endings.h"
#include "editor/selection.h"
#include "rope/rope.h"

namespace kestrava::syntax {
struct Language;
class Highlighter;
}  // namespace kestrava::syntax

namespace kestrava::editor {

// One requested replacement in byte offsets of the current text. Text may
// hold any mix of "\r\n", "\r" and "\n".
struct Edit {
  int64_t Start = 0;
  int64_t End = 0;
  std::string Text;

  bool operator==(const Edit&) const = default;
};

// One applied replacement, the form handed to highlighters.
struct Change {
  int64_t OldStart = 0;
  int64_t OldEnd = 0;
  int64_t NewStart = 0;
  int64_t NewEnd = 0;

  bool operator==(const Change&) const = default;
};

// A text position; Col is in bytes from the line start.
struct Pos {
  int64_t Line = 0;
  int64_t Col = 0;

  bool Less(const Pos& o) const { return Line != o.Line ? Line < o.Line : Col < o.Col; }
  bool operator==(const Pos&) const = default;
};

using restartList = std::shared_ptr<const std::vector<int64_t>>;

// An immutable view of a buffer at one version; any thread may read it.
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(rope::Text t, uint64_t version, lineEnds ends, restartList restarts)
      : t_(std::move(t)), version_(version), ends_(std::move(ends)), restarts_(std::move(restarts)) {}

  uint64_t Version() const { return version_; }
  int64_t Len() const { return t_.Len(); }
  int64_t LineCount() const { return t_.LineCount(); }
  std::string String() const { return t_.String(); }
  std::string Line(int64_t n) const { return t_.Line(n); }
  int64_t LineStart(int64_t n) const { return t_.LineStart(n); }
  int64_t LineEnd(int64_t n) const { return t_.LineEnd(n); }
  int64_t LineOf(int64_t offset) const { return t_.LineOf(offset); }
  std::string Slice(int64_t from, int64_t to) const { return t_.Slice(from, to); }
  void Chunks(int64_t from, int64_t to, FnRef<bool(std::string_view)> fn) const { t_.Chunks(from, to, fn); }
  editor::Pos Pos(int64_t offset) const;
  int64_t Offset(editor::Pos p) const;
  // A copy of the restart lines; empty when there are none.
  std::vector<int64_t> Restarts() const;
  // The text with every line's own ending restored.
  rope::WriteResult WriteTo(rope::Writer w) const;

  const rope::Text& Text() const { return t_; }
  const lineEnds& Ends() const { return ends_; }
  // The restart lines without a copy; null when there are none.
  const restartList& restartLines() const { return restarts_; }

 private:
  rope::Text t_;
  uint64_t version_ = 0;
  lineEnds ends_;
  restartList restarts_;
};

// One recorded change: the complete state after it.
struct logEntry {
  uint64_t version = 0;
  rope::Text text;
  lineEnds ends;
  changeList changes;
  restartList restarts;

  editor::Snapshot snapshot() const { return {text, version, ends, restarts}; }
};

// The kind of an undo step; kinds 1 to 3 merge with a previous step of the
// same kind and owner.
enum class editKind : uint8_t { editOther = 0, editTyping = 1, editDeleting = 2, editComposing = 3 };

// Who made an undo step: 0 is nobody (Edit, Set and Transact callers); an
// editor takes a process-unique id from newOwnerID.
using ownerID = uint64_t;
ownerID newOwnerID();

using savedSels = std::optional<std::vector<sel>>;

// One undo or redo step.
struct transaction {
  std::vector<std::vector<editor::Edit>> edits;  // inverse edit lists, one per group
  std::vector<std::vector<std::string>> ends;    // one code string per inverse edit
  ownerID owner = 0;
  savedSels selBefore;
  savedSels selAfter;
  editKind kind = editKind::editOther;
};

// Undo or redo steps, newest last; the oldest are dropped from the front.
using history = std::deque<transaction>;

// The result of replace: new text and codes, the change list, and one
// restore code per change (0 for none; empty when no change has one).
struct replaced {
  rope::Text text;
  lineEnds ends;
  changeList changes;
  std::string restore;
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

// A window's redraw request, callable from any thread; compared by identity.
using redrawHandle = std::shared_ptr<const std::function<void()>>;

// The shared, locked model of one open document. Every operation takes the
// lock itself, except the "locked steps", which expect the caller to hold it.
class Buffer : public std::enable_shared_from_this<Buffer> {
 public:
  explicit Buffer(std::string_view text);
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
  std::string LineEnding() const;
  void SetLineEnding(std::string_view ending);
  const syntax::Language* Language() const;
  void SetLanguage(const syntax::Language* lang);
  bool Modified() const;
  void MarkSaved();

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

  // The lock, for the editor core's locked sequences.
  std::mutex& mu() const { return mu_; }

  // Locked steps.
  editor::Snapshot snapshotLocked() const;
  replaced replace(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes) const;
  void record(const changeList& changes);
  entries entriesSinceLocked(uint64_t v) const;
  changeList editEnds(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes,
                      editKind kind, ownerID owner, savedSels selBefore);
  std::optional<transaction> undoStep();
  std::optional<transaction> redoStep();

  // Tests replace the clock of the merge window.
  void setClock(const Clock* c);

 private:
  void install(const replaced& r);
  void pushUndo(transaction t);
  // Applies the newest step of from and pushes its inverse onto to.
  std::optional<transaction> applyHistory(history& from, history& to);

  mutable std::mutex mu_;
  rope::Text text_;
  uint64_t version_ = 0;
  std::deque<logEntry> log_;
  std::deque<logEntry> retired_;  // trimmed from log_, not yet freed
  const syntax::Language* language_ = nullptr;
  rope::Text saved_;
  history undo_;
  history redo_;
  int open_ = 0;
  bool openTx_ = false;  // the newest undo step collects the open Transact's edits
  TimePoint lastEdit_{};
  lineEnds ends_;
  lineEnds savedEnds_;
  std::shared_ptr<syntaxState> syntax_;
  restartList restarts_;
  rope::Text restartsText_;
  std::vector<redrawHandle> wake_;
  const Clock* clock_;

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

// Positions on plain texts.
Pos posOf(const rope::Text& t, int64_t offset);
int64_t offsetOf(const rope::Text& t, Pos p);

// A change list that turns one text into the other, by a line diff.
changeList changesBetween(const rope::Text& oldText, const rope::Text& newText);

// The public form of a change list.
std::vector<Change> publicChanges(const changeList& changes);

}  // namespace kestrava::editor
