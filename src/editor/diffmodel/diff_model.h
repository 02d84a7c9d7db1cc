#pragma once
// The diff model: the hunks between two buffers, an old and a new text, kept current while
// either changes. Small texts are diffed at once; large ones by a background job; an edit of
// the new text re-diffs only a window of lines around it and keeps every hunk outside it.
// Besides, it answers which hunk a line belongs to, turns a hunk into an edit of one side,
// counts the changed lines and caches the word highlights of each hunk.
//
// This folder sits between the document layer and the view: it needs only the buffer and
// the line diff. The model is owned and used by the UI thread alone; the one thing another
// thread touches is a diffJob, which its job fills and hands back through `done`.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diff/lines.h"
#include "diff/words.h"
#include "editor/document/buffer.h"

namespace kestrava::editor {

// A full diff running off the UI thread: the texts and versions it compares and its result.
// The job writes `hunks` and then sets `done` (release); the UI thread reads `hunks` only
// after it saw `done` set (acquire). Everything else is fixed before the job starts.
struct diffJob {
  rope::Text oldText, newText;
  int64_t oldVer = -1, newVer = -1;
  bool eol = false;
  std::vector<diff::Hunk> hunks;
  std::atomic<bool> done{false};
};

// Runs a job's work off the UI thread; by default on a new thread of its own.
using jobStarter = std::function<void(std::function<void()> work)>;
// Replaces the starter of every model (tests run jobs at once, or hold them); returns the
// previous one. UI thread only.
jobStarter setJobStarter(jobStarter s);

class diffModel {
 public:
  // A cached hunk's bounds with the inline mode its highlights were made for.
  struct wordKey {
    int64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    uint8_t mode = 0;
    auto operator<=>(const wordKey&) const = default;
  };

  // Binds the two buffers and the line-ending mode. Anything new forgets the versions (the
  // next update diffs in full) and the job; the hunks stay until then.
  void set(std::shared_ptr<Buffer> oldBuf, std::shared_ptr<Buffer> newBuf, bool eol);
  // Brings the hunks up to date with both buffers; true when they may have changed.
  bool update();
  // A complete diff of the two texts, at once or by a background job.
  void full(const rope::Text& oldText, const rope::Text& newText, int64_t oldVer, int64_t newVer);
  std::vector<diff::Hunk> compare(const rope::Text& oldText, const rope::Text& newText) const;
  // Takes hunks computed elsewhere (a patch's) as those of the two buffers' current texts;
  // no diff runs while the buffers stay unchanged.
  void assume(std::vector<diff::Hunk> hunks);

  // The model's lines of a text: with eol off every break starts a line (the empty text has
  // one); with eol on a line keeps its break, so a last line without one differs from it.
  int64_t count(const rope::Text& t) const;
  // Lines i to j - 1 as the line diff sees them.
  std::vector<std::string> lines(const rope::Text& t, int64_t i, int64_t j) const;
  bool sameLine(const rope::Text& t, int64_t i, int64_t j) const;

  // The hunk holding a line of one side, or one empty there exactly at it; text removed
  // after a side's last line belongs to that line. -1 for none.
  int hunkAt(int64_t line, bool oldSide) const;
  int hunkAtNew(int64_t line) const { return hunkAt(line, false); }
  // The last hunk when it is empty on that side past the side's last line break, else -1.
  int pastEnd(bool oldSide) const;
  // The new line of an unchanged old line; none when a hunk holds it.
  std::optional<int64_t> newLineOf(int64_t oldLine) const;
  // The hunks touching new lines first to last, inclusive, in order.
  std::vector<int> hunksTouching(int64_t first, int64_t last) const;
  // 0 unchanged, 1 added, 2 modified, 3 lines deleted there: the new line's change marker.
  int status(int64_t line) const;
  // Added and removed lines over all hunks.
  std::pair<int64_t, int64_t> stats() const;
  // The word highlights of hunk i for an inline mode, cached until the hunks change.
  const diff::hunkWords& wordsOf(int i, uint8_t mode);

  // The edit of the target text that gives its lines [b0, b1) the source's lines [a0, a1).
  Edit hunkEdit(int64_t a0, int64_t a1, int64_t b0, int64_t b1, const rope::Text& source,
                const rope::Text& target) const;
  // Give the new side of hunk i its old text (revert) or the old side its new text (accept),
  // as one undo step. Nothing happens (false) when the update before it moved the hunks, a
  // job is pending or a buffer changed since: the hunk's offsets would no longer fit.
  bool revert(int i);
  bool accept(int i);
  // The hunks describe both buffers as they are now.
  bool current() const;

  static std::vector<diff::Hunk> mergeHunks(std::vector<diff::Hunk> list);

  const std::vector<diff::Hunk>& hunks() const { return hunks_; }
  uint64_t version() const { return version_; }
  const rope::Text& oldText() const { return oldText_; }
  const rope::Text& newText() const { return newText_; }
  int64_t oldVer() const { return oldVer_; }
  int64_t newVer() const { return newVer_; }
  bool eol() const { return eol_; }
  const std::shared_ptr<Buffer>& oldBuffer() const { return old_; }
  const std::shared_ptr<Buffer>& newBuffer() const { return new_; }
  // A background job is pending: its hunks are not shown yet.
  bool comparing() const { return job_ != nullptr; }
  // The pending job waits for an older one to end before it starts.
  bool waiting() const { return job_ && job_ != running_; }
  // Full diffs made so far (tests check that typing in the new side makes none).
  int64_t fullDiffs() const { return fulls_; }

 private:
  // The hunks may have changed: layouts rebuild, cached highlights go.
  void bump();
  // Starts the pending job when none of this model's jobs is still running.
  void startPending();
  // Takes a finished job's result; true when it did.
  bool takeJob();
  // Re-diffs the new lines lo..hi (and the touched hunks) and keeps every other hunk.
  void redo(int64_t lo, int64_t hi, const std::vector<bool>& touched);

  std::shared_ptr<Buffer> old_, new_;
  rope::Text oldText_, newText_;
  int64_t oldVer_ = -1, newVer_ = -1;
  std::vector<diff::Hunk> hunks_;
  uint64_t version_ = 0;
  std::map<wordKey, diff::hunkWords> words_;
  bool eol_ = false;
  std::shared_ptr<diffJob> job_;      // the result wanted, started or waiting
  std::shared_ptr<diffJob> running_;  // the last one started, perhaps stale
  int64_t fulls_ = 0;
};

}  // namespace kestrava::editor
