#pragma once
// The undo history of a buffer: its undo and redo steps, the merge window that joins
// typing into one step, the open transaction, and the rebase that moves the steps over
// edits made by others. The buffer owns one and calls it under its own lock; the
// history itself has no lock and never touches the text.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/fn_ref.h"
#include "editor/document/change.h"
#include "editor/document/line_endings.h"
#include "editor/document/selection.h"
#include "editor/document/snapshot.h"
#include "editor/document/step_groups.h"

namespace kestrava::editor {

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
  stepGroups groups;  // inverse edit lists with their code strings
  ownerID owner = 0;
  savedSels selBefore;
  savedSels selAfter;
  editKind kind = editKind::editOther;
};

// Undo or redo steps, newest last; the oldest are dropped from the front.
using history = std::deque<transaction>;

// Undo steps of one kind and owner merge when less than this passes between edits.
inline constexpr Duration mergeWindow = std::chrono::milliseconds(300);
// The most steps the undo history keeps.
inline constexpr size_t maxUndo = 10000;

// One replacement: [start, end) of a text is replaced by n bytes. A span list
// is sorted, does not overlap, and is in the coordinates of the text before it.
struct span {
  int64_t start = 0;
  int64_t end = 0;
  int64_t n = 0;

  bool operator==(const span&) const = default;
};

using spanList = std::vector<span>;

// The spans of an applied change list.
spanList spansOf(const changeList& changes);

// The inverse edit list of changes made to oldText, and for each edit the
// code string that restores the removed breaks (with the restore code, if any).
// A single change that removed at least heldFrom bytes gives its old text back as a
// rope shared with oldText (held), and its edit's Text stays empty.
struct inverted {
  std::vector<Edit> edits;
  std::vector<std::string> codes;
  rope::Text held;
};
inline constexpr int64_t heldFrom = int64_t(1) << 16;
inverted inverse(const changeList& changes, const rope::Text& oldText, const lineEnds& oldEnds,
                 const std::string& restore);

// An edit list moved over spans, and the spans moved over the edits; none
// when an edit overlaps a span.
struct rebased {
  std::vector<Edit> edits;
  spanList spans;
};
std::optional<rebased> rebaseEdits(const std::vector<Edit>& edits, const spanList& spans);

// The forward spans of a group of inverse edits: they take the text after
// the group back to the text before it.
spanList madeSpans(const std::vector<Edit>& edits);

// Spans taking X to Z from spans taking X to Y (first) and Y to Z (second).
spanList composeSpans(const spanList& first, const spanList& second);

// Saved selections moved over spans.
savedSels moveSaved(const savedSels& saved, const spanList& spans);

// Which stack a history step lives on.
enum class Direction : bool { Undo, Redo };

// Moves a history over spans applied to the text its newest step applies to;
// steps that conflict are dropped. True when the newest step survived.
bool rebase(history& steps, const spanList& spans, Direction d);

class UndoHistory {
 public:
  // Applies one group of inverse edits with their line-end codes to the text and
  // returns that group's own inverse; none when the group changed nothing.
  // A group whose edit's text is held as a rope (see inverted) comes with it.
  using applyFn = FnRef<std::optional<inverted>(const std::vector<Edit>&, const std::vector<std::string>*,
                                                const rope::Text* held)>;

  explicit UndoHistory(const Clock* clock) : clock_(clock) {}

  // Records the inverse of an edit just applied: it joins the open transaction's
  // step, merges into the newest step of the same kind and owner within the merge
  // window, or starts a step of its own. Any redo steps are dropped.
  void recordEdit(inverted inv, editKind kind, ownerID owner, savedSels selBefore);

  // Replays the newest step of one stack through `apply` and pushes the step that
  // reverses it onto the other; returns the replayed step.
  std::optional<transaction> step(Direction d, applyFn apply);

  // Moves both stacks over spans that someone else applied to the text.
  void rebaseOver(const spanList& spans);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void clear();
  // The next edit starts a step of its own.
  void endGroup() { lastEdit_ = TimePoint{}; }
  // Stores the selections after the newest step, when `owner` made it.
  void setSelectionsAfter(ownerID owner, std::vector<sel> sels);
  // Re-creates every break of every step in the form of `code`.
  void convertEnds(char code);

  // Transactions nest; while one is open, every edit joins one step.
  void openTransaction() { ++open_; }
  void closeTransaction();

  void setClock(const Clock* c) { clock_ = c ? c : &SystemClock(); }

 private:
  void pushUndo(transaction t);

  history undo_;
  history redo_;
  int open_ = 0;
  bool openTx_ = false;  // the newest undo step collects the open transaction's edits
  TimePoint lastEdit_{};
  const Clock* clock_;
};

}  // namespace kestrava::editor
