#pragma once
// The wrapped-row count of every line under soft wrap, with a Fenwick tree for prefix sums.
// Two bytes per line; a prefix query or a count update is O(log n), and a bulk change (a
// reset, or a splice that changes the line count) costs one linear rebuild at the next
// query. UI thread only.
#include <cstdint>
#include <span>
#include <vector>

namespace kestrava::editor {

// One recorded count change: the line and the change of its extra rows.
struct rowChange {
  int line = 0;
  int delta = 0;
};

struct wrapRows {
  static constexpr uint16_t unmeasured = 0xFFFF;  // counts as one row everywhere
  static constexpr int maxExtra = 0xFFFE;         // so no line claims more than 65535 rows

  bool on = false;              // when off every line has one row
  uint64_t version = 0;         // grows on every count change, reset and splice
  std::vector<uint16_t> extra;  // per line: rows − 1, or `unmeasured`
  std::vector<int32_t> tree;    // Fenwick tree over `extra` (unmeasured as 0); element 0 unused
  bool stale = false;           // `tree` is rebuilt before the next prefix query
  int known = 0;                // lines holding a measured count

  // Every line unmeasured (when on), or no counts at all (when off).
  void reset(int count, bool wrapOn);
  // Records a measured row count; ignored when off or out of range.
  void set(int line, int rows);
  // The extra rows of the measured lines in [0, line); 0 when off.
  int before(int line);
  void build();
  // Follows an edit: the removed lines' counts go, `inserted` unmeasured ones come in at `at`.
  void splice(int at, int removed, int inserted);
  // The line's row count; 1 when off, out of range or unmeasured.
  int rows(int line) const;
  int count() const { return int(extra.size()); }

  // The count changes made after version `since`, in order, for a dependant that follows
  // them one by one. False when they are not all kept (a reset or splice came between, or
  // too many changes were made since).
  bool changesSince(uint64_t since, std::span<const rowChange>& out) const;

 private:
  void record(int line, int delta);
  void forgetChanges();

  std::vector<rowChange> recent_;  // the changes of versions recentFrom_ + 1 .. version
  uint64_t recentFrom_ = 0;
};

}  // namespace kestrava::editor
