#pragma once
// The outline page's records and its pure steps: a document's symbols flattened into rows,
// the row that holds the caret, and a row's dot colour. Pure functions, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/color.h"
#include "kit/theme.h"
#include "lsp/protocol.h"

namespace kestrava::app {

// One symbol of the outline, in the server's order.
struct outlineItem {
  std::string Name;
  int64_t Kind = 0;   // the protocol's symbol kind, 1 File to 26 TypeParameter
  int64_t Line = 0;   // the selection range's start: line from 0
  int64_t Col = 0;    // and character in UTF-16 units
  int64_t Depth = 0;  // 0 for top-level symbols
  bool operator==(const outlineItem&) const = default;
};

// Appends the symbols depth first: each one at depth, then its children at depth + 1.
void flattenSymbols(const std::vector<lsp::DocumentSymbol>& symbols, int64_t depth, std::vector<outlineItem>& items);

// The row of the last item starting on the greatest line not after caretLine; -1 when
// caretLine is negative (no document), there are no items, or all start below it.
int64_t outlineRowIndex(const std::vector<outlineItem>& items, int64_t caretLine);

// The dot colour of a symbol kind: types warning, functions accent, values success, the
// rest muted text.
kit::Color symbolColor(const kit::Theme& th, int64_t kind);

}  // namespace kestrava::app
