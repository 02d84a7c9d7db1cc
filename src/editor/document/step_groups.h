#pragma once
// The groups of inverse edits of one undo step. Typing at 10,000 carets records a group of
// 10,000 edits a keystroke, and a typing step that went on for a while would keep thousands
// of them. A group whose every edit continues the matching edit of the groups before it (a
// letter typed right after the earlier ones, a backspace right before them) is folded into
// them, so that such a run keeps one group with longer edits, and for each keystroke only
// its shape, which is the same at every caret. The groups come back from the fold exactly
// as they were recorded, so replaying them gives the versions and changes it always gave.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/fn_ref.h"
#include "editor/document/packed_edits.h"
#include "editor/document/snapshot.h"

namespace kestrava::editor {

class stepGroups {
 public:
  // One group as it was recorded; codes is null when it has none, and held the text of its
  // only edit when it holds one (packed_edits.h). False stops the walk.
  using groupFn = FnRef<bool(const std::vector<Edit>& edits, const std::vector<std::string>* codes,
                             const rope::Text* held)>;

  // Adds the group recorded last, which replays before all the others. codes holds one
  // code string per edit; a list of another length is not kept. A group with a held text
  // folds with no other.
  void push(const std::vector<Edit>& edits, const std::vector<std::string>& codes, rope::Text held = {});
  // Calls fn with each group, the last recorded first.
  void eachNewest(groupFn fn) const;
  size_t size() const;
  bool empty() const { return runs_.empty(); }
  void clear() { runs_.clear(); }
  // Every code of every group becomes `code`.
  void fillCodes(char code);

 private:
  // How a group continues the fold before it, alike at every edit. Either the edit is a
  // deletion of `range` bytes that lies inside the folded edit's range, `off` bytes from its
  // start or end; or the folded edit is an insertion that lies inside this edit's text of
  // `text` bytes (replacing `range` bytes), `off` bytes from the text's start or end.
  struct shape {
    bool inserted = false;  // the second form
    bool fromEnd = false;
    int64_t range = 0;
    int64_t text = 0;
    int64_t off = 0;

    bool operator==(const shape&) const = default;
  };
  struct run {
    packedEdits folded;                              // the first group with the later ones folded in
    std::vector<std::pair<shape, uint32_t>> shapes;  // the later groups' shapes, equal neighbours counted
  };

  static bool extend(run& r, const std::vector<Edit>& edits, const std::vector<std::string>& codes);
  static bool unfold(const run& r, groupFn fn);

  std::vector<run> runs_;
};

}  // namespace kestrava::editor
