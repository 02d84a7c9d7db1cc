#include "editor/diffmodel/model_lines.h"

#include <algorithm>

namespace kestrava::editor {

int64_t modelCount(bool eol, const rope::Text& t) {
  const int64_t breaks = t.LineCount() - 1;
  if (!eol) return breaks + 1;
  if (t.Len() == 0 || t.ByteAt(t.Len() - 1) == '\n') return breaks;
  return breaks + 1;
}

void sliceLines(bool eol, const rope::Text& t, int64_t i, int64_t j, std::string& flat,
                std::vector<std::string_view>& out) {
  flat.clear();
  out.clear();
  const int64_t breaks = t.LineCount() - 1;
  i = std::max<int64_t>(i, 0);
  j = std::min(j, breaks + 1);
  if (i >= j || t.Len() == 0) return;
  const int64_t from = t.LineStart(i), to = j > breaks ? t.Len() : eol ? t.LineStart(j) : t.LineEnd(j - 1);
  flat.reserve(size_t(to - from));
  t.Chunks(from, to, [&](std::string_view s) {
    flat.append(s);
    return true;
  });
  // Cut after the text is complete, so that the views stay valid.
  out.reserve(size_t(j - i));
  size_t start = 0;
  while (start < flat.size() || (!eol && start == flat.size())) {
    const size_t nl = flat.find('\n', start);
    if (nl == std::string::npos) {
      if (start < flat.size() || !eol) out.emplace_back(flat.data() + start, flat.size() - start);
      break;
    }
    out.emplace_back(flat.data() + start, eol ? nl + 1 - start : nl - start);
    start = nl + 1;
  }
}

std::vector<diff::Hunk> compareTexts(bool eol, const rope::Text& oldText, const rope::Text& newText) {
  std::string a, b;
  std::vector<std::string_view> la, lb;
  sliceLines(eol, oldText, 0, modelCount(eol, oldText), a, la);
  sliceLines(eol, newText, 0, modelCount(eol, newText), b, lb);
  return diff::Lines(la, lb);
}

}  // namespace kestrava::editor
