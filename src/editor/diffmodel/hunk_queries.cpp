// What the model answers about its lines and hunks: the lines the line diff sees, which
// hunk a line belongs to, the lines hunks cover, and the edits that make one side of a hunk
// equal to the other.
#include <algorithm>

#include "editor/diffmodel/diff_model.h"
#include "editor/diffmodel/model_lines.h"

namespace kestrava::editor {

namespace {

// With eol off this is also the index of the last line; with eol on and a final break it is one
// past it.
int64_t lineBreaks(const rope::Text& t) { return t.LineCount() - 1; }

// The start of a line; a line past the last break stands for the end of the text.
int64_t startOf(const rope::Text& t, int64_t line) {
  return line > lineBreaks(t) ? t.Len() : t.LineStart(std::max<int64_t>(line, 0));
}

}  // namespace

int64_t diffModel::count(const rope::Text& t) const { return modelCount(eol_, t); }

std::vector<std::string> diffModel::lines(const rope::Text& t, int64_t i, int64_t j) const {
  textLines got;
  sliceLines(eol_, t, i, j, got);
  return {got.views.begin(), got.views.end()};
}

bool diffModel::sameLine(const rope::Text& t, int64_t i, int64_t j) const {
  if (t.Line(i) != t.Line(j)) return false;
  if (!eol_) return true;
  // The last line without a break differs from the same text with one.
  const int64_t last = t.LineCount() - 1;
  const bool open = t.Len() > 0 && t.ByteAt(t.Len() - 1) != '\n';
  return (open && i == last) == (open && j == last);
}

std::vector<diff::Hunk> diffModel::compare(const rope::Text& oldText, const rope::Text& newText) const {
  return compareTexts(eol_, oldText, newText);
}

int diffModel::hunkAt(int64_t line, bool oldSide) const {
  auto start = [oldSide](const diff::Hunk& h) { return oldSide ? h.A0 : h.B0; };
  auto end = [oldSide](const diff::Hunk& h) { return oldSide ? h.A1 : h.B1; };
  // Skips the hunks that lie wholly before the line. A hunk empty exactly at the line also has its
  // end at the line, and the test on the start is what keeps it from being skipped.
  auto it = std::partition_point(hunks_.begin(), hunks_.end(),
                                 [&](const diff::Hunk& h) { return end(h) <= line && start(h) < line; });
  if (it != hunks_.end()) {
    const int64_t s = start(*it), e = end(*it);
    if ((s <= line && line < e) || (s == e && s == line)) return int(it - hunks_.begin());
  }
  if (line == lineBreaks(oldSide ? oldText_ : newText_)) return pastEnd(oldSide);
  return -1;
}

int diffModel::pastEnd(bool oldSide) const {
  if (hunks_.empty()) return -1;
  const diff::Hunk& h = hunks_.back();
  const int64_t s = oldSide ? h.A0 : h.B0, e = oldSide ? h.A1 : h.B1;
  // A hunk empty on this side can start one past the last line, where no line of its own can show
  // it; hunkAt and hunksTouching then let the last line answer for it.
  if (s == e && s >= lineBreaks(oldSide ? oldText_ : newText_) + 1) return int(hunks_.size()) - 1;
  return -1;
}

std::optional<int64_t> diffModel::newLineOf(int64_t oldLine) const {
  int64_t shift = 0;
  for (const diff::Hunk& h : hunks_) {
    if (h.A0 <= oldLine && oldLine < h.A1) return std::nullopt;
    if (h.A1 > oldLine) break;
    shift = h.B1 - h.A1;
  }
  return oldLine + shift;
}

std::vector<int> diffModel::hunksTouching(int64_t first, int64_t last) const {
  std::vector<int> out;
  for (size_t k = 0; k < hunks_.size(); ++k) {
    const diff::Hunk& h = hunks_[k];
    if (h.B0 > last) break;
    if (first < h.B1 || (h.B0 == h.B1 && h.B0 >= first)) out.push_back(int(k));
  }
  if (last >= lineBreaks(newText_)) {
    const int p = pastEnd(false);
    if (p >= 0 && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  return out;
}

int diffModel::status(int64_t line) const {
  const int i = hunkAtNew(line);
  if (i < 0) return 0;
  const diff::Hunk& h = hunks_[size_t(i)];
  if (h.B0 == h.B1) return 3;
  return h.A0 == h.A1 ? 1 : 2;
}

std::pair<int64_t, int64_t> diffModel::stats() const {
  int64_t added = 0, removed = 0;
  for (const diff::Hunk& h : hunks_) added += h.B1 - h.B0, removed += h.A1 - h.A0;
  return {added, removed};
}

const diff::hunkWords& diffModel::wordsOf(int i, uint8_t mode) {
  static const diff::hunkWords none;
  if (i < 0 || i >= int(hunks_.size())) return none;
  const diff::Hunk& h = hunks_[size_t(i)];
  // The key holds line numbers and not the text, so an entry is good only for the texts it was
  // made from.
  const wordKey key{h.A0, h.A1, h.B0, h.B1, mode};
  auto it = words_.find(key);
  if (it == words_.end()) it = words_.emplace(key, diff::wordsOfHunk(h, mode, oldText_, newText_)).first;
  return it->second;
}

Edit diffModel::hunkEdit(int64_t a0, int64_t a1, int64_t b0, int64_t b1, const rope::Text& source,
                         const rope::Text& target) const {
  // Each line carries its own break here, so whole lines are swapped from start to start with no
  // break to add or remove.
  if (eol_)
    return {startOf(target, b0), startOf(target, b1), source.Slice(startOf(source, a0), startOf(source, a1))};
  const std::string text = a0 < a1 ? source.Slice(source.LineStart(a0), source.LineEnd(a1 - 1)) : "";
  if (b0 < b1 && a0 < a1) return {target.LineStart(b0), target.LineEnd(b1 - 1), text};
  if (b0 < b1) {
    // The target's lines go, with the break on one side of them.
    if (b1 <= lineBreaks(target)) return {target.LineStart(b0), target.LineStart(b1), ""};
    if (b0 <= 0) return {0, target.Len(), ""};
    return {target.LineEnd(b0 - 1), target.Len(), ""};
  }
  // The text carries its break behind it when a line follows, and in front of it when it goes
  // after the last line.
  if (b0 <= lineBreaks(target)) return {target.LineStart(b0), target.LineStart(b0), text + "\n"};
  return {target.Len(), target.Len(), "\n" + text};
}

std::vector<diff::Hunk> diffModel::mergeHunks(std::vector<diff::Hunk> list) {
  std::stable_sort(list.begin(), list.end(), [](const diff::Hunk& x, const diff::Hunk& y) {
    return x.B0 != y.B0 ? x.B0 < y.B0 : x.A0 < y.A0;
  });
  std::vector<diff::Hunk> out;
  out.reserve(list.size());
  for (const diff::Hunk& h : list) {
    if (h.A0 == h.A1 && h.B0 == h.B1) continue;
    // The sort has to come first because each hunk is compared with just the last one kept. Hunks
    // join only when they touch on both sides.
    if (!out.empty() && h.A0 == out.back().A1 && h.B0 == out.back().B1) {
      out.back().A1 = h.A1;
      out.back().B1 = h.B1;
    } else {
      out.push_back(h);
    }
  }
  return out;
}

}  // namespace kestrava::editor
