/*
 * Carries out the editor commands that work on lines, comments and letter case. The line commands
 * share one path: selLines turns the selections into ordered blocks of lines, edits are built in
 * offsets of the old text, and apply or one of its variants performs them, with an optional
 * callback that places the selections. Blocks that touch are merged beforehand, so each block can
 * be edited without regard to the others. Commands that reorder lines also pass line-end codes to
 * applyEnds, because the text of their edits carries only '\n'. Case conversion works on selected
 * text or the word at a caret instead.
 */
#include "editor/core/line_ops.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/core/indent.h"
#include "editor/core/typing.h"
#include "editor/document/graphemes.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"

namespace kestrava::editor {

namespace {

// Null without a buffer or when the buffer has no language; callers have to handle both.
const syntax::Language* languageOf(const Editor& e) { return e.buf() ? e.buf()->Language() : nullptr; }

// True for an empty line too.
bool blankLine(std::string_view s) { return leadingBlanks(s).size() == s.size(); }

int64_t lastLine(const rope::Text& t) { return t.LineCount() - 1; }

// The text of lines [from, to] without the final line break.
std::string lineBlock(const rope::Text& t, int64_t from, int64_t to) {
  return t.Slice(t.LineStart(from), t.LineEnd(to));
}

// The lines of [from, to), split at its breaks, as views into the leaves of t. A line that
// runs over a leaf boundary is copied into `cut`, which must outlive the views (a deque's
// strings stay where they are).
std::vector<std::string_view> lineViews(const rope::Text& t, int64_t from, int64_t to, int64_t count,
                                        std::deque<std::string>& cut) {
  // For the leaves "x\nab" and "c\nd" the result is "x", "abc" and "d", where only "abc" is a copy
  // held in cut.
  std::vector<std::string_view> out;
  out.reserve(size_t(count));
  std::string_view line;          // the line so far while it lies in one leaf
  std::string* joined = nullptr;  // the line so far once it runs over a boundary
  auto add = [&](std::string_view piece) {
    if (joined) {
      // Three cases: the line was already copied, so append; nothing of it is held yet, so point
      // at the piece; or it goes on in a second leaf, so copy both parts. An empty piece does not
      // force a copy.
      joined->append(piece);
    } else if (line.empty()) {
      line = piece;
    } else if (!piece.empty()) {
      joined = &cut.emplace_back(line);
      joined->append(piece);
    }
  };
  auto end = [&] {
    // The view is taken only when the line is complete, since an append may move the characters of
    // the string.
    out.push_back(joined ? std::string_view(*joined) : line);
    line = {};
    joined = nullptr;
  };
  t.Chunks(from, to, [&](std::string_view leaf) {
    for (size_t at = 0;;) {
      const size_t nl = leaf.find('\n', at);
      if (nl == std::string_view::npos) {
        add(leaf.substr(at));
        return true;
      }
      add(leaf.substr(at, nl - at));
      end();
      at = nl + 1;
    }
  });
  // The text after the last break is a line as well, so n breaks give n + 1 lines and an empty
  // range gives one empty line.
  end();
  return out;
}

// The line-end code of the break that ends line i.
char codeOf(const lineEnds& ends, int64_t i) { return ends.at(i); }

// Stores the selections after an edit that had to read the new text to place them.
void placeSels(Editor& e, std::vector<sel> list) {
  // Stores the merged list in the editor and hands the same list to the buffer, so that the two
  // agree on the selections after the edit.
  e.sels = mergeSels(std::move(list));
  if (e.buf()) e.buf()->setSelectionsAfter(e.owner, e.sels);
}

// The start of the code point that holds p. A byte that is no UTF-8 is a code point of its
// own, so p between two stray continuation bytes stays.
int64_t runeStart(const rope::Text& t, int64_t p) {
  // Bytes of the form 10xxxxxx continue a code point; at any other byte p is already at a start.
  if ((t.ByteAt(p) & 0xC0) != 0x80) return p;
  // A UTF-8 code point has at most 4 bytes, so its start is at most 3 bytes back. With a two-byte
  // character at 5 and p = 6, the start 5 is returned because 5 + 2 > 6. If the code point found
  // ends at or before p, p is a stray byte and stays.
  for (int64_t q = p - 1; q >= std::max<int64_t>(0, p - 3); --q) {
    if ((t.ByteAt(q) & 0xC0) != 0x80) return q + t.RuneAt(q).size > p ? q : p;
  }
  return p;
}

}  // namespace

std::vector<lineSpan> selLines(const Editor& e) {
  std::vector<lineSpan> out;
  for (const sel& s : e.sels) {
    lineSpan span = lineSpanOf(e.view.text, s);
    if (!out.empty() && span.from <= out.back().to + 1) {
      out.back().to = std::max(out.back().to, span.to);
    } else {
      out.push_back(span);
    }
  }
  return out;
}

// ---- delete, move, duplicate, join, transpose ----

bool deleteLines(Editor& e) {
  const rope::Text& t = e.view.text;
  const int64_t last = lastLine(t);
  std::vector<Edit> edits;
  for (lineSpan s : selLines(e)) {
    int64_t from = t.LineStart(s.from);
    int64_t to = s.to < last ? t.LineStart(s.to + 1) : t.Len();
    if (s.to == last && s.from > 0) from = t.LineEnd(s.from - 1);
    edits.push_back({from, to, ""});
  }
  // Each caret keeps its column in code points on the line its head lands on.
  std::vector<int64_t> cols;
  for (const sel& s : e.sels) {
    int64_t ls = t.LineStart(t.LineOf(s.head));
    // Measured in the old text, before the lines are gone.
    cols.push_back(utf8::RuneCount(t.Slice(ls, s.head)));
  }
  // Placed in the text right after the deletion, so that another writer's edit before the
  // sync moves them like every other selection.
  const std::vector<sel> list = e.sels;
  return applyPlaced(e, edits, nullptr, editKind::editOther, [&](const offsetMap& map, const rope::Text& now) {
    std::vector<sel> out;
    for (size_t i = 0; i < list.size(); ++i) {
      int64_t line = now.LineOf(std::clamp<int64_t>(map(list[i].head, false), 0, now.Len()));
      std::string text = now.Line(line);
      size_t at = 0;
      // Walks forward by whole code points and stops at the line's end, so column 5 on a line of 3
      // characters becomes column 3.
      for (int64_t n = 0; n < cols[i] && at < text.size(); ++n) at += size_t(utf8::DecodeRune(text, at).size);
      int64_t off = now.LineStart(line) + int64_t(at);
      out.push_back({off, off, -1, list[i].id});
    }
    return std::optional(std::move(out));
  });
}

bool moveLines(Editor& e, int dir) {
  const rope::Text& t = e.view.text;
  const int64_t last = lastLine(t);
  const std::vector<lineSpan> spans = selLines(e);
  // If one block cannot move, none does; otherwise the blocks would change their distance from
  // each other.
  if (spans.empty() || (dir < 0 && spans.front().from == 0) || (dir > 0 && spans.back().to == last))
    return false;
  struct shiftRange {
    int64_t from, to, by;
  };
  std::vector<Edit> edits;
  std::vector<shiftRange> shifts;
  for (lineSpan s : spans) {
    std::string body = lineBlock(t, s.from, s.to);
    // The line that changes places with the block. Blocks have a free line between them, so no two
    // blocks share a neighbour and the edits do not overlap.
    const int64_t nb = dir < 0 ? s.from - 1 : s.to + 1;
    std::string neighbour = t.Line(nb);
    // The block travels over the neighbour and one '\n': past "abc" it moves by 4 bytes.
    const int64_t by = int64_t(neighbour.size()) + 1;
    if (dir < 0) {
      edits.push_back({t.LineStart(nb), t.LineEnd(s.to), body + "\n" + neighbour});
      shifts.push_back({t.LineStart(s.from), t.LineEnd(s.to), -by});
    } else {
      edits.push_back({t.LineStart(s.from), t.LineEnd(nb), neighbour + "\n" + body});
      shifts.push_back({t.LineStart(s.from), t.LineEnd(s.to), by});
    }
  }
  // Every line keeps its own break form; when the last line takes part, the line that stops
  // being last takes the form of the break that ended the line that becomes last.
  auto codes = [&](const lineEnds& ends) {
    // One string of codes for each edit, in the new order of the lines. Unless the text's last
    // line takes part, it holds one code more than the edit's text has breaks, for the break just
    // behind the edited range.
    std::vector<std::string> out;
    for (lineSpan s : spans) {
      std::string c;
      if (dir < 0) {
        for (int64_t i = s.from; i < s.to; ++i) c += codeOf(ends, i);
        if (s.to < last) c += codeOf(ends, s.to);
        c += codeOf(ends, s.from - 1);
      } else {
        const int64_t nb = s.to + 1;
        // When the neighbour was the last line it had no break; it takes the one of s.to, the line
        // that now becomes last.
        c += codeOf(ends, nb < last ? nb : s.to);
        for (int64_t i = s.from; i < s.to; ++i) c += codeOf(ends, i);
        if (nb < last) c += codeOf(ends, s.to);
      }
      out.push_back(std::move(c));
    }
    return out;
  };
  const std::vector<sel> list = e.sels;
  const int64_t len = t.Len();
  auto rule = [&](const offsetMap&) {
    std::vector<sel> out = list;
    for (sel& s : out) {
      for (const shiftRange& r : shifts) {
        // The + 1 takes in a selection that runs over the block's final break to the start of the
        // next line.
        if (s.start() >= r.from && s.end() <= r.to + 1) {
          // Such a selection can end one past the text when the block becomes last. In "ab\nc",
          // selecting 0 to 3 and moving down by 2 gives 2 to 5, which is cut to the length 4.
          s.anchor = std::clamp<int64_t>(s.anchor + r.by, 0, len);
          s.head = std::clamp<int64_t>(s.head + r.by, 0, len);
          break;
        }
      }
    }
    return std::optional(out);
  };
  // Copied before the edit and put back after it, so the folds are moved here by line number and
  // not by the edit. The swap keeps the number of lines, so folds outside the moved lines keep
  // their numbers.
  std::vector<fold> folds = e.folds;
  if (!applyEnds(e, edits, codes, editKind::editOther, rule)) return false;
  // Folds wholly inside a moved block go with it.
  e.folds = folds;
  for (fold& f : e.folds) {
    for (lineSpan s : spans) {
      if (f.start >= s.from && f.end <= s.to) {
        f.start += dir;
        f.end += dir;
        break;
      }
    }
  }
  // Set after the folds were replaced, since they differ from what the edit left.
  e.needsBuild = true;
  return true;
}

bool duplicateLines(Editor& e, bool up) {
  // The copy goes in behind the block in either direction; up only decides which of the two copies
  // the selections end up in. Putting the break in front of the copy makes this work for a last
  // line without a break.
  const rope::Text& t = e.view.text;
  const std::vector<lineSpan> spans = selLines(e);
  std::vector<Edit> edits;
  for (lineSpan s : spans)
    edits.push_back({t.LineEnd(s.to), t.LineEnd(s.to), "\n" + lineBlock(t, s.from, s.to)});
  const std::vector<sel> list = e.sels;
  return apply(e, edits, editKind::editOther, [&](const offsetMap& map) {
    std::vector<sel> out = list;
    // Selections and blocks are both in text order, so k only moves forward.
    size_t k = 0;
    for (sel& s : out) {
      const int64_t first = t.LineOf(s.start());
      while (k < spans.size() && spans[k].to < first) ++k;
      if (k == spans.size() || spans[k].from > first) {
        int64_t a = map(s.anchor, false), h = map(s.head, false);
        s.anchor = a;
        s.head = h;
        continue;
      }
      const int64_t start = t.LineStart(spans[k].from);
      // d is first the shift caused by copies inserted above this block. For the lower copy the
      // block's length and its break are added: "ab" at offset 0 gives 2 - 0 + 1 = 3. Moving both
      // ends by d, instead of mapping each, keeps an end at the insertion point in the same copy
      // as the other.
      int64_t d = map(start, false) - start;
      if (!up) d += t.LineEnd(spans[k].to) - start + 1;
      s.anchor += d;
      s.head += d;
    }
    return std::optional(out);
  });
}

bool joinLines(Editor& e) {
  const rope::Text& t = e.view.text;
  const int64_t last = lastLine(t);
  const syntax::Language* lang = languageOf(e);
  const std::string marker = lang ? lang->LineComment : "";
  std::vector<Edit> edits;
  // Builds the edit that joins line i with the next: it replaces the blanks around the break, and
  // the break itself, by one space or nothing.
  auto join = [&](int64_t i) {
    const std::string line = t.Line(i), nextLine = t.Line(i + 1);
    std::string_view cur = line;
    while (!cur.empty() && (cur.back() == ' ' || cur.back() == '\t')) cur.remove_suffix(1);
    std::string_view next = std::string_view(nextLine).substr(leadingBlanks(nextLine).size());
    // When both lines are line comments, the second marker goes too: with "//", the lines "// a"
    // and "  // b" become "// a b".
    if (!marker.empty() && cur.substr(leadingBlanks(cur).size()).starts_with(marker) &&
        next.starts_with(marker)) {
      next.remove_prefix(marker.size());
      next.remove_prefix(leadingBlanks(next).size());
    }
    // No space at the inner side of round or square brackets, so "f(" and "x" give "f(x", and none
    // before an empty rest, which would leave a trailing blank.
    const bool tight = next.empty() || next.starts_with(")") || next.starts_with("]") || cur.ends_with("(") ||
                       cur.ends_with("[");
    const int64_t from = t.LineStart(i) + int64_t(cur.size());
    // next is the tail of nextLine, so the difference in size is the number of bytes dropped from
    // its front.
    const int64_t to = t.LineStart(i + 1) + int64_t(nextLine.size() - next.size());
    edits.push_back({from, to, tight ? "" : " "});
  };
  for (lineSpan s : selLines(e)) {
    // A block of one line is joined with the line below, if there is one. A longer block is joined
    // only within itself, so the line after it stays separate.
    if (s.from == s.to) {
      if (s.from < last) join(s.from);
      continue;
    }
    for (int64_t i = s.from; i < s.to; ++i) join(i);
  }
  return apply(e, edits, editKind::editOther, nullptr);
}

bool transpose(Editor& e) {
  const rope::Text& t = e.view.text;
  std::vector<Edit> edits;
  std::vector<sel> out = e.sels;
  int64_t prevEnd = 0;
  for (sel& s : out) {
    if (!s.empty()) continue;
    int64_t p = s.head;
    const int64_t line = t.LineOf(p);
    // At the end of a line the last two characters are swapped, as there is nothing to the right
    // of the caret.
    if (p == t.LineEnd(line)) p = graphemeLeft(t, p);
    const int64_t b = graphemeLeft(t, p), c = graphemeRight(t, p);
    // Skips a caret without a character on both sides within its line, and one whose left
    // character was already used by the caret before it, which would make the edits overlap.
    if (b == p || c == p || b < t.LineStart(line) || c > t.LineEnd(line) || b < prevEnd) continue;
    // In "abc" with the caret at 2, b = 1 and c = 3, so "bc" becomes "cb" and the caret goes to 3.
    // A swap keeps the length, which is why the offsets in out hold for the new text without
    // mapping.
    edits.push_back({b, c, t.Slice(p, c) + t.Slice(b, p)});
    prevEnd = c;
    collapse(s, c);
  }
  return apply(e, edits, editKind::editOther, [&](const offsetMap&) { return std::optional(out); });
}

// ---- indentation ----

bool indentLines(Editor& e, int dir) {
  const rope::Text& t = e.view.text;
  const std::string unit = indentUnit(e);
  const int64_t tab = e.tabSize();
  std::vector<Edit> edits;
  for (lineSpan s : selLines(e)) {
    t.EachLine(s.from, int64_t(s.to) + 1, [&](int64_t, int64_t start, std::string_view text) {
      if (dir > 0) {
        // Blank lines inside a longer block get no indentation, which would only be trailing
        // blanks. A lone blank line does, since the command would otherwise do nothing there.
        if (!blankLine(text) || s.from == s.to) edits.push_back({start, start, unit});
      } else if (!text.empty() && text[0] == '\t') {
        edits.push_back({start, start + 1, ""});
      } else {
        int64_t n = 0;
        while (n < int64_t(text.size()) && text[size_t(n)] == ' ') ++n;
        // Removes spaces back to the previous tab stop. With a tab size of 4, 6 spaces lose (6 -
        // 1) % 4 + 1 = 2, and 8 lose 4.
        if (n > 0) edits.push_back({start, start + std::min(n, (n - 1) % tab + 1), ""});
      }
      return true;
    });
  }
  const std::vector<sel> list = e.sels;
  return apply(e, edits, editKind::editOther, [&](const offsetMap& map) {
    std::vector<sel> out = list;
    for (sel& s : out) {
      if (s.empty()) {
        // A caret at the insertion point goes behind the new indentation and so stays with its
        // text.
        collapse(s, map(s.head, true));
        continue;
      }
      auto end = [&](int64_t off) {
        // A selection that begins at a line start keeps its start there, so the new indentation
        // becomes part of it. Other ends move along with the text behind them.
        return map(off, !(off == s.start() && t.LineStart(t.LineOf(off)) == off));
      };
      // Both ends are computed before either is stored, because the lambda reads s.start().
      int64_t a = end(s.anchor), h = end(s.head);
      s.anchor = a;
      s.head = h;
    }
    return std::optional(out);
  });
}

bool tab(Editor& e) {
  // A single non-empty selection is enough to indent the lines of all selections and carets.
  if (std::any_of(e.sels.begin(), e.sels.end(), [](const sel& s) { return !s.empty(); }))
    return indentLines(e, 1);
  const rope::Text& t = e.view.text;
  const bool hard = e.hardTabs();
  const int64_t size = e.tabSize();
  return replaceEach(e, editKind::editTyping, false, [&](size_t, const sel& s) -> std::string {
    if (hard) return "\t";
    std::string before = t.Slice(t.LineStart(t.LineOf(s.head)), s.head);
    int64_t col = 0;
    for (size_t i = 0; i < before.size(); i += size_t(utf8::DecodeRune(before, i).size)) {
      // A tab jumps to the next stop, and any other code point counts as one column. With size 4,
      // "a\tb" ends at column 5, so 3 spaces follow. At a stop the result is a full 4 spaces, not
      // none.
      col = before[i] == '\t' ? (col / size + 1) * size : col + 1;
    }
    return std::string(size_t(size - col % size), ' ');
  });
}

// ---- comments ----

bool toggleComment(Editor& e) {
  const syntax::Language* lang = languageOf(e);
  if (!lang) return false;
  const std::string& marker = lang->LineComment;
  // A language without a line marker falls back to block comments; with neither, the command
  // reports that nothing was done.
  if (marker.empty()) return lang->BlockComment.first.empty() ? false : toggleBlockComment(e);
  const rope::Text& t = e.view.text;
  std::vector<Edit> edits;
  for (lineSpan s : selLines(e)) {
    struct line {
      int64_t start;
      std::string_view text;
    };
    std::vector<line> lines;
    // Must outlive lines, whose entries are views into it.
    std::string texts = t.Slice(t.LineStart(s.from), t.LineEnd(s.to));
    size_t at = 0;
    for (int64_t n = s.from; n <= s.to; ++n) {
      size_t nl = texts.find('\n', at);
      if (nl == std::string::npos) nl = texts.size();
      lines.push_back({t.LineStart(s.from) + int64_t(at), std::string_view(texts).substr(at, nl - at)});
      at = nl + 1;
    }
    bool all = true, any = false;
    size_t col = std::string::npos;
    for (const line& l : lines) {
      if (blankLine(l.text)) continue;
      any = true;
      size_t lead = leadingBlanks(l.text).size();
      // The smallest indentation among the lines that are not blank, in bytes. The markers are put
      // in at this column so that they line up: "  a" and "    b" become "  // a" and "  //   b"
      // with the marker "//".
      col = std::min(col, lead);
      if (!l.text.substr(lead).starts_with(marker)) all = false;
    }
    if (!any) col = leadingBlanks(lines.front().text).size();
    // The block is uncommented only if all lines that are not blank carry the marker. In a mixed
    // block the commented lines get a second marker, so toggling again brings the old text back.
    if (any && all) {
      for (const line& l : lines) {
        if (blankLine(l.text)) continue;
        size_t lead = leadingBlanks(l.text).size();
        size_t n = marker.size();
        // Takes one space after the marker, the one that commenting adds; further spaces belong to
        // the text.
        if (lead + n < l.text.size() && l.text[lead + n] == ' ') ++n;
        edits.push_back({l.start + int64_t(lead), l.start + int64_t(lead + n), ""});
      }
      continue;
    }
    for (const line& l : lines) {
      if (blankLine(l.text)) {
        // Blank lines are commented only when the block is that single line.
        if (s.from != s.to) continue;
        int64_t where = l.start + int64_t(std::min(col, l.text.size()));
        edits.push_back({where, where, marker + " "});
        continue;
      }
      edits.push_back({l.start + int64_t(col), l.start + int64_t(col), marker + " "});
    }
  }
  const std::vector<sel> list = e.sels;
  return apply(e, edits, editKind::editOther, [&](const offsetMap& map) {
    std::vector<sel> out = list;
    for (sel& s : out) {
      // Ends at the place of a new marker go behind it, so a caret can go on typing inside the
      // comment.
      int64_t a = map(s.anchor, true), h = map(s.head, true);
      s.anchor = a;
      s.head = h;
    }
    return std::optional(out);
  });
}

bool toggleBlockComment(Editor& e) {
  const syntax::Language* lang = languageOf(e);
  if (!lang || lang->BlockComment.first.empty()) return false;
  const std::string& open = lang->BlockComment.first;
  const std::string& close = lang->BlockComment.second;
  const rope::Text& t = e.view.text;
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const sel& s : e.sels) {
    if (!s.empty()) {
      ranges.push_back({s.start(), s.end()});
      continue;
    }
    const int64_t line = t.LineOf(s.head);
    std::string text = t.Line(line);
    const int64_t ls = t.LineStart(line), le = t.LineEnd(line);
    // A caret stands for its line from the first non-blank character to the end. On a blank line
    // this is an empty range at the line's end, and both delimiters are inserted there.
    ranges.push_back({blankLine(text) ? le : ls + int64_t(leadingBlanks(text).size()), le});
  }
  // Carets on one line name the same range, with selections between them; it is commented once.
  std::sort(ranges.begin(), ranges.end());
  // unique drops only equal neighbours, so it depends on the sort before it.
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  std::vector<Edit> edits;
  const size_t both = open.size() + close.size();
  for (auto [from, to] : ranges) {
    std::string text = t.Slice(from, to);
    if (text.size() >= both && text.starts_with(open) && text.ends_with(close)) {
      size_t a = open.size(), b = close.size();
      if (text.size() >= both + 2 && text[a] == ' ' && text[text.size() - b - 1] == ' ') ++a, ++b;
      edits.push_back({from, from + int64_t(a), ""});
      edits.push_back({to - int64_t(b), to, ""});
    } else {
      edits.push_back({from, from, open + " "});
      edits.push_back({to, to, " " + close});
    }
  }
  return apply(e, edits, editKind::editOther, nullptr);
}

// ---- rearranging lines ----

bool manipulateLines(Editor& e, Command c) {
  const rope::Text& t = e.view.text;
  std::vector<lineSpan> spans = selLines(e);
  // With one line there is nothing to rearrange, so the command then works on the whole text.
  if (spans.size() == 1 && spans[0].from == spans[0].to) spans[0] = {0, int(lastLine(t))};
  std::vector<Edit> edits;
  std::vector<std::pair<int64_t, int64_t>> ranges;  // each edit's old range
  std::vector<int64_t> breaks;                       // in each edit's text
  for (lineSpan s : spans) {
    const int64_t from = t.LineStart(s.from), to = t.LineEnd(s.to);
    // Holds the copied lines until they are joined below; the views in lines may point into it.
    std::deque<std::string> cut;
    std::vector<std::string_view> lines = lineViews(t, from, to, s.to - s.from + 1, cut);
    if (c == Command::SortLines) {
      std::stable_sort(lines.begin(), lines.end());  // merging compares less than std::sort, and comparing dominates
    } else if (c == Command::SortLinesCaseInsensitive) {
      // Lower-case copies used only for comparing; the lines themselves keep their case.
      std::vector<std::string> keys;
      keys.reserve(lines.size());
      for (std::string_view l : lines) {
        std::string k;
        k.reserve(l.size());
        for (size_t i = 0; i < l.size();) {
          utf8::Decoded d = utf8::DecodeRune(l, i);
          if (d.rune < 0x80) {
            k += char(d.rune >= 'A' && d.rune <= 'Z' ? d.rune + 32 : d.rune);
          } else if (d.rune == 0xFFFD && d.size == 1) {
            k += l[i];  // an invalid byte stays itself
          } else {
            utf8::AppendRune(k, unicode::ToLower(d.rune));
          }
          i += size_t(d.size);
        }
        keys.push_back(std::move(k));
      }
      // Sorts indices, so that keys and lines stay paired. Stability keeps lines that differ only
      // in case in their old order: "b", "A", "a" becomes "A", "a", "b".
      std::vector<size_t> order(lines.size());
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
      std::vector<std::string_view> sorted;
      sorted.reserve(lines.size());
      for (size_t i : order) sorted.push_back(lines[i]);
      lines = std::move(sorted);
    } else if (c == Command::ReverseLines) {
      std::reverse(lines.begin(), lines.end());
    } else {
      std::unordered_set<std::string_view> seen;
      seen.reserve(lines.size());
      // Keeps the first of equal lines. The set holds views of the line text and not of the
      // vector's elements, so shifting elements during the erase does not disturb it.
      std::erase_if(lines, [&](std::string_view l) { return !seen.insert(l).second; });
    }
    std::string joined;
    joined.reserve(size_t(to - from));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) joined += '\n';
      joined += lines[i];
    }
    edits.push_back({from, to, std::move(joined)});
    ranges.push_back({from, to});
    // At least 0, because lineViews returns one line or more and the first line is not removed as
    // a duplicate.
    breaks.push_back(int64_t(lines.size()) - 1);
  }
  // The break forms stay where they were while the lines move.
  auto codes = [&](const lineEnds& ends) {
    std::vector<std::string> out;
    for (size_t i = 0; i < spans.size(); ++i) {
      // Takes as many codes as the new text has breaks, from the top of the block. If 5 lines
      // shrink to 3, the first 2 codes are used.
      out.push_back(ends.codes.Slice(spans[i].from, spans[i].from + breaks[i]));
      if (int64_t(out.back().size()) < breaks[i]) out.back().resize(size_t(breaks[i]), codeLF);
    }
    return out;
  };
  const std::vector<sel> list = e.sels;
  int64_t newLen = t.Len();
  // The length after the edits, needed to limit offsets before the new text can be read.
  for (const Edit& ed : edits) newLen += int64_t(ed.Text.size()) - (ed.End - ed.Start);
  auto rule = [&](const offsetMap& map) {
    std::vector<sel> out = list;
    for (sel& s : out) {
      if (s.empty()) {
        // A caret keeps its byte offset instead of following its line.
        collapse(s, std::min(s.head, newLen));
        continue;
      }
      for (size_t i = 0; i < ranges.size(); ++i) {
        if (s.start() < ranges[i].first || s.end() > ranges[i].second + 1) continue;
        const int64_t a = map(ranges[i].first, false);
        // The selection grows to the whole rearranged block, and takes in the break behind it if
        // it did so before.
        int64_t h = a + int64_t(edits[i].Text.size());
        if (s.end() == ranges[i].second + 1) h = std::min(h + 1, newLen);
        s.anchor = a;
        s.head = h;
        break;
      }
    }
    return std::optional(out);
  };
  if (!applyEnds(e, edits, codes, editKind::editOther, rule)) return false;
  // A caret that kept its byte offset may now stand inside a character.
  std::vector<sel> out = e.sels;
  bool moved = false;
  for (sel& s : out) {
    if (!s.empty()) continue;
    // Done after the edit, because only the new text shows where its code points begin.
    const int64_t p = runeStart(e.view.text, s.head);
    if (p != s.head) collapse(s, p), moved = true;
  }
  if (moved) placeSels(e, std::move(out));
  return true;
}

// ---- case ----

namespace {

// A byte that is not UTF-8 stands for itself above the code point range, so that a case
// conversion writes it back as it was instead of as U+FFFD.
constexpr char32_t rawByte = 0x110000;

std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    // A stray byte 0xFF becomes 0x1100FF, which append turns back into 0xFF.
    out.push_back(d.rune == 0xFFFD && d.size == 1 ? rawByte + char32_t(uint8_t(s[i])) : d.rune);
    i += size_t(d.size);
  }
  return out;
}

void append(std::string& out, char32_t r) {
  if (r >= rawByte) {
    out += char(uint8_t(r - rawByte));
  } else {
    utf8::AppendRune(out, r);
  }
}

// Raw bytes must not reach the Unicode functions, as they lie outside the code point range.
char32_t caseOf(char32_t (*f)(char32_t), char32_t r) { return r >= rawByte ? r : f(r); }

std::string mapped(std::string_view s, char32_t (*f)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  for (char32_t r : runes(s)) append(out, caseOf(f, r));
  return out;
}

// Words split at "_", "-" and white space, and at case changes inside a run of letters.
std::vector<std::u32string> words(std::string_view s) {
  std::vector<std::u32string> out;
  std::u32string cur;
  std::vector<char32_t> rs = runes(s);
  for (size_t i = 0; i < rs.size(); ++i) {
    char32_t r = rs[i];
    if (r == '_' || r == '-' || unicode::IsSpace(r)) {
      // The clear is needed because a moved-from string has an unspecified value.
      if (!cur.empty()) out.push_back(std::move(cur)), cur.clear();
      continue;
    }
    if (unicode::IsUpper(r) && !cur.empty()) {
      char32_t prev = cur.back();
      // Splits before the last capital of a run when a small letter follows: "parseHTTPRequest"
      // gives "parse", "HTTP" and "Request". A digit is neither case, so "utf8Text" remains one
      // word.
      bool nextLower = i + 1 < rs.size() && unicode::IsLower(rs[i + 1]);
      if (unicode::IsLower(prev) || (unicode::IsUpper(prev) && nextLower))
        out.push_back(std::move(cur)), cur.clear();
    }
    cur.push_back(r);
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace

std::string convertCase(std::string_view text, Command c) {
  switch (c) {
    case Command::Uppercase: return mapped(text, unicode::ToUpper);
    case Command::Lowercase: return mapped(text, unicode::ToLower);
    case Command::TitleCase: {
      std::string out;
      bool afterWord = false;
      for (char32_t r : runes(text)) {
        append(out, caseOf(afterWord ? unicode::ToLower : unicode::ToTitle, r));
        // Digits and underscores continue a word, so "foo_bar" becomes "Foo_bar", while "foo-bar"
        // becomes "Foo-Bar". A raw byte ends the word.
        afterWord = r < rawByte && (unicode::IsLetter(r) || unicode::IsDigit(r) || r == '_');
      }
      return out;
    }
    default: break;
  }
  std::string out;
  // The remaining commands rebuild the text from its words, so the old separators, white space
  // included, are not carried over.
  std::vector<std::u32string> ws = words(text);
  for (size_t i = 0; i < ws.size(); ++i) {
    std::u32string& w = ws[i];
    for (char32_t& r : w) r = caseOf(unicode::ToLower, r);
    // words returns no empty word, so w[0] exists. "foo bar" becomes "fooBar" in camel case and
    // "FooBar" in Pascal case.
    if (c == Command::PascalCase || (c == Command::CamelCase && i > 0)) w[0] = caseOf(unicode::ToTitle, w[0]);
    if (i > 0 && c == Command::SnakeCase) out += '_';
    if (i > 0 && c == Command::KebabCase) out += '-';
    for (char32_t r : w) append(out, r);
  }
  return out;
}

bool convertCase(Editor& e, Command c) {
  const rope::Text& t = e.view.text;
  const std::string extra = e.wordChars();
  std::vector<sel> wide = e.sels;
  for (sel& s : wide) {
    if (!s.empty()) continue;
    auto [from, to] = wordAt(t, s.head, extra);
    s.anchor = from;
    s.head = to;
  }
  // Set before replaceEach so that it works on the widened selections. Merging matters when two
  // carets stand in one word, which would otherwise be converted twice.
  e.sels = mergeSels(std::move(wide));
  return replaceEach(e, editKind::editOther, true,
                     [&](size_t, const sel& s) { return convertCase(t.Slice(s.start(), s.end()), c); });
}

}  // namespace kestrava::editor
