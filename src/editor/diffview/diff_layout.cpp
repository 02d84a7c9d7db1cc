// The layout step of the diff view: which unchanged runs collapse, which blocks keep
// corresponding lines level, where the unified layout draws old lines, and the end marks.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "base/clock.h"
#include "editor/core/assist.h"
#include "editor/diffview/diff_state.h"

namespace kestrava::editor {

namespace {

using namespace std::chrono_literals;

constexpr float separatorHeight = 32;
constexpr Duration wrapBudget = 4ms;

// Annotation heights summed per line, sorted by line.
using lineSums = std::vector<std::pair<int, float>>;

lineSums sumsOf(const std::vector<DiffAnnotation>& anns, DiffSide side) {
  lineSums out;
  for (const DiffAnnotation& a : anns)
    if (a.Side == side) out.push_back({a.Line, a.Height});
  std::ranges::sort(out, {}, &std::pair<int, float>::first);
  lineSums merged;
  for (const auto& [line, h] : out) {
    if (!merged.empty() && merged.back().first == line) {
      merged.back().second += h;
    } else {
      merged.push_back({line, h});
    }
  }
  return merged;
}

float sumAt(const lineSums& s, int line) {
  auto it = std::ranges::lower_bound(s, line, {}, &std::pair<int, float>::first);
  return it != s.end() && it->first == line ? it->second : 0.f;
}

// Needs inclusive, ascending, disjoint spans. The first span ending at or after the line is the
// one candidate, and it holds the line if it also starts at or before it.
bool hiddenIn(const std::vector<lineSpan>& spans, int line) {
  auto it = std::ranges::lower_bound(spans, line, {}, &lineSpan::to);
  return it != spans.end() && it->from <= line;
}

block sticky(block b) {
  b.sticky = b.kind != blockAnnotation;
  return b;
}

// A spacer has no line range, so from carries the striped flag: 1 for the filler of missing lines,
// 0 for plain evening out.
block spacer(int line, bool below, float h, bool striped, int hunk) {
  block b;
  b.line = line, b.below = below, b.height = h, b.kind = blockSpacer, b.from = striped ? 1 : 0, b.hunk = hunk;
  return b;
}

block annotation(int line, float h) {
  block b;
  b.line = line, b.below = true, b.height = h, b.kind = blockAnnotation, b.id = line;
  return b;
}

// Spans must arrive in ascending order, since just the last one is compared. Touching spans join:
// {24, 29} followed by {30, 30} gives {24, 30}.
void addHidden(std::vector<lineSpan>& spans, lineSpan s) {
  if (!spans.empty() && spans.back().to + 1 >= s.from) {
    spans.back().to = std::max(spans.back().to, s.to);
  } else {
    spans.push_back(s);
  }
}

// A block above `line` when that line is shown, else below the side's last shown line
// (those go last).
void placeAbove(block b, int line, int shown, int fallback, std::vector<block>& blocks, std::vector<block>& tail) {
  if (line < shown) {
    b.line = line, b.below = false;
    blocks.push_back(b);
  } else {
    b.line = std::max(fallback, 0), b.below = true;
    tail.push_back(b);
  }
}

// The lines of the layout for one side, in pixels.
struct sideLines {
  editor::view& v;
  const lineSums& anns;
  std::vector<block>& blocks;
  float G;
  bool wrap;
  // Leaves annotations out. Both sides use the new side's line height, so equal row counts are
  // equally tall left and right.
  float height(int line) const { return G * float(wrap ? v.heights.wraps.rows(line) : 1); }
};

}  // namespace

// FNV-1a over the count, then each annotation's side, line and height bits, taken as 64-bit values
// with the low byte first. The annotation's text is left out because it does not affect the
// layout.
uint64_t annotationsKey(const std::vector<DiffAnnotation>& anns) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  mix(uint64_t(anns.size()));
  for (const DiffAnnotation& a : anns) {
    mix(uint64_t(a.Side));
    mix(uint64_t(int64_t(a.Line)));
    mix(uint64_t(std::bit_cast<uint32_t>(a.Height)));
  }
  return h;
}

void markEnd(editor::view& v, bool on, const std::string& mark) {
  const int64_t end = v.text.Len();
  auto it = std::ranges::find(v.inlays, uint8_t(inlayEndOfText), &inlay::kind);
  const bool has = it != v.inlays.end();
  // prepare comes through here on each call, so an unchanged mark has to return before the
  // laid-out lines are dropped below.
  if (on && has && it->text == mark && it->at == end) return;
  if (!on && !has) return;
  std::erase_if(v.inlays, [](const inlay& i) { return i.kind == inlayEndOfText; });
  if (on) {
    v.inlays.push_back({end, mark, inlayEndOfText, ""});
    sortInlays(v.inlays);
  }
  v.dropLines();
  v.invalidateStyledLines();
}

// Laying out the line is what fills in its row count, which is why the result of v.line is
// ignored. A line already measured costs one lookup.
void wrapLineNow(editor::view& v, int line) {
  if (!v.wrap || line < 0 || line >= v.heights.wraps.count() || line >= v.text.LineCount()) return;
  if (v.heights.wraps.extra[size_t(line)] != wrapRows::unmeasured) return;
  v.line(line);
}

editor::view* DiffState::oldTextView() {
  if (Layout == DiffUnified) return &oldView;
  return eds[0] ? &eds[0]->view : nullptr;
}

// A final break opens an empty last line, which read-only views hide: "a\nb\n" has 3 lines and
// shows 2, or 3 when editable. An empty text has no break and keeps its one line.
int DiffState::shownLines(const rope::Text& t) const {
  const int breaks = int(t.LineCount() - 1);
  if (!Editable && breaks >= 1 && t.ByteAt(t.Len() - 1) == '\n') return breaks;
  return breaks + 1;
}

// In patch mode the patch's own flags decide, not the last byte of the text.
bool DiffState::noNewlineAtEnd(const rope::Text& t, bool oldSide) const {
  if (Editable || t.Len() == 0) return false;
  if (partial) return oldSide ? partial->oldNoEOL : partial->newNoEOL;
  return t.ByteAt(t.Len() - 1) != '\n';
}

void DiffState::markEnds() {
  // An empty mark text is no mark: the view sets it before its first layout.
  auto mark = [this](editor::view& v, bool old) {
    markEnd(v, !endMark.empty() && noNewlineAtEnd(v.text, old), endMark);
  };
  if (eds[0]) mark(eds[0]->view, true);
  if (oldView.buf) mark(oldView, true);
  if (eds[1]) mark(eds[1]->view, false);
}

// Returns a gap for each unchanged run, empty ones included, so that gap j lies before hunk j and
// the last one is the tail. For 30 lines with one-line hunks at 5 and 20 and context 3, gap 1
// starts at 6 with n = 14 and hides 14 - 3 - 3 = 8 lines, 9 to 16.
std::vector<diffGap> DiffState::gaps(int nA, int nB) const {
  const std::vector<diff::Hunk>& hs = model.hunks();
  std::vector<diffGap> out;
  if (hs.empty() || partial) return out;
  // Zero stands for the default of 3 and a negative value for no context. keyOf repeats this rule,
  // and the two must agree.
  const int ctx = ContextLines > 0 ? ContextLines : ContextLines == 0 ? 3 : 0;
  auto spanHolding = [this](int line) -> const lineSpan* {
    auto it = std::ranges::lower_bound(revealed, line, {}, &lineSpan::to);
    return it != revealed.end() && it->from <= line ? &*it : nullptr;
  };
  out.reserve(hs.size() + 1);
  for (size_t j = 0; j <= hs.size(); ++j) {
    diffGap g;
    g.a = j ? int(hs[j - 1].A1) : 0;
    g.b = j ? int(hs[j - 1].B1) : 0;
    const int endA = j < hs.size() ? int(hs[j].A0) : nA;
    const int endB = j < hs.size() ? int(hs[j].B0) : nB;
    g.n = std::min(endA - g.a, endB - g.b);
    g.before = j == 0;
    g.after = j == hs.size();
    if (!ExpandUnchanged && g.n > 0) {
      // The start of the text has no hunk above it and the end has none below, so those edges keep
      // no context.
      int top = g.before ? 0 : ctx;
      // A revealed span counts when it holds the first line about to be hidden; the shown part
      // then reaches to its end. With g.a = 6, the span {9, 12} raises top from 3 to 7. The bottom
      // edge works the same way, and a span strictly inside the hidden part changes nothing.
      if (top < g.n)
        if (const lineSpan* s = spanHolding(g.a + top)) top = std::min(s->to - g.a + 1, g.n);
      int bottom = g.after ? 0 : ctx;
      if (bottom < g.n)
        if (const lineSpan* s = spanHolding(g.a + g.n - bottom - 1)) bottom = std::min(g.a + g.n - s->from, g.n);
      const int hidden = g.n - top - bottom;
      if (hidden >= 2) {
        g.hidden = hidden;
        g.hideA = g.a + top;
        g.hideB = g.b + top;
      }
    }
    out.push_back(g);
  }
  return out;
}

void DiffState::setSide(int side, std::vector<lineSpan> hidden, std::vector<block> blocks) {
  diffSide& s = sides[size_t(side)];
  // A missing list counts as empty. For equal content the old pointer and blocksV stay, so holders
  // can tell that nothing changed.
  const bool same = s.hide == hidden && (s.blks ? *s.blks == blocks : blocks.empty());
  if (same) return;
  s.hide = std::move(hidden);
  s.blks = std::make_shared<const std::vector<block>>(std::move(blocks));
  blocksV++;
}

// Gathers the inputs that decide whether prepare lays out again. A new setting that moves blocks
// has to be added here, or changing it would go unnoticed; revealed spans enter through expandV.
diffPrepared DiffState::keyOf(const editor::view& a, const editor::view& b) const {
  diffPrepared k;
  k.version = model.version();
  k.expandV = expandV;
  k.layout = Layout;
  k.context = ContextLines > 0 ? ContextLines : ContextLines == 0 ? 3 : 0;
  k.anns = annotationsKey(Annotations);
  k.wrapsA = a.heights.wraps.version;
  k.wrapsB = b.heights.wraps.version;
  k.lh = b.lineHeight;
  k.wrap = Wrap;
  k.expAll = ExpandUnchanged;
  k.inline_ = Inline;
  k.nOld = a.text.LineCount();
  k.nNew = b.text.LineCount();
  k.editable = Editable;
  return k;
}

// Returns true when the time budget ran out first. The scan position is kept in scan_ across
// frames and starts over when the model, a wrap width or the layout differs.
bool DiffState::measureHunkWraps(editor::view& a, editor::view& b) {
  const std::vector<diff::Hunk>& hs = model.hunks();
  wrapScan& s = scan_;
  if (s.version != model.version() || s.widthA != a.wrapWidth || s.widthB != b.wrapWidth || s.layout != Layout)
    s = {model.version(), a.wrapWidth, b.wrapWidth, Layout, 0, 0, false};
  auto measureRow = [&](const diff::Hunk& h, int64_t r) {
    if (r < h.A1 - h.A0) wrapLineNow(a, int(h.A0 + r));
    if (r < h.B1 - h.B0) wrapLineNow(b, int(h.B0 + r));
  };
  // The hunks within two viewport heights of what the new editor shows, at once.
  const Editor& ne = *eds[1];
  const double vh = std::max(ne.viewH, double(b.lineHeight));
  const int first = b.heights.lineAt(std::max(ne.scrollY - 2 * vh, 0.0));
  const int last = b.heights.lineAt(ne.scrollY + 3 * vh);
  const int64_t band = last - first + 1;
  // A pure deletion has B1 equal to B0; counting it as one new line lets its old lines be found
  // near the view.
  auto k = std::ranges::lower_bound(hs, int64_t(first), {}, [](const diff::Hunk& h) { return std::max(h.B1, h.B0 + 1); });
  for (; k != hs.end() && k->B0 <= last; ++k) {
    const int64_t from = std::max<int64_t>(first, k->B0) - k->B0;
    const int64_t rows = std::max(k->A1 - k->A0, k->B1 - k->B0);
    for (int64_t r = from; r < std::min(rows, from + band); ++r) measureRow(*k, r);
  }
  if (s.done) return false;
  // The others a few milliseconds per frame.
  const Clock& clock = b.clock ? *b.clock : SystemClock();
  const TimePoint deadline = clock.Now() + wrapBudget;
  int steps = 0;
  for (; s.hunk < hs.size(); ++s.hunk, s.row = 0) {
    const diff::Hunk& h = hs[s.hunk];
    const int64_t rows = std::max(h.A1 - h.A0, h.B1 - h.B0);
    for (; s.row < rows; ++s.row) {
      measureRow(h, s.row);
      // The clock is read once per 32 rows. The return skips the loop's own increment, so the row
      // is advanced by hand and the next frame does not repeat it.
      if (++steps % 32 == 0 && clock.Now() >= deadline) {
        ++s.row;
        ne.services.redraw();
        return true;
      }
    }
  }
  s.done = true;
  return false;
}

void DiffState::prepare() {
  model.update();
  markEnds();
  editor::view* av = oldTextView();
  if (!eds[1] || !av) return;
  editor::view& a = *av;
  editor::view& b = eds[1]->view;
  diffPrepared key = keyOf(a, b);
  if (prepared && *prepared == key && (!Wrap || scan_.done)) return;
  if (Wrap) {
    measureHunkWraps(a, b);
    // Measuring can change the wrap versions, so the key is taken again; storing the earlier one
    // would force another layout on the next call.
    key = keyOf(a, b);
    if (prepared && *prepared == key) return;
  }
  prepared = key;

  // The shown counts leave out the final empty line of a read-only text, the full counts include
  // it. Gaps end at the shown count, and the leftover line is hidden separately below.
  const int nA = shownLines(a.text), nB = shownLines(b.text);
  const int countA = int(a.text.LineCount()), countB = int(b.text.LineCount());
  gapList = gaps(nA, nB);
  std::vector<lineSpan> hideA, hideB;
  std::vector<block> blA, blB, tailA, tailB;
  for (size_t j = 0; j < gapList.size(); ++j) {
    const diffGap& g = gapList[j];
    if (g.hidden <= 0) continue;
    hideA.push_back({g.hideA, g.hideA + g.hidden - 1});
    hideB.push_back({g.hideB, g.hideB + g.hidden - 1});
    block sep;
    sep.height = separatorHeight, sep.kind = blockSeparator, sep.hunk = int(j), sep.id = g.a;
    // The block's range is half-open while the hidden spans are inclusive. Here hunk is the gap's
    // index and id the old line where the run starts.
    sep.from = g.hideA, sep.to = g.hideA + g.hidden;
    placeAbove(sep, g.hideA + g.hidden, nA, g.hideA - 1, blA, tailA);
    sep.from = g.hideB, sep.to = g.hideB + g.hidden;
    placeAbove(sep, g.hideB + g.hidden, nB, g.hideB - 1, blB, tailB);
  }
  if (countA > nA) addHidden(hideA, {nA, countA - 1});
  if (countB > nB) addHidden(hideB, {nB, countB - 1});
  if (partial) {
    for (size_t l = 0; l < partial->headers.size(); ++l) {
      block hd;
      hd.height = separatorHeight, hd.kind = blockHeader, hd.hunk = int(l), hd.id = int64_t(l);
      placeAbove(hd, partial->oldStarts[l], countA, countA - 1, blA, tailA);
      placeAbove(hd, partial->newStarts[l], countB, countB - 1, blB, tailB);
    }
  }
  if (Layout == DiffUnified) {
    unifiedBlocks(blB);
  } else {
    deletedTops.clear();
    alignSides(a, b, hideA, blA, blB);
  }
  auto finish = [](std::vector<block>& bl, std::vector<block>& tail) {
    bl.insert(bl.end(), tail.begin(), tail.end());
    for (block& x : bl) x = sticky(x);
  };
  finish(blB, tailB);
  if (Layout != DiffUnified) {
    finish(blA, tailA);
    setSide(0, std::move(hideA), std::move(blA));
  }
  setSide(1, std::move(hideB), std::move(blB));
}

// Adds a deleted block for each hunk with old lines, then the annotations. deletedTops keeps an
// entry per hunk, empty when nothing was deleted, because paintDeleted indexes it by hunk.
void DiffState::unifiedBlocks(std::vector<block>& blocks) {
  const std::vector<diff::Hunk>& hs = model.hunks();
  const editor::view& nv = eds[1]->view;
  const float G = nv.lineHeight;
  const int countB = int(nv.text.LineCount());
  const lineSums annA = sumsOf(Annotations, DiffOld);
  deletedTops.assign(hs.size(), {});
  for (size_t k = 0; k < hs.size(); ++k) {
    const diff::Hunk& h = hs[k];
    if (h.A1 <= h.A0) continue;
    std::vector<double>& tops = deletedTops[k];
    tops.reserve(size_t(h.A1 - h.A0 + 1));
    double y = 0;
    tops.push_back(y);
    for (int64_t x = h.A0; x < h.A1; ++x) {
      const int rows = Wrap ? oldView.heights.wraps.rows(int(x)) : 1;
      y += double(G) * rows + sumAt(annA, int(x));
      tops.push_back(y);
    }
    block d;
    d.kind = blockDeleted, d.from = int(h.A0), d.to = int(h.A1), d.hunk = int(k), d.height = float(y);
    d.below = h.B0 >= countB;
    d.line = d.below ? std::max(countB - 1, 0) : int(h.B0);
    blocks.push_back(d);
  }
  lineSums sums = sumsOf(Annotations, DiffNew);
  // An old annotation outside the hunks moves to the matching new line and adds to the heights
  // there. One on a deleted line is already part of its block.
  for (const auto& [line, h] : annA)
    if (std::optional<int64_t> n = model.newLineOf(line)) sums.push_back({int(*n), h});
  std::ranges::stable_sort(sums, {}, &std::pair<int, float>::first);
  for (size_t i = 0; i < sums.size();) {
    float h = 0;
    size_t j = i;
    for (; j < sums.size() && sums[j].first == sums[i].first; ++j) h += sums[j].second;
    blocks.push_back(annotation(sums[i].first, h));
    i = j;
  }
}

// Walks unchanged runs and hunks in turn down both sides and adds spacers so that matching lines
// start level. Each step has to leave the two sides equally tall, since the lines after it build
// on that.
void DiffState::alignSides(editor::view& a, editor::view& b, const std::vector<lineSpan>& hideA,
                           std::vector<block>& blocksA, std::vector<block>& blocksB) {
  const std::vector<diff::Hunk>& hs = model.hunks();
  const lineSums annA = sumsOf(Annotations, DiffOld), annB = sumsOf(Annotations, DiffNew);
  const float G = b.lineHeight;
  const sideLines A{a, annA, blocksA, G, Wrap}, B{b, annB, blocksB, G, Wrap};
  // At equal widths unchanged lines wrap alike, so their row counts need no comparing.
  const bool wrapsDiffer = Wrap && a.wrapWidth != b.wrapWidth;

  auto evenPair = [&](int x, int y) {
    // Testing the old side is enough, as a gap hides the same number of lines on both.
    if (hiddenIn(hideA, x)) return;
    const float e = sumAt(annA, x), g = sumAt(annB, y);
    const float l = wrapsDiffer ? A.height(x) : 0, h = wrapsDiffer ? B.height(y) : 0;
    if (e == 0 && g == 0 && l == h) return;
    const float R = std::max(l + e, h + g);
    if (e > 0) blocksA.push_back(annotation(x, e));
    if (g > 0) blocksB.push_back(annotation(y, g));
    if (R - l - e > 0) blocksA.push_back(spacer(x, true, R - l - e, false, 0));
    if (R - h - g > 0) blocksB.push_back(spacer(y, true, R - h - g, false, 0));
  };
  // Without different wraps only annotated lines need evening out.
  auto evenRun = [&](int x0, int y0, int n) {
    if (n <= 0) return;
    if (wrapsDiffer) {
      for (int i = 0; i < n; ++i) evenPair(x0 + i, y0 + i);
      return;
    }
    std::vector<int> at;
    for (const auto& [line, h] : annA)
      if (line >= x0 && line < x0 + n) at.push_back(line - x0);
    for (const auto& [line, h] : annB)
      if (line >= y0 && line < y0 + n) at.push_back(line - y0);
    std::ranges::sort(at);
    // A pair annotated on both sides is listed twice and would otherwise get its blocks twice.
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (int i : at) evenPair(x0 + i, y0 + i);
  };

  // Collects the height of rows missing on one side until a line of that side can carry it as one
  // spacer; last stays -1 until a line is placed.
  struct pending {
    float filler = 0;
    int last = -1;
  };
  int prevA = 0, prevB = 0;
  for (size_t k = 0; k < hs.size(); ++k) {
    const diff::Hunk& h = hs[k];
    evenRun(prevA, prevB, std::min(int(h.A0) - prevA, int(h.B0) - prevB));
    const int L = int(h.A1 - h.A0), M = int(h.B1 - h.B0), N = std::max(L, M);
    // The shorter side starts this many rows down, beside its partner line. With one old line,
    // three new ones and an offset of 2, ia runs -2, -1, 0: two rows of filler, then the old line.
    const int off = L == 0 || M == 0 || L == M ? 0 : int(model.wordsOf(int(k), Inline).offset);
    pending pa, pb;
    for (int r = 0; r < N; ++r) {
      const int ia = L < M ? r - off : r, ib = M < L ? r - off : r;
      const bool hasA = ia >= 0 && ia < L, hasB = ib >= 0 && ib < M;
      const int la = int(h.A0) + ia, lb = int(h.B0) + ib;
      const float ha = hasA ? A.height(la) + sumAt(annA, la) : 0;
      const float hb = hasB ? B.height(lb) + sumAt(annB, lb) : 0;
      const float R = std::max(ha, hb);
      auto place = [&](const sideLines& s, pending& p, bool has, int line, float lineH) {
        if (!has) {
          p.filler += R;
          return;
        }
        if (p.filler > 0) s.blocks.push_back(spacer(line, false, p.filler, true, int(k)));
        p.filler = 0;
        if (const float an = sumAt(s.anns, line); an > 0) s.blocks.push_back(annotation(line, an));
        if (R > lineH) s.blocks.push_back(spacer(line, true, R - lineH, false, int(k)));
        p.last = line;
      };
      place(A, pa, hasA, la, ha);
      place(B, pb, hasB, lb, hb);
    }
    auto flush = [&](const sideLines& s, pending& p, bool old, int start) {
      if (p.filler <= 0) return;
      const int count = int(s.v.text.LineCount());
      if (p.last >= 0) {
        s.blocks.push_back(spacer(p.last, true, p.filler, true, int(k)));
      } else if (start >= count || (old && start == count - 1 && s.v.text.Len() == 0)) {
        s.blocks.push_back(spacer(std::max(count - 1, 0), true, p.filler, true, int(k)));
      } else {
        s.blocks.push_back(spacer(start, false, p.filler, true, int(k)));
      }
    };
    flush(A, pa, true, int(h.A0));
    flush(B, pb, false, int(h.B0));
    prevA = int(h.A1), prevB = int(h.B1);
  }
  // The tail stops at the shown lines, because a hidden final line needs no evening out.
  evenRun(prevA, prevB, std::min(shownLines(a.text) - prevA, shownLines(b.text) - prevB));
}

}  // namespace kestrava::editor
