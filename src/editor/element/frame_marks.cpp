/*
 * Measures line indents in columns and finds the active indent guide from them. lineIndent and
 * activeGuide go through indentOf, which gives a blank line an indent borrowed from its
 * neighbours; guideOf then extends the guide while the lines beside it stay indented deeper. With
 * a frameMarks the blanks read are kept in its map, so the walk along a guide does not scan a
 * line's text twice; without one each call scans afresh.
 */
#include "editor/element/frame_marks.h"

#include <algorithm>

namespace kestrava::editor {

namespace {

constexpr int blankSearch = 49;   // lines a blank line looks up and down for its indent
constexpr int guideReach = 2000;  // lines the active guide extends up and down

// The columns of a line's leading blanks, or -1 when the line holds nothing else.
int leadingBlanks(const rope::Text& t, int line, int tab) {
  int col = 0;
  bool other = false;
  t.Chunks(t.LineStart(line), t.LineEnd(line), [&](std::string_view s) {
    for (char c : s) {
      if (c == ' ') {
        ++col;
      } else if (c == '\t') {
        // A tab runs to the next multiple of tab: with tab 4, col 2 goes to 4 and col 4 to 8.
        col += tab - col % tab;
      } else {
        other = true;
        return false;
      }
    }
    return true;
  });
  return other ? col : -1;
}

int blanksOf(Editor& e, frameMarks* m, int line) {
  if (!m) return leadingBlanks(e.view.text, line, e.view.tabSize);
  auto [it, fresh] = m->blanks.try_emplace(line, 0);
  // -1 is stored too, so blank lines are not scanned again.
  if (fresh) it->second = leadingBlanks(e.view.text, line, e.view.tabSize);
  return it->second;
}

int indentOf(Editor& e, frameMarks* m, int line) {
  int own = blanksOf(e, m, line);
  if (own >= 0) return own;
  const int n = int(e.view.text.LineCount());
  int best = 0;
  for (int l = line - 1; l >= std::max(0, line - blankSearch); --l) {
    if (int b = blanksOf(e, m, l); b >= 0) {
      best = b;
      break;
    }
  }
  for (int l = line + 1; l < std::min(n, line + 1 + blankSearch); ++l) {
    if (int b = blanksOf(e, m, l); b >= 0) {
      best = std::max(best, b);
      break;
    }
  }
  return best;
}

guideSpan guideOf(Editor& e, frameMarks* m, int line) {
  const int indent = indentOf(e, m, line);
  if (indent < 1) return {};
  const int tab = e.view.tabSize;
  guideSpan g{(indent - 1) / tab, line, line};
  // Indents 5 to 8 with tab 4 give level 1 and deeper 4, so the span goes on over lines indented
  // by 5 or more.
  const int deeper = tab * g.level;
  while (g.first > 0 && line - g.first < guideReach && indentOf(e, m, g.first - 1) > deeper) --g.first;
  const int n = int(e.view.text.LineCount());
  while (g.last + 1 < n && g.last - line < guideReach && indentOf(e, m, g.last + 1) > deeper) ++g.last;
  return g;
}

}  // namespace

bool frameMarks::caretLine(int line) const {
  return std::binary_search(caretLines.begin(), caretLines.end(), line);
}

int lineIndent(Editor& e, int line) { return indentOf(e, nullptr, line); }
int lineIndent(Editor& e, frameMarks& m, int line) { return indentOf(e, &m, line); }
guideSpan activeGuide(Editor& e, frameMarks& m, int line) { return guideOf(e, &m, line); }

}  // namespace kestrava::editor
