#pragma once
// The language record and the built-in table of 37 languages with its lookups.
// The table is built once, on the first lookup from any thread, and is read without
// locks afterwards; its records are never changed or freed while the process runs.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "editor/syntax/tokens.h"

namespace kestrava::editor {
class Snapshot;
}

namespace kestrava::syntax {

class Highlighter;

// An opening and a closing text, and the token kinds inside which the pair is ignored.
struct BracketPair {
  std::string Open;
  std::string Close;
  std::vector<TokenKind> NotIn;
};

using BracketList = std::vector<BracketPair>;

// Makes a language's own highlighter over the buffer's snapshot. `wake` asks every window
// that shows the buffer for a repaint and may be called from any thread.
using HighlighterFactory =
    std::function<std::shared_ptr<Highlighter>(const editor::Snapshot& snapshot, std::function<void()> wake)>;

struct Language {
  std::string Name;                                  // display name; LanguageNamed ignores its case
  std::vector<std::string> Extensions;               // with the leading dot, lower case
  std::vector<std::string> Filenames;                // whole base names, compared exactly
  std::vector<std::string> Interpreters;             // carried only; the lookups do not read it
  std::string LineComment;                           // empty when none
  std::pair<std::string, std::string> BlockComment;  // both empty when none
  // Never null (possibly empty). Rows share these lists; compare by pointer for identity.
  std::shared_ptr<const BracketList> Brackets;
  std::shared_ptr<const BracketList> AutoClose;
  // Null when the row has no such pattern.
  std::shared_ptr<const Regex> IncreaseIndent;
  std::shared_ptr<const Regex> DecreaseIndent;
  std::shared_ptr<const Regex> Imports;
  std::string WordChars;  // word characters besides letters, digits and "_"
  int TabSize = 4;
  bool HardTabs = false;
  // Shared between rows and buffers; holds configuration only.
  std::shared_ptr<const ::kestrava::syntax::Tokenizer> Tokenizer;
  // Replaces the default highlighter when set; empty in every built-in row.
  HighlighterFactory Highlighter;
};

// The table in its fixed order: 1 Go, 2 JavaScript ... 37 HCL.
const std::vector<const Language*>& Languages();

// The 1-based position of a table row, or 0 for anything else (a composed template language).
int LanguagePosition(const Language* lang);

// The language of a file path (any separators, any letter case); template files (".erb",
// ".j2") get their template language composed over the host named by the rest of the name.
// Null when no row matches.
const Language* LanguageFor(std::string_view path);

// A table row from a free-form name such as a fenced code block's info string: the name,
// an alias or an extension without its dot, in any letter case. Null when none matches.
const Language* LanguageNamed(std::string_view name);

// A table row from a base name: file names first, then the lower-cased extension.
const Language* languageForBase(std::string_view base);

// The canonical name of an alias (the argument already trimmed and lower-cased), or the
// argument itself.
std::string_view languageAlias(std::string_view name);

}  // namespace kestrava::syntax
