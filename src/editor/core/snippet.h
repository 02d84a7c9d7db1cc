#pragma once
// Snippets: texts with numbered tab stops, as language servers send them with completion
// items ("Printf(${1:format string}, ${2:a ...any})"). ParseSnippet turns one into the
// text to insert and its fields; it is pure and safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "editor/document/change.h"
#include "editor/document/selection.h"
#include "editor/document/snapshot.h"

namespace kestrava::editor {

// One occurrence of a tab stop. Offsets are relative to the snippet text inside a Snippet
// and absolute document offsets inside a session; site is the insertion site (0 in a Snippet).
struct snippetField {
  int id = 0;
  int64_t start = 0, end = 0;
  int site = 0;
  friend bool operator==(const snippetField&, const snippetField&) = default;
};

class Snippet {
 public:
  // The text to insert, placeholders filled in, line breaks as "\n".
  const std::string& Text() const { return text; }

  std::string text;
  std::vector<snippetField> fields;
  std::vector<int> stops;  // the order Tab visits them: non-zero numbers ascending, then 0
};

// The tab-stop run after a snippet was inserted: the occurrences of the current stop are
// selected, one selection each, so typing fills them all at once.
struct snippetSession {
  std::vector<snippetField> fields;  // in document order, site by site
  std::vector<int> stops;
  size_t at = 0;        // index into stops of the current stop
  int primarySite = 0;  // the site of the primary selection
  bool local = false;   // the last edit was accepted here and is not followed yet

  // The fields of the current stop, in list order.
  std::vector<snippetField> current() const;
  // Whether the selections lie one in each current field, all alike relative to their field.
  bool contains(const std::vector<sel>& sels) const;
  // Whether the edits are one per current field, inside it, all alike relative to their field.
  bool accepts(const std::vector<Edit>& edits) const;
  // Follows one buffer step; false when it was not this session's own edit or left the fields.
  bool moved(const changeList& changes);
};

// Parses a snippet. Fails with "editor: snippet is not UTF-8", or with "editor: unsupported
// or invalid snippet at byte N" at the "$" of a field it cannot take (variables, choices,
// transformations, nested fields, two different texts for one stop, a mirror that would make
// the text more than 16 MiB longer than the snippet).
Result<Snippet> ParseSnippet(std::string_view s);

}  // namespace kestrava::editor
