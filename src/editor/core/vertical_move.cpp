// Vertical caret motion (Editor::verticalMove): rows down and up through wrapped and hidden
// lines with a goal x. A line outside the rows last shown is measured by its widths where
// they tell (view::plainOf), so that moving thousands of carets lays out none of their lines;
// a caret's own line and the next are read in one walk of the text.
#include <algorithm>
#include <optional>
#include <string>

#include "editor/core/editor.h"
#include "editor/view/lines.h"

namespace kestrava::editor {

namespace {

constexpr int64_t reachBack = 256;           // bytes read before a caret to find its line's start
constexpr int64_t longest = pieceBytes + 1;  // a plain line and its break are no longer

// Appends the bytes from `from` on until `breaks` line breaks at or after `counted` have
// been read (the last of them left out) or `limit` bytes are held; true when the text ended
// first.
bool readLines(const rope::Text& t, int64_t from, int64_t counted, int breaks, size_t limit,
               std::string& out) {
  int64_t pos = from;
  bool more = true;
  t.Chunks(from, t.Len(), [&](std::string_view p) {
    size_t cut = p.size();
    for (size_t i = size_t(std::clamp<int64_t>(counted - pos, 0, int64_t(p.size()))); breaks > 0;) {
      const size_t nl = p.find('\n', i);
      if (nl == std::string_view::npos) break;
      i = nl + 1;
      if (--breaks == 0) cut = nl;
    }
    out.append(p.substr(0, cut));
    pos += int64_t(p.size());
    more = breaks > 0 && out.size() < limit;
    return more;
  });
  return more;
}

// A line as vertical motion reads it: its layout, or its plain measure.
class motionLine {
 public:
  explicit motionLine(Editor& e) : v_(e.view), shown_(e.shown) {}

  // The line that holds a caret, read together with the line after it.
  void around(int line, int64_t offset) {
    constexpr size_t none = std::string_view::npos;
    std::string& b = bytes();
    b.clear();
    const int64_t from = std::max<int64_t>(offset - reachBack, 0);
    const bool ended = readLines(v_.text, from, offset, 2, size_t(offset - from + 2 * longest), b);
    const std::string_view w = b;
    const size_t at = size_t(offset - from);
    const size_t back = at == 0 ? none : w.rfind('\n', at - 1);
    next_ = -1;
    if (back == none && from > 0) return go(line, -1, std::nullopt);  // a long line: read alone
    const size_t start = back == none ? 0 : back + 1, nl = std::min(w.find('\n', at), w.size());
    if (nl < w.size()) {
      const size_t e2 = std::min(w.find('\n', nl + 1), w.size());
      if (e2 < w.size() || ended) {
        next_ = line + 1;
        nextStart_ = from + int64_t(nl) + 1;
        nextText_ = w.substr(nl + 1, e2 - nl - 1);
      }
    }
    // A line that goes on past what was read holds more than a plain line may.
    go(line, from + int64_t(start), w.substr(start, nl - start));
  }

  // Another line: the one after the caret's from what was read, else read now.
  void at(int line) {
    if (line == next_) {
      next_ = -1;
      go(line, nextStart_, nextText_);
    } else {
      go(line, line == line_ + 1 ? end() + 1 : -1, std::nullopt);
    }
  }

  int64_t start() const { return p_ ? p_->start : l_->start; }
  int rows() const { return p_ ? 1 : int(l_->rows.size()); }
  int64_t toDisp(int64_t offset) const { return p_ ? p_->toDisp(offset) : l_->toDisp(offset, true); }
  int64_t fromDisp(int64_t d) const { return p_ ? p_->fromDisp(d) : l_->fromDisp(d); }
  int rowOf(int64_t d) const { return p_ ? 0 : l_->rowOf(d); }
  double x(int row, int64_t d) const { return p_ ? v_.plainX(*p_, d) : v_.xOf(*l_, row, d); }
  int64_t dispAt(int row, double x) const { return p_ ? v_.plainDispAt(*p_, x) : v_.dispAt(*l_, row, x); }

 private:
  // One buffer for every motion: the lines read stay valid until the next read.
  static std::string& bytes() {
    thread_local std::string b;
    return b;
  }

  int64_t end() const { return start() + int64_t(p_ ? p_->text.size() : l_->text.size()); }

  // Measures a line outside the rows shown by its widths where they tell, else lays it out;
  // `text` is the line's when read already, `start` its start when known (-1: not).
  void go(int line, int64_t start, std::optional<std::string_view> text) {
    line_ = line;
    p_.reset();
    if (line < shown_.from || line > shown_.to) {
      if (!text) {
        if (start < 0) start = v_.text.LineStart(line);
        std::string& b = bytes();
        b.clear();
        readLines(v_.text, start, start, 1, size_t(longest), b);
        text = b;
      }
      p_ = v_.plainOf(line, start, *text);
    }
    if (!p_) l_ = &v_.line(line);
  }

  view& v_;
  lineSpan shown_;
  int line_ = -1;
  const lineLayout* l_ = nullptr;
  std::optional<plainLine> p_;
  int next_ = -1;  // the line read with the caret's, or -1
  int64_t nextStart_ = 0;
  std::string_view nextText_;
};

}  // namespace

std::pair<int64_t, double> Editor::verticalMove(int64_t offset, int n, double goal) {
  offset = std::clamp<int64_t>(offset, 0, view.text.Len());
  int line = int(view.text.LineOf(offset));
  motionLine l(*this);
  l.around(line, offset);
  const int64_t d = l.toDisp(offset - l.start());
  int row = l.rowOf(d);
  if (goal < 0) goal = l.x(row, d);
  const int lines = int(view.text.LineCount());
  for (; n > 0; --n) {
    if (row + 1 < l.rows()) {
      ++row;
      continue;
    }
    int next = line + 1;
    if (next < lines && view.heights.isHidden(next)) next = view.heights.hiddenSpan(next).to + 1;
    if (next >= lines) return {view.text.Len(), goal};
    line = next;
    l.at(line);
    row = 0;
  }
  for (; n < 0; ++n) {
    if (row > 0) {
      --row;
      continue;
    }
    int prev = line - 1;
    if (prev >= 0 && view.heights.isHidden(prev)) prev = view.heights.hiddenSpan(prev).from - 1;
    if (prev < 0) return {0, goal};
    line = prev;
    l.at(line);
    row = l.rows() - 1;
  }
  return {l.start() + l.fromDisp(l.dispAt(row, goal)), goal};
}

}  // namespace kestrava::editor
