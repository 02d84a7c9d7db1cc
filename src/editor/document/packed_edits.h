#pragma once
// An undo step's group of inverse edits with their line-end codes, packed. Typing at
// 10,000 carets records 10,000 edits a keystroke and a step keeps every group that does not
// fold into the one before (step_groups.h), so each edit takes a few bytes (its distance
// from the one before and its lengths) and the texts and codes share one string each. A
// group is unpacked when it is replayed or moved, or read in place through its heads. A
// group of one edit may hold its text as a rope instead, shared with the version it was
// cut from: an undo step of a whole-document rewrite then copies nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document/snapshot.h"

namespace kestrava::editor {

// One packed edit read in place: its range, and where its text lies in texts() and its
// code string in codeBytes().
struct packedHead {
  int64_t start = 0;
  int64_t end = 0;
  size_t text = 0;
  size_t textSize = 0;
  size_t code = 0;
  size_t codeSize = 0;
};

class packedEdits {
 public:
  packedEdits() = default;
  // codes holds one code string per edit; a list of another length is not kept. A held
  // text is the text of the only edit, whose Text is then empty.
  packedEdits(const std::vector<Edit>& edits, const std::vector<std::string>& codes, rope::Text held = {});
  // An empty group that add() fills, with or without codes.
  explicit packedEdits(bool withCodes) : hasCodes_(withCodes) {}

  // Appends an edit after the ones added so far; its code is dropped without codes.
  void add(int64_t start, int64_t end, std::string_view text, std::string_view code);
  // Gives back the room reserved while adding.
  void shrink();

  // With copyHeld, a held text is copied into its edit; without, that Text stays empty.
  std::vector<Edit> edits(bool copyHeld = true) const;
  // The held text, or null.
  const rope::Text* held() const { return held_.Root() ? &held_ : nullptr; }
  // The code strings, one per edit; none when the group has none.
  std::optional<std::vector<std::string>> codes() const;
  // Every code of every string becomes `code`.
  void fillCodes(char code);

  size_t size() const { return count_; }
  bool hasCodes() const { return hasCodes_; }
  std::vector<packedHead> heads() const;
  const std::string& texts() const { return texts_; }
  const std::string& codeBytes() const { return codes_; }

 private:
  // Per edit, varints: its start less the end before it, and its length times two plus
  // one when the text or codes sizes follow (signed values zigzagged).
  std::string heads_;
  std::string texts_;
  std::string codes_;
  rope::Text held_;
  size_t count_ = 0;
  int64_t lastEnd_ = 0;
  bool hasCodes_ = false;
};

}  // namespace kestrava::editor
