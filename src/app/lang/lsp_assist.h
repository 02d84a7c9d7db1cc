#pragma once
// What the language-server requests of the editor share beyond App's operations.
// Thread contract: pure functions, any thread.
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::app {

// A hover's Markdown as plain text: the Go code-fence markers go, and outside the fences a
// backslash that escapes an ASCII punctuation character goes too; nothing else changes.
std::string markdownToText(std::string_view text);
// Per line of the hover text made from a hover's Markdown (markdownToText, trimmed), whether
// the line shows code from a code block: a declaration's code is never documentation prose.
std::vector<bool> hoverCodeLines(std::string_view markdown);

}  // namespace kestrava::app
