#pragma once
// Completions: the records exchanged with the host and the editor's completion list state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/document/change.h"

namespace kestrava::editor {

class Snippet;

// What a completion item is; values from 10 on show as "other".
enum CompletionKind : uint8_t {
  CompletionOther = 0,
  CompletionKeyword = 1,
  CompletionFunction = 2,
  CompletionMethod = 3,
  CompletionVariable = 4,
  CompletionField = 5,
  CompletionType = 6,
  CompletionModule = 7,
  CompletionConstant = 8,
  CompletionSnippet = 9,
};

struct Completion {
  std::string Label;
  std::string Detail;
  CompletionKind Kind = CompletionOther;
  std::string Insert;
  std::shared_ptr<const editor::Snippet> Snippet;  // a parsed snippet, or none
  std::string Documentation;
  std::string FilterText;
};

// Handed to the host's completion callback.
struct CompletionRequest {
  int64_t Offset = 0;  // the primary caret
  std::string Prefix;  // the word typed before the caret
  uint64_t Version = 0;
  bool Explicit = false;  // asked by command rather than by typing
};

// The completion list of one editor.
struct completions {
  bool shown = false;
  int64_t at = 0;     // where the word being completed starts
  int64_t caret = 0;  // the primary caret when the list was last requested or filtered
  std::vector<Completion> items;
  std::vector<int> filtered;  // indices into items, in display order
  std::vector<int> scores;    // parallel to filtered
  int selected = 0;           // index into filtered
  std::string prefix;
  bool scrollTo = false;
  bool request = false;  // a request is pending

  // Hides the list and forgets its items, filter result and pending request.
  void close();
  // Follows an edit: the word start and the caret are mapped through it.
  void moved(const changeList& changes);
};

}  // namespace kestrava::editor
