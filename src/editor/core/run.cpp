/*
 * Executes one command by passing its number down a chain: the switch in run, a range check for
 * folding, motionCommand, and last editCommand, whose answer is final. Motions are closures made
 * by one struct and given to move or deleteMove, so the same target serves moving, extending and
 * deleting. Functions that change selections work on a copy and hand it to setSels, except the
 * history step, which assigns the list itself. Edits are gathered as ranges over the unchanged
 * text and applied together. The boolean travels back unchanged to tell the caller whether the
 * command was handled.
 */
#include "editor/core/run.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/core/assist.h"
#include "editor/core/assist_insert.h"
#include "editor/core/brackets.h"
#include "editor/core/cursors.h"
#include "editor/core/find.h"
#include "editor/core/folding.h"
#include "editor/core/hunks.h"
#include "editor/core/indent.h"
#include "editor/core/line_ops.h"
#include "editor/core/snippet_session.h"
#include "editor/core/typing.h"
#include "editor/core/vertical_move.h"
#include "editor/document/graphemes.h"
#include "editor/document/words.h"

namespace kestrava::editor {

namespace {

// More selections than this would freeze the editor; the primary counts.
constexpr size_t maxSels = 100000;

// Decodes whole runes, so a multi-byte space is judged as one character. An empty string has no
// rune to fail on and counts as blank, which paragraph relies on for empty lines.
bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    if (!unicode::IsSpace(d.rune)) return false;
    i += size_t(d.size);
  }
  return true;
}

// The page size in rows: a viewport of less than three lines, or no line height, pages by 1.
int pageRows(const Editor& e) {
  const float lh = e.view.lineHeight;
  const float rows = float(e.viewH) / lh;
  // Written as a negated comparison so that a NaN height is caught too, since every comparison
  // with NaN is false. The finite check must come before the cast below, because converting an
  // infinite float to int is undefined.
  if (!(lh > 0) || !std::isfinite(rows)) return 1;
  // Partial rows are dropped and two rows of context stay: 218 / 20 is 10.9, cut to 10, giving a
  // page of 8.
  return std::max(int(std::trunc(rows)) - 2, 1);
}

// Moves every head by n rows, negative for up. Each selection carries its goal column from one
// vertical step to the next, so passing a short line does not lose it; move resets that goal to
// -1.
bool vertical(Editor& e, int n, bool extend) {
  std::vector<sel> list = e.sels;
  verticalMotion motion(e);
  for (sel& s : list) {
    int64_t from = s.head;
    // A plain motion leaves a selection from the edge that lies in its direction: up from the
    // start, down from the end. When extending, the head itself moves and the anchor stays.
    if (!extend && !s.empty()) from = n < 0 ? s.start() : s.end();
    auto [off, goal] = motion.move(from, n, s.goal);
    s.head = off;
    s.goal = float(goal);
    if (!extend) s.anchor = off;
  }
  // Paging scrolls the view by as many rows as the carets move. A step of one row, including a
  // page that came out as 1, leaves scrolling to the reveal in setSels.
  if (n != 1 && n != -1) e.setScroll(e.scrollY + n * double(e.view.lineHeight));
  e.setSels(std::move(list), revealMargin);
  endGroup(e);
  return true;
}

bool steerCompletions(Editor& e, int by) {
  stepCompletion(e, by);
  return true;
}

bool selectLine(Editor& e) {
  const rope::Text& t = e.view.text;
  std::vector<sel> list = e.sels;
  for (sel& s : list) {
    // The line is taken from the selection's end, so repeating the command grows it. After one
    // line is selected, the end sits at the start of the next line, which is then included as
    // well. The last line has no following start, so the selection stops at the text's end.
    const int64_t last = t.LineOf(s.end());
    s.anchor = t.LineStart(t.LineOf(s.start()));
    s.head = last + 1 < t.LineCount() ? t.LineStart(last + 1) : t.Len();
  }
  e.setSels(std::move(list), revealMargin);
  return true;
}

// Cuts each selection into one piece per line, without the line breaks: "c[d\nef\ngh\n]ij" becomes
// "c[d]", "[ef]" and "[gh]". A caret yields itself.
bool splitIntoLines(Editor& e) {
  const rope::Text& t = e.view.text;
  std::vector<sel> list;
  for (const sel& s : e.sels) {
    lineSpan span = lineSpanOf(t, s);
    // The cap is tested for each line, not just for each selection, because one selection can span
    // more lines than are allowed. Pieces beyond it are dropped.
    for (int64_t line = span.from; line <= span.to && list.size() < maxSels; ++line) {
      int64_t from = std::max(s.start(), t.LineStart(line)), to = std::min(s.end(), t.LineEnd(line));
      // If the selection starts past this line's end, the clipped end would fall before the start;
      // taking the larger makes it a caret.
      list.push_back(e.newSel(from, std::max(from, to)));
    }
  }
  e.setSels(std::move(list), revealNone);
  return true;
}

// Steps through the selection history without recording the step itself.
bool historyStep(Editor& e, bool redo) {
  // Undo and redo are one operation with the stacks swapped: the current selections go onto one
  // and the newest entry comes off the other. Nothing is pushed when the source is empty, so a
  // refused step leaves both stacks alone.
  auto& from = redo ? e.selRedo : e.selUndo;
  auto& to = redo ? e.selUndo : e.selRedo;
  if (from.empty()) return false;
  to.push_back(e.sels);
  std::vector<sel> list = std::move(from.back());
  from.pop_back();
  const int64_t len = e.view.text.Len();
  // An entry may have been stored when the text was longer. In a text of 6 bytes a stored range of
  // 2 to 50 becomes 2 to 6.
  for (sel& s : list) {
    s.anchor = std::clamp<int64_t>(s.anchor, 0, len);
    s.head = std::clamp<int64_t>(s.head, 0, len);
  }
  // Clamping can push several selections onto the same place at the end, so the list is merged
  // before it becomes current.
  e.sels = mergeSels(std::move(list));
  // Raises the pending reveal but never weakens a stronger one already requested.
  e.reveal = std::max<uint8_t>(e.reveal, revealMargin);
  return true;
}

// Undoes one layer per call and returns at once, so repeated calls peel off the completion list,
// hover, go-to-line, find, snippet, extra selections and finally the selected range. The order of
// the checks is the priority. False means there was nothing left to cancel.
bool cancel(Editor& e) {
  if (completing(e)) {
    e.complete.close();
    return true;
  }
  if (e.hover.shown) {
    e.hover.close();
    return true;
  }
  if (e.goTo.open) {
    e.goTo.open = false;
    // Puts the view back where openGoToLine found it, undoing any scrolling since then.
    e.setScroll(e.goTo.savedY);
    e.scrollX = e.goTo.savedX;
    e.goTo.preview = -1;
    e.refocus = true;
    return true;
  }
  if (e.find.open) {
    e.find.open = false;
    e.needsBuild = true;
    e.refocus = true;
    return true;
  }
  if (e.snippet) {
    e.snippet.reset();
    sel p = e.sels[e.primary()];
    collapse(p, p.head);
    e.setSels({p}, revealMargin);
    return true;
  }
  if (e.sels.size() > 1) {
    e.setSels({e.sels[e.primary()]}, revealMargin);
    return true;
  }
  // Exactly one selection is left here, as run refuses an empty list and the case above returned
  // for several, so index 0 is the primary.
  if (!e.sels[0].empty()) {
    sel s = e.sels[0];
    collapse(s, s.head);
    e.setSels({s}, revealNone);
    return true;
  }
  return false;
}

// Copies from every head to its line end (or the break, at the end) and deletes it. The
// clipboard gets exactly what goes; nothing cut leaves it alone.
bool cutToLineEnd(Editor& e) {
  const rope::Text& t = e.view.text;
  std::vector<Edit> gone;
  for (const sel& s : e.sels) {
    if (!s.empty()) {
      gone.push_back({s.start(), s.end(), ""});
      continue;
    }
    const int64_t end = t.LineEnd(t.LineOf(s.head));
    // With the head inside the line the range runs to the line end. At the line end it is one byte
    // forward, held to the text length, so at the very end of the text it is empty. For "ab^c\nde"
    // the first cut takes 2 to 3 and the next, at the break, 2 to 3 again.
    gone.push_back({s.head, s.head < end ? end : std::min(s.head + 1, t.Len()), ""});
  }
  // Two carets on one line give overlapping ranges. Merging comes before the text is collected so
  // that the clipboard and the edit work from the same list.
  gone = mergeEdits(std::move(gone));
  std::string text;
  bool any = false;
  for (size_t i = 0; i < gone.size(); ++i) {
    if (i > 0) text += '\n';
    text += t.Slice(gone[i].Start, gone[i].End);
    any = any || gone[i].End > gone[i].Start;
  }
  // Stands before the clipboard write, so a read-only editor refuses the cut without replacing
  // what was copied earlier.
  if (!any || e.o.readOnly) return false;
  e.services.writeClipboard(text);
  return applyEnds(e, gone, nullptr, editKind::editDeleting, nullptr);
}

bool duplicateSelection(Editor& e) {
  // A single caret among the selections turns the whole command into line duplication, even for
  // the selections that hold text.
  if (std::any_of(e.sels.begin(), e.sels.end(), [](const sel& s) { return s.empty(); })) {
    return duplicateLines(e, false);
  }
  const rope::Text& t = e.view.text;
  return replaceEach(e, editKind::editOther, true, [&](size_t, const sel& s) {
    std::string text = t.Slice(s.start(), s.end());
    return text + text;
  });
}

bool trimTrailingWhitespace(Editor& e) {
  std::vector<Edit> edits;
  const rope::Text& t = e.view.text;
  // Only ranges are collected during the walk, so every offset refers to the same unchanged text.
  // For a first line "ab  " n falls from 4 to 2 and the edit is 2 to 4; a line of nothing but
  // spaces and tabs is emptied. Comparing bytes is enough, since no byte of a multi-byte UTF-8
  // character equals a space or tab.
  t.EachLine(0, t.LineCount(), [&](int64_t, int64_t start, std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    if (n < text.size()) edits.push_back({start + int64_t(n), start + int64_t(text.size()), ""});
    return true;
  });
  return applyEnds(e, edits, nullptr, editKind::editOther, nullptr);
}

// Saves both scroll positions so that cancel can restore them, and clears the text and the preview
// left from an earlier use.
bool openGoToLine(Editor& e) {
  e.goTo.open = true;
  e.goTo.text.clear();
  e.goTo.focus = true;
  e.goTo.savedY = e.scrollY;
  e.goTo.savedX = e.scrollX;
  e.goTo.preview = -1;
  e.needsBuild = true;
  return true;
}

bool scrollCaretCenter(Editor& e) {
  caretBox r = e.caretRect(e.sels[e.primary()].head);
  // Subtracting half of the view less one line puts the middle of the caret's row at the middle of
  // the view: with a height of 200 and lines of 20, the row starts 90 below the top. A caret with
  // no visible box scrolls nothing, yet the command still counts as handled.
  if (r.visible) e.setScroll(r.y - 0.5 * (e.viewH - double(e.view.lineHeight)));
  return true;
}

bool toggle(Editor& e, bool& flag) {
  flag = !flag;
  e.needsBuild = true;
  return true;
}

// The motion targets.
struct targets {
  // Must stay the first member: the two below are initialised from it, and members are initialised
  // in the order of declaration.
  Editor& e;
  const rope::Text& t = e.view.text;
  const std::string extra = e.wordChars();

  // A plain step on a selection only collapses it to its start; a caret, or an extending step,
  // goes one grapheme from the head. The right-hand motion mirrors this.
  motion left(bool extend) {
    return [this, extend](const sel& s) { return s.empty() || extend ? graphemeLeft(t, s.head) : s.start(); };
  }
  motion right(bool extend) {
    return [this, extend](const sel& s) { return s.empty() || extend ? graphemeRight(t, s.head) : s.end(); };
  }
  // Starts from the head even when text is selected, unlike the single steps above, which collapse
  // first.
  motion wordBack(bool subword) {
    return [this, subword](const sel& s) { return wordLeft(t, s.head, extra, subword); };
  }
  motion wordOn(bool subword) {
    return [this, subword](const sel& s) { return wordRight(t, s.head, extra, subword); };
  }
  motion home() {
    return [this](const sel& s) { return smartHome(e, s.head); };
  }
  motion end() {
    return [this](const sel& s) { return rowEnd(e, s.head); };
  }
  motion at(int64_t off) {
    return [off](const sel&) { return off; };
  }
  motion para(int dir) {
    return [this, dir](const sel& s) { return paragraph(e, s.head, dir); };
  }
  // Used for deletion. Already at the line start it goes one grapheme back, so the preceding line
  // break is what gets deleted; elsewhere it stops at the indentation first, as in "  ab^c", where
  // the target is 2.
  motion toLineStart() {
    return [this](const sel& s) {
      return s.head == t.LineStart(t.LineOf(s.head)) ? graphemeLeft(t, s.head) : smartHome(e, s.head);
    };
  }
  // To the other side of the enclosing pair: from inside to the inner ends, from an end
  // to the opposite one; nowhere without a pair.
  motion bracket() {
    return [this](const sel& s) { return bracketTarget(e, s.head); };
  }
  // Works on the whole line, not the wrapped display row that end() uses. At the line end it steps
  // over the break, so repeating the deletion joins the next line.
  motion toLineEnd() {
    return [this](const sel& s) {
      int64_t end = t.LineEnd(t.LineOf(s.head));
      return s.head == end ? graphemeRight(t, s.head) : end;
    };
  }
};

// Folds the lines of every multi-line selection; the first line heads the fold.
bool foldSelection(Editor& e) {
  for (const sel& s : e.sels) {
    lineSpan span = lineSpanOf(e.view.text, s);
    if (span.from < span.to) e.folds.push_back({span.from, span.to});
  }
  // Runs after all ranges have been added, so it works with the complete list of folds.
  moveOutOfFolds(e);
  e.needsBuild = true;
  return true;
}

bool foldCommand(Editor& e, Command c) {
  using C = Command;
  const int64_t head = e.sels[e.primary()].head;
  switch (c) {
    case C::Fold: return foldAt(e, head);
    case C::Unfold: return unfoldAt(e, head, false);
    // The order matters: unfolding is tried first, and only if it reports nothing done is a fold
    // made.
    case C::ToggleFold: return unfoldAt(e, head, false) || foldAt(e, head);
    case C::FoldAll: return foldLevel(e, 0);
    case C::UnfoldAll:
      e.folds.clear();
      e.needsBuild = true;
      return true;
    case C::FoldRecursive: return foldRecursive(e, head);
    case C::UnfoldRecursive: return unfoldAt(e, head, true);
    case C::FoldSelection: return foldSelection(e);
    // Relies on the level commands having consecutive numbers: FoldLevel3 is 2 above FoldLevel1,
    // plus 1 gives level 3. Level 0 is taken by FoldAll.
    default: return foldLevel(e, int(uint16_t(c) - uint16_t(C::FoldLevel1)) + 1);
  }
}

bool motionCommand(Editor& e, Command c) {
  targets to{e};
  using C = Command;
  const int64_t len = e.view.text.Len();
  switch (c) {
    case C::MoveLeft: return move(e, false, to.left(false));
    case C::MoveRight: return move(e, false, to.right(false));
    case C::MoveWordLeft: return move(e, false, to.wordBack(false));
    case C::MoveWordRight: return move(e, false, to.wordOn(false));
    case C::MoveSubwordLeft: return move(e, false, to.wordBack(true));
    case C::MoveSubwordRight: return move(e, false, to.wordOn(true));
    case C::MoveLineStart: return move(e, false, to.home());
    case C::MoveLineEnd: return move(e, false, to.end());
    case C::MoveDocStart: return move(e, false, to.at(0));
    case C::MoveDocEnd: return move(e, false, to.at(len));
    case C::MoveParagraphUp: return move(e, false, to.para(-1));
    case C::MoveParagraphDown: return move(e, false, to.para(1));
    case C::MoveToBracket: return move(e, false, to.bracket());
    case C::SelectToBracket: return move(e, true, to.bracket());
    case C::SelectLeft: return move(e, true, to.left(true));
    case C::SelectRight: return move(e, true, to.right(true));
    case C::SelectWordLeft: return move(e, true, to.wordBack(false));
    case C::SelectWordRight: return move(e, true, to.wordOn(false));
    case C::SelectSubwordLeft: return move(e, true, to.wordBack(true));
    case C::SelectSubwordRight: return move(e, true, to.wordOn(true));
    case C::SelectLineStart: return move(e, true, to.home());
    case C::SelectLineEnd: return move(e, true, to.end());
    case C::SelectDocStart: return move(e, true, to.at(0));
    case C::SelectDocEnd: return move(e, true, to.at(len));
    case C::SelectParagraphUp: return move(e, true, to.para(-1));
    case C::SelectParagraphDown: return move(e, true, to.para(1));
    // The true does not extend anything here. It makes the target one grapheme past the head
    // instead of the collapsed end of a selection.
    case C::Delete: return deleteMove(e, to.right(true));
    case C::DeleteWordLeft: return deleteMove(e, to.wordBack(false));
    case C::DeleteWordRight: return deleteMove(e, to.wordOn(false));
    case C::DeleteSubwordLeft: return deleteMove(e, to.wordBack(true));
    case C::DeleteSubwordRight: return deleteMove(e, to.wordOn(true));
    case C::DeleteToLineStart: return deleteMove(e, to.toLineStart());
    case C::DeleteToLineEnd: return deleteMove(e, to.toLineEnd());
    default: return false;
  }
}

bool verticalCommand(Editor& e, Command c) {
  using C = Command;
  const int page = pageRows(e);
  switch (c) {
    // Only the plain up and down keys steer an open completion list. The extending and paging
    // forms move the carets, and the endGroup call in vertical then closes the list.
    case C::MoveUp: return completing(e) ? steerCompletions(e, -1) : vertical(e, -1, false);
    case C::MoveDown: return completing(e) ? steerCompletions(e, 1) : vertical(e, 1, false);
    case C::SelectUp: return vertical(e, -1, true);
    case C::SelectDown: return vertical(e, 1, true);
    case C::MovePageUp: return vertical(e, -page, false);
    case C::MovePageDown: return vertical(e, page, false);
    case C::SelectPageUp: return vertical(e, -page, true);
    case C::SelectPageDown: return vertical(e, page, true);
    default: return false;
  }
}

bool editCommand(Editor& e, Command c) {
  using C = Command;
  switch (c) {
    case C::Undo: return undo(e, false);
    case C::Redo: return undo(e, true);
    // The comma drops the result of the copy, so the clipboard commands count as handled even when
    // nothing was copied or changed.
    case C::Cut: return copy(e, true), true;
    case C::Copy: return copy(e, false), true;
    case C::Paste: return paste(e, e.services.readClipboard()), true;
    case C::Backspace: return backspace(e);
    case C::CutToLineEnd: return cutToLineEnd(e);
    case C::DeleteLine: return deleteLines(e);
    case C::Newline: return completing(e) ? acceptCompletion(e) : newline(e);
    case C::NewlineAbove: return newlineAround(e, true);
    case C::NewlineBelow: return newlineAround(e, false);
    case C::MoveLinesUp: return moveLines(e, -1);
    case C::MoveLinesDown: return moveLines(e, 1);
    case C::DuplicateLinesUp: return duplicateLines(e, true);
    case C::DuplicateLinesDown: return duplicateLines(e, false);
    case C::DuplicateSelection: return duplicateSelection(e);
    case C::JoinLines: return joinLines(e);
    case C::Transpose: return transpose(e);
    case C::Indent: return indentLines(e, 1);
    case C::Outdent: return indentLines(e, -1);
    case C::Tab:
      // Tab has several meanings, tried from the most specific: accept the open completion, go to
      // the next snippet stop, accept a suggestion, and only then insert or indent. Each later one
      // runs only if those before it answered false.
      if (completing(e)) return acceptCompletion(e);
      return stepSnippet(e, false) || acceptSuggestion(e) || tab(e);
    case C::Backtab: return stepSnippet(e, true) || indentLines(e, -1);
    case C::ToggleComment: return toggleComment(e);
    case C::ToggleBlockComment: return toggleBlockComment(e);
    case C::SortLines:
    case C::SortLinesCaseInsensitive:
    case C::ReverseLines:
    case C::UniqueLines: return manipulateLines(e, c);
    case C::Uppercase:
    case C::Lowercase:
    case C::TitleCase:
    case C::SnakeCase:
    case C::KebabCase:
    case C::CamelCase:
    case C::PascalCase: return convertCase(e, c);
    case C::TrimTrailingWhitespace: return trimTrailingWhitespace(e);
    default: return false;
  }
}

}  // namespace

bool move(Editor& e, bool extend, const motion& target) {
  std::vector<sel> list = e.sels;
  for (sel& s : list) {
    // The target is computed while the anchor is still the old one, because left and right read
    // both ends of the selection. The goal is then cleared so that the next vertical motion takes
    // a fresh column.
    s.head = stepTo(e, s, target);
    s.goal = -1;
    if (!extend) s.anchor = s.head;
  }
  e.setSels(std::move(list), revealMargin);
  endGroup(e);
  return true;
}

void endGroup(Editor& e) {
  // An editor may have no buffer; the completion list is closed either way.
  if (e.buf()) e.buf()->endGroup();
  e.complete.close();
}

int64_t smartHome(Editor& e, int64_t a) {
  const rope::Text& t = e.view.text;
  a = std::clamp<int64_t>(a, 0, t.Len());
  const int line = int(t.LineOf(a));
  const lineLayout& l = e.view.line(line);
  const int row = l.rowOf(l.toDisp(a - l.start, true));
  // On a wrapped continuation row the first press stops at the row's start. Pressed again there,
  // it falls through to the line's indentation.
  if (row > 0) {
    int64_t rowStart = l.start + l.fromDisp(l.rows[size_t(row)].from);
    if (a != rowStart) return rowStart;
  }
  const int64_t s = t.LineStart(line);
  const int64_t i = int64_t(leadingBlanks(l.text).size());
  // For "    foo" the indent ends at 4: from 7 the result is 4, from 4 it is 0, and from 0 it is 4
  // again.
  return a == s + i ? s : s + i;
}

int64_t rowEnd(Editor& e, int64_t a) {
  const rope::Text& t = e.view.text;
  a = std::clamp<int64_t>(a, 0, t.Len());
  const int line = int(t.LineOf(a));
  const lineLayout& l = e.view.line(line);
  const int row = l.rowOf(l.toDisp(a - l.start, true));
  if (row + 1 >= int(l.rows.size())) return t.LineEnd(line);
  const int64_t end = l.start + l.fromDisp(l.rows[size_t(row)].to);
  // The second test protects the read below: with the end at the line's start, the byte before it
  // would belong to the previous line or lie before the text.
  if (a >= end || end == l.start) return end;
  // The offset after the wrapping space is also the start of the next row, so the caret stops one
  // byte earlier. A row filling bytes 0 to 6 with "hello " ends at 5.
  return t.ByteAt(end - 1) == ' ' ? end - 1 : end;
}

int64_t paragraph(const Editor& e, int64_t a, int dir) {
  const rope::Text& t = e.view.text;
  const int64_t c = t.LineOf(std::clamp<int64_t>(a, 0, t.Len()));
  const int64_t last = t.LineCount() - 1;
  // Starting from the current line's state makes a caret inside a run of blank lines skip the rest
  // of that run, rather than stop at the next blank line.
  bool prevBlank = blank(t.Line(c));
  int64_t found = -1;
  if (dir > 0) {
    t.EachLine(c + 1, last + 1, [&](int64_t, int64_t start, std::string_view text) {
      bool b = blank(text);
      if (b && !prevBlank) {
        found = start;
        return false;
      }
      prevBlank = b;
      return true;
    });
    return found >= 0 ? found : t.Len();
  }
  if (c - 1 <= 0) return 0;
  t.EachLineBack(c - 1, 1, [&](int64_t, int64_t start, std::string_view text) {
    bool b = blank(text);
    if (b && !prevBlank) {
      found = start;
      return false;
    }
    prevBlank = b;
    return true;
  });
  return found >= 0 ? found : 0;
}

bool run(Editor& e, Command c) {
  // Code below indexes the primary or the first selection without checking, so an empty list has
  // to be refused here.
  if (e.sels.empty()) return false;
  using C = Command;
  switch (c) {
    case C::None: return false;
    case C::MoveUp:
    case C::MoveDown:
    case C::SelectUp:
    case C::SelectDown:
    case C::MovePageUp:
    case C::MovePageDown:
    case C::SelectPageUp:
    case C::SelectPageDown: return verticalCommand(e, c);
    case C::SelectAll: {
      e.setSels({e.newSel(0, e.view.text.Len())}, revealNone);
      return true;
    }
    case C::SelectLine: return selectLine(e);
    case C::SelectNext: return selectNext(e, false);
    case C::SelectPrevious: return selectNext(e, true);
    case C::SelectAllMatches: return selectAllMatches(e);
    case C::AddCursorAbove: return addCursor(e, -1);
    case C::AddCursorBelow: return addCursor(e, 1);
    case C::SelectLarger: return selectLarger(e);
    case C::SelectSmaller: return selectSmaller(e);
    case C::UndoSelection: return historyStep(e, false);
    case C::RedoSelection: return historyStep(e, true);
    case C::SplitSelectionIntoLines: return splitIntoLines(e);
    case C::Cancel: return cancel(e);
    case C::Find:
    case C::FindReplace:
    case C::FindNext:
    case C::FindPrevious:
    case C::UseSelectionForFind:
    case C::FindInSelection: return runFind(e, c);
    case C::GoToLine: return openGoToLine(e);
    case C::ScrollCursorCenter: return scrollCaretCenter(e);
    case C::ScrollLineUp: e.setScroll(e.scrollY - double(e.view.lineHeight)); return true;
    case C::ScrollLineDown: e.setScroll(e.scrollY + double(e.view.lineHeight)); return true;
    case C::GoToDefinition:
      if (!e.o.onDefinition) return false;
      e.o.onDefinition(e.sels[e.primary()].head);
      return true;
    case C::ShowCompletions: return requestCompletions(e, true);
    case C::ShowHover: e.hover.byPointer = false; return requestHover(e, e.sels[e.primary()].head);
    case C::NextHunk: return gotoHunk(e, 1);
    case C::PreviousHunk: return gotoHunk(e, -1);
    case C::RevertHunk: return revertHunks(e);
    case C::ToggleSoftWrap: return toggle(e, e.toggledWrap);
    case C::ToggleLineNumbers: return toggle(e, e.toggledNumbers);
    default: break;
  }
  // Tests a numeric range, so all folding commands must stay between Fold and FoldLevel9 in the
  // enum, with no other command among them.
  if (uint16_t(c) >= uint16_t(C::Fold) && uint16_t(c) <= uint16_t(C::FoldLevel9)) return foldCommand(e, c);
  // A deletion that answers false also goes on to editCommand, which has no case for it and
  // answers false again.
  if (motionCommand(e, c)) return true;
  return editCommand(e, c);
}

// Defined here rather than with the rest of Editor, which the commands sit above.
bool Editor::run(Command c) { return editor::run(*this, c); }

}  // namespace kestrava::editor
