#include "editor/view/display_text.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "editor/view/replacements.h"
#include "editor/view/view.h"

namespace kestrava::editor {

namespace {

// A tab or a bidirectional control: the line needs segments even without inlays.
bool needsSegments(std::string_view t) {
  if (t.find('\t') != std::string_view::npos) return true;
  for (size_t i = t.find('\xE2'); i != std::string_view::npos; i = t.find('\xE2', i + 1)) {
    if (isBidiControl(utf8::DecodeRune(t, i).rune)) return true;
  }
  return false;
}

int64_t runes(std::string_view s) { return utf8::RuneCount(s); }

// Builds the display text of one line; the state of the walk in one place.
struct builder {
  lineLayout& l;
  std::span<const inlay> ins;
  int tabSize;
  int64_t r = 0, p = 0, col = 0;
  size_t ii = 0;

  void flush() {
    if (p >= r) return;
    l.segs.push_back({int64_t(l.disp.size()), p, r, dispText});
    l.disp.append(l.text, size_t(p), size_t(r - p));
  }

  // Whether a replacement covers the line offset strictly inside its range: at the start of
  // a line a range from an earlier line goes on, at the end one that goes on to the next.
  bool covered(int64_t at) const {
    const int64_t o = l.start + at;
    return std::any_of(l.reps.begin(), l.reps.end(),
                       [&](const Replacement& r) { return r.Start < o && o < r.End; });
  }

  // Skips the inlays before `at` (they fell inside a replaced range) and shows those at it,
  // unless a replacement covers `at` as well.
  void inlaysAt(int64_t at) {
    while (ii < ins.size() && ins[ii].at - l.start < at) ++ii;
    if (ii < ins.size() && ins[ii].at - l.start == at && covered(at)) {
      while (ii < ins.size() && ins[ii].at - l.start == at) ++ii;
      return;
    }
    for (; ii < ins.size() && ins[ii].at - l.start == at; ++ii) {
      flush();
      dispSeg s{int64_t(l.disp.size()), at, at, dispInlay};
      s.inlay = int(ii);
      s.ghost = ins[ii].kind == inlaySuggestion || ins[ii].kind == inlayTrailing;
      l.segs.push_back(s);
      l.disp += ins[ii].text;
      col += runes(ins[ii].text);
      p = at;
    }
  }

  // Shows the replacements that start at r; a range that began on an earlier line starts at 0.
  void replacementsAt(size_t& ri) {
    const int64_t n = int64_t(l.text.size());
    while (ri < l.reps.size()) {
      const Replacement& rep = l.reps[ri];
      const int64_t from = std::max<int64_t>(rep.Start - l.start, 0);
      if (from < r) {  // overlaps one shown before it
        ++ri;
        continue;
      }
      if (from > r) return;
      const int64_t u = std::clamp<int64_t>(rep.End - l.start, r, n);
      flush();
      std::string_view shown = rep.Start < l.start ? std::string_view()
                               : rep.Content       ? std::string_view("\xEF\xBF\xBC")
                                                   : std::string_view(rep.Text);
      dispSeg s{int64_t(l.disp.size()), r, u, dispReplacement};
      s.rep = int(ri++);
      l.segs.push_back(s);
      l.disp += shown;
      col += runes(shown);
      p = u;
      if (u > r) {
        r = u;
        inlaysAt(u);
      }
    }
  }

  // A tab, or a control shown as a mark: a segment of its own standing for one character.
  void single(dispKind kind, int size, int width) {
    flush();
    l.segs.push_back({int64_t(l.disp.size()), r, r + size, kind});
    if (kind == dispTab)
      l.disp.append(size_t(width), ' ');
    else
      utf8::AppendRune(l.disp, bidiMark);
    col += width;
    r += size;
    p = r;
  }

  void run() {
    const std::string& t = l.text;
    const int64_t n = int64_t(t.size());
    size_t ri = 0;
    for (;;) {
      inlaysAt(r);
      replacementsAt(ri);
      if (r >= n) break;
      const utf8::Decoded d = utf8::DecodeRune(t, size_t(r));
      if (d.rune == '\t') {
        single(dispTab, 1, tabWidth(col, tabSize));
      } else if (isBidiControl(d.rune)) {
        single(dispMark, d.size, 1);
      } else {
        ++col;
        r += d.size;
      }
    }
    flush();
  }
};

int64_t segEnd(const lineLayout& l, size_t i) {
  return i + 1 < l.segs.size() ? l.segs[i + 1].disp : int64_t(l.disp.size());
}

}  // namespace

bool isBidiControl(char32_t r) { return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069); }

std::span<const inlay> view::inlaysIn(int64_t from, int64_t to) const {
  auto lo = std::lower_bound(inlays.begin(), inlays.end(), from,
                             [](const inlay& i, int64_t at) { return i.at < at; });
  auto hi = std::upper_bound(lo, inlays.end(), to, [](int64_t at, const inlay& i) { return at < i.at; });
  return {lo, hi};
}

void view::display(lineLayout& l) {
  l.segs.clear();
  l.disp.clear();
  const int64_t end = l.start + int64_t(l.text.size());
  const view& lists = parent ? *parent : *this;  // a sub-view shows its parent's
  std::span<const inlay> ins = lists.inlaysIn(l.start, end);
  std::span<const Replacement> rs = replsIn(lists, l.start, end);
  l.reps.assign(rs.begin(), rs.end());
  if (ins.empty() && rs.empty() && !needsSegments(l.text)) {
    l.disp = l.text;
    return;
  }
  builder{l, ins, tabSize}.run();
}

// Walks from the last segment back: where an offset has two display positions (before and
// after an inlay, at a replacement's edge) the earlier segments decide.
int64_t lineLayout::toDisp(int64_t o, bool after) const {
  o = std::clamp<int64_t>(o, 0, int64_t(text.size()));
  if (segs.empty()) return o;
  int64_t ans = int64_t(disp.size());
  for (size_t i = segs.size(); i-- > 0;) {
    const dispSeg& s = segs[i];
    const int64_t end = segEnd(*this, i);
    switch (s.kind) {
      case dispText:
        if (s.from < o && o <= s.to) return s.disp + o - s.from;
        break;
      case dispTab:
      case dispMark:
        if (o == s.to) return end;
        break;
      case dispInlay:
        if (o == s.from && after && !s.ghost) return end;
        break;
      case dispReplacement:
        if (s.from == s.to) break;  // an empty range maps nothing
        if (o == s.to) return end;
        if (s.from < o && o < s.to) return after ? end : s.disp;
        break;
    }
    if (o == s.from && !(s.kind == dispReplacement && s.from == s.to)) {
      ans = s.disp;  // before this segment, unless an earlier one shows the offset too
      continue;
    }
    if (s.from < o) return ans;
  }
  return ans;
}

int64_t lineLayout::fromDisp(int64_t d) const {
  d = std::max<int64_t>(d, 0);
  if (segs.empty()) return std::min<int64_t>(d, int64_t(text.size()));
  auto it =
      std::upper_bound(segs.begin(), segs.end(), d, [](int64_t x, const dispSeg& s) { return x < s.disp; });
  if (it == segs.begin()) return 0;
  const size_t i = size_t(it - segs.begin()) - 1;
  const dispSeg& s = segs[i];
  const int64_t w = segEnd(*this, i) - s.disp, in = d - s.disp;
  switch (s.kind) {
    case dispText: return std::min(s.to, s.from + in);
    case dispTab:
    case dispMark: return w / 2 < in ? s.to : s.from;  // the second half belongs after the character
    case dispReplacement:
      // A range shown as nothing stands before whatever follows it, as toDisp of its end says.
      return w == 0 || w / 2 < in ? s.to : s.from;
    default: return s.from;
  }
}

bool lineLayout::replaced(int64_t o) const {
  return std::any_of(segs.begin(), segs.end(),
                     [&](const dispSeg& s) { return s.kind == dispReplacement && s.from <= o && o < s.to; });
}

std::vector<faceRun>& view::facesOf(const lineLayout& l, std::vector<faceRun>& buf) {
  buf.clear();
  auto faceOf = [&](syntax::TokenKind k) { return size_t(k) < faces.size() ? faces[size_t(k)] : uint8_t(0); };
  bool anyFace = false, anyObj = false;
  if (styled) {
    for (const syntax::Token& t : l.toks) {
      const uint8_t face = faceOf(t.Kind);
      const int64_t end = l.toDisp(t.End, false);
      if (buf.empty() || (face != buf.back().face && buf.back().end < end))
        buf.push_back({end, face, 0});
      else
        buf.back().end = std::max(buf.back().end, end);
      anyFace = anyFace || face != 0;
    }
    if (!anyFace) buf.clear();
  }
  for (size_t i = 0; i < l.segs.size(); ++i) {
    const dispSeg& s = l.segs[i];
    const int64_t end = segEnd(l, i);
    if (end <= s.disp) continue;
    if (s.kind == dispInlay) {
      if (!buf.empty()) buf = setRun(buf, s.disp, end, 0, 0);
    } else if (s.kind == dispReplacement) {
      const Replacement& r = l.reps[size_t(s.rep)];
      if (r.Content) {
        buf = setRun(buf, s.disp, end, 0, r.Width > 0 ? r.Width : lineHeight);
        anyObj = true;
      } else if (!buf.empty()) {
        auto tok = std::find_if(l.toks.begin(), l.toks.end(),
                                [&](const syntax::Token& t) { return t.End > s.from; });
        buf = setRun(buf, s.disp, end, faceOf(tok == l.toks.end() ? syntax::TokenPlain : tok->Kind), 0);
      }
    }
  }
  if (!anyFace && !anyObj) buf.clear();
  return buf;
}

std::vector<faceRun> setRun(std::span<const faceRun> runs, int64_t from, int64_t to, uint8_t face,
                            float obj) {
  if (from >= to) return {runs.begin(), runs.end()};
  std::vector<faceRun> out;
  out.reserve(runs.size() + 2);
  auto add = [&](int64_t end, uint8_t f, float o) {
    if (end <= (out.empty() ? 0 : out.back().end)) return;
    if (!out.empty() && out.back().face == f && out.back().obj == o)
      out.back().end = end;
    else
      out.push_back({end, f, o});
  };
  int64_t start = 0;
  for (const faceRun& r : runs) {
    if (start < from) add(std::min(r.end, from), r.face, r.obj);
    if (r.end > from && start < to) add(std::min(r.end, to), face, obj);
    if (r.end > to) add(r.end, r.face, r.obj);
    start = std::max(start, r.end);
  }
  if (start < to) {
    if (start < from) add(from, 0, 0);
    add(to, face, obj);
  }
  return out;
}

}  // namespace kestrava::editor
