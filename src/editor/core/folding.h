#pragma once
// Folding: which lines start a fold and where it ends (a bracket block, an indented block or
// a run of imports), and the operations on the editor's fold list. A fold keeps its first
// line visible; carets that a new fold would hide move to the end of that line.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrava::syntax {
struct Language;
}

namespace kestrava::editor {

class Editor;

// A block that can fold, with its nesting depth (1 outermost).
struct foldRange {
  int start = 0, end = 0, depth = 0;
  friend bool operator==(const foldRange&, const foldRange&) = default;
};

// The last line of the fold that starts at a line.
std::optional<int> foldEnd(Editor& e, int line);
// Whether a line shows a fold chevron: a cheaper test than foldEnd.
bool foldable(Editor& e, int line);
// The last line of a run of imports that starts at the line.
std::optional<int> importsEnd(Editor& e, int line);
bool isImport(Editor& e, const syntax::Language& lang, int line);
// The last line of the import statement that starts at the line.
int importEnd(Editor& e, int line);
// The byte index of the opening bracket that ends the line (a line comment after it aside).
std::optional<int> trailingOpener(Editor& e, int line, std::string_view text);
// Whether a fold starts at the line.
bool isFolded(const Editor& e, int line);

// Folds the innermost block around the offset that is not folded yet.
bool foldAt(Editor& e, int64_t offset);
// Moves the carets that the new fold starting at `line` hides to the end of that line.
void afterFold(Editor& e, int line);
// Removes the folds that hold the offset's line; recursive: also those inside the largest.
bool unfoldAt(Editor& e, int64_t offset, bool recursive);
// Every block of the text that can fold, top to bottom.
std::vector<foldRange> foldRanges(Editor& e);
// Folds exactly the blocks of a nesting depth (0: all of them).
bool foldLevel(Editor& e, int level);
// foldAt, and every block inside the new fold as well.
bool foldRecursive(Editor& e, int64_t offset);
// Moves every caret on a hidden line to the end of the nearest visible line above.
void moveOutOfFolds(Editor& e);
// The gutter's toggle: unfolds a folded line, else folds its block.
void toggleFoldLine(Editor& e, int line);

// At the primary caret: unfold, or fold when nothing was folded there.
bool toggleFold(Editor& e);
bool foldAll(Editor& e);
bool unfoldAll(Editor& e);

}  // namespace kestrava::editor
