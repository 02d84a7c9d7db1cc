/*
 * Counts and cuts the lines of a rope text and diffs two texts by them. The cutting walks the
 * leaves once and hands out views into them, copying just the lines that cross from one leaf to
 * the next. The diff takes its ranges from the count, so both must agree on what a final break
 * means.
 */
#include "editor/diffmodel/model_lines.h"

#include <algorithm>

namespace kestrava::editor {

int64_t modelCount(bool eol, const rope::Text& t) {
  const int64_t breaks = t.LineCount() - 1;
  if (!eol) return breaks + 1;
  if (t.Len() == 0 || t.ByteAt(t.Len() - 1) == '\n') return breaks;
  return breaks + 1;
}

void sliceLines(bool eol, const rope::Text& t, int64_t i, int64_t j, textLines& out) {
  out.views.clear();
  out.joined.clear();
  const int64_t breaks = t.LineCount() - 1;
  i = std::max<int64_t>(i, 0);
  j = std::min(j, breaks + 1);
  // The empty text yields no line even with eol off, where modelCount gives 1.
  if (i >= j || t.Len() == 0) return;
  const int64_t from = t.LineStart(i), to = j > breaks ? t.Len() : eol ? t.LineStart(j) : t.LineEnd(j - 1);
  out.views.reserve(size_t(j - i));
  std::string part;  // the start of a line that goes on in the next leaf
  bool split = false;
  auto joinPart = [&] {
    out.joined.push_back(std::move(part));
    out.views.push_back(out.joined.back());
    part.clear();
    split = false;
  };
  t.Chunks(from, to, [&](std::string_view s) {
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string_view::npos; start = nl + 1) {
      const std::string_view line = s.substr(start, (eol ? nl + 1 : nl) - start);
      // The line began in an earlier leaf, so its pieces are put together, and out.joined owns the
      // string the view points to.
      if (split) {
        part.append(line);
        joinPart();
      } else {
        out.views.push_back(line);
      }
    }
    if (start < s.size()) {
      part.append(s.substr(start));
      split = true;
    }
    return true;
  });
  // What follows the last break: with eol off always a line, perhaps empty.
  if (split) {
    joinPart();
  } else if (!eol) {
    out.views.emplace_back();
  }
}

std::vector<diff::Hunk> compareTexts(bool eol, const rope::Text& oldText, const rope::Text& newText) {
  textLines a, b;
  sliceLines(eol, oldText, 0, modelCount(eol, oldText), a);
  sliceLines(eol, newText, 0, modelCount(eol, newText), b);
  return diff::Lines(a.views, b.views);
}

}  // namespace kestrava::editor
