#pragma once
// The code-action query of the active document: the two requests built from the caret or
// selection and the whole file, their answers merged, filtered and ranked, and the palette
// rows made from them. Thread contract: the functions on a Doc run on the UI thread; the
// others are pure, except queryCodeActions, which blocks (workers only).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/doc.h"
#include "app/palette/palette_state.h"
#include "base/error.h"
#include "lsp/protocol.h"
#include "lsp/rpc.h"

namespace kestrava::lsp {
class Client;
}

namespace kestrava::app {

// One textDocument/codeAction query.
struct actionRequest {
  lsp::Range rng;
  std::vector<lsp::Diagnostic> diags;  // sent as context
  std::vector<std::string> only;       // action kinds; empty for any
};

// The caret's whole line, or the selection from its lower to its upper end.
lsp::Range cursorOrSelectionRange(Doc& d);
// From the start to the end of the last line (all zero for an empty buffer).
lsp::Range wholeFileRange(Doc& d);
// The diagnostics whose lines overlap the range's lines, in their order.
std::vector<lsp::Diagnostic> diagsIn(const std::vector<lsp::Diagnostic>& diags, const lsp::Range& r);
// At the caret or selection with its diagnostics, then the whole file's rewrites.
std::vector<actionRequest> codeActionRequests(Doc& d);

// What a query brought back: the ranked actions, how many the server sent before the
// filter, and the first request's error (a failed request does not hide the others).
struct actionAnswer {
  std::vector<lsp::CodeAction> actions;
  int64_t total = 0;
  std::optional<Error> err;
};
actionAnswer queryCodeActions(const lsp::Context& ctx, lsp::Client& c, std::string_view uri,
                              const std::vector<actionRequest>& requests);
// The answers in order, without hidden commands and without a title seen before.
std::vector<lsp::CodeAction> mergeActions(const std::vector<std::vector<lsp::CodeAction>>& answers);
// Stable, by actionRank.
void rankActions(std::vector<lsp::CodeAction>& actions);
// 0 preferred, 1 quick fix, 2 refactoring, 3 source action, 4 anything else.
int actionRank(const lsp::CodeAction& a);
// The kind's label by its prefix; "" for a kind without one.
std::string_view actionKindLabel(std::string_view kind);
// One palette row per action, in order, pointing at it by index.
std::vector<paletteItem> actionRows(const std::vector<lsp::CodeAction>& actions);

}  // namespace kestrava::app
