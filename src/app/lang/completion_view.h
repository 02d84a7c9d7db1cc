#pragma once
// The workbench's half of completion and hover: language-server completion items as the
// editor's completions, and the content of the completion list and the hover card.
// Thread contract: the conversions (completionKind to plainSnippetText) are pure apart from
// the process-wide snippet cache, which is locked, and run on any thread; the builders and
// the hover text helpers run on the UI thread inside the view pass.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fn_ref.h"
#include "editor/core/snippet.h"
#include "editor/element/popups.h"
#include "editor/view/completion.h"
#include "kit/frame.h"
#include "lsp/protocol.h"

namespace kestrava::app {

// The editor's kind of a server's completion item kind; unknown kinds are "other".
editor::CompletionKind completionKind(int64_t serverKind);
// One server item as the editor's completion, the server's order being kept by the caller.
editor::Completion toEditorCompletion(const lsp::CompletionItem& item);
// For a snippet item (format 2): the parsed snippet, or the plain text when the editor
// cannot take it. Other formats leave c as it is.
void applyCompletionSnippet(editor::Completion& c, const std::string& text, int64_t format);
// The editor's parse of a snippet text, asked once per text and process; null when refused.
std::shared_ptr<const editor::Snippet> parseCompletionSnippet(const std::string& text);
// A snippet text as the plain text it stands for: placeholders' defaults, first choices.
std::string plainSnippetText(std::string_view s);
// How often the snippet parser has run in this process (tests count the cache's misses).
int64_t snippetParses();

// A hover or documentation text cut into lines, with its prose (the lines that are neither
// blank, nor a "func " signature, nor a link, nor marked as code) picked out.
struct hoverDoc {
  std::string prose;  // the trimmed prose lines joined with "\n"
  int first = -1;     // index of the first prose line, -1 when none
  std::vector<std::string> lines;
  std::vector<bool> isProse;  // per line
};
hoverDoc splitHoverDoc(std::string_view text, const std::vector<bool>& code = {});

// A text to the text to show in the reader's language (the text itself when none).
using translateFn = FnRef<std::string(const std::string&)>;
// The hover text with its prose translated in place: the translation stands at the first
// prose line, the other prose lines go, code, signatures, links and blank lines stay. code
// marks the lines of a declaration's code (hoverCodeLines); the same rule serves a
// completion's documentation, so that both look up the same text.
std::string translateHover(std::string_view text, translateFn translate, const std::vector<bool>& code = {});

// A completion's documentation as the list shows it: its prose translated by the hover's
// rule (translateHover), so that the hover and the list of one declaration look up one text.
std::string completionDocText(const std::string& doc, translateFn translate);

// The list's content: rows for the first rows of the filtered items, then the selected
// item's documentation.
void completionList(kit::Frame& f, kit::Element& box, editor::CompletionMenu& m, translateFn translate);
// The card's content: the diagnostics, the hover text (code marks its code lines), the
// host's content.
void hoverCard(kit::Frame& f, kit::Element& box, editor::HoverCard& h, translateFn translate,
               const std::vector<bool>& code = {});

}  // namespace kestrava::app
