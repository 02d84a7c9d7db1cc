#pragma once
// Rendered Markdown (CommonMark with GitHub's tables, task lists, strikethrough and
// autolinks, parsed by md4c): the text as a flat list of blocks, and the view that lays
// them out and paints them. Raw HTML is shown as its source; images show their alt text
// and nothing is ever loaded; links are coloured, never followed. UI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/syntax/tokens.h"
#include "kit/frame.h"
#include "kit/theme.h"

namespace kestrava::app {

struct Doc;

// Inline marks over a block's text, by code point.
enum mdMark : uint8_t { mdStrong = 1, mdEm = 2, mdStrike = 4, mdCode = 8, mdLink = 16 };

struct mdSpan {
  int start = 0, end = 0;  // code points [start, end) of the text
  uint8_t marks = 0;
  bool operator==(const mdSpan&) const = default;
};

// Text with its inline marks (a paragraph, a heading, a table cell).
struct mdText {
  std::string text;
  std::vector<mdSpan> spans;  // only marked runs, in order, never overlapping
  bool operator==(const mdText&) const = default;
};

enum class mdKind : uint8_t { Heading, Paragraph, Item, Rule, Table, Code, Html };

enum class mdAlign : uint8_t { Default, Left, Center, Right };

struct mdCodeLine {
  std::string text;
  std::vector<syntax::Token> toks;  // the fence language's tokens (one plain token when unknown)
  bool operator==(const mdCodeLine&) const = default;
};

struct mdBlock {
  mdKind kind = mdKind::Paragraph;
  int level = 0;   // a heading's level, 1 to 6
  int depth = 0;   // how many lists enclose it
  int quote = 0;   // how many block quotes enclose it
  bool ordered = false;  // an item of a numbered list
  int number = 0;        // a numbered item's number
  int task = -1;         // a task item: 0 open, 1 done; -1 for any other block
  mdText body;           // headings, paragraphs, items and raw HTML (its source)
  std::string lang;      // a fenced block's info word
  std::vector<mdCodeLine> code;
  std::vector<mdAlign> align;             // a table's columns
  std::vector<std::vector<mdText>> rows;  // a table's rows, the header first
  bool operator==(const mdBlock&) const = default;
};

// The blocks of a Markdown text in reading order.
std::vector<mdBlock> parseMarkdown(std::string_view text);

// The Markdown view of the document's current text, filling the remaining space; the
// blocks are parsed again only when the buffer's version changed.
void markdownView(kit::Frame& f, Doc& d, const kit::Theme& th, bool light);

}  // namespace kestrava::app
