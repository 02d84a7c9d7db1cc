/*
 * Keeps an undo step small by folding a new group of inverse edits into the one before. Undo
 * applies the newest group first, so a folded edit does the work of both at once. push() offers
 * each group to the last run; if all its edits relate to the folded ones in the same way, extend()
 * stores the combined edits and counts one shape, otherwise a new run starts. unfold() rebuilds
 * the groups from the shapes, so its arithmetic must stay the exact reverse of that in extend().
 */
#include "editor/document/step_groups.h"

#include <algorithm>
#include <string_view>

namespace kestrava::editor {

namespace {

// A run with this many bytes of folded texts takes no more groups: each fold rewrites them.
constexpr size_t maxFoldedText = size_t(1) << 20;

int64_t breaks(std::string_view s) { return int64_t(std::count(s.begin(), s.end(), '\n')); }

std::string_view viewOf(const std::string& s, size_t from, size_t to) {
  return std::string_view(s).substr(from, to - from);
}

}  // namespace

// ---- folding ----

void stepGroups::push(const std::vector<Edit>& edits, const std::vector<std::string>& codes, rope::Text held) {
  if (!held.Root() && !runs_.empty() && extend(runs_.back(), edits, codes)) return;
  runs_.push_back({packedEdits(edits, codes, std::move(held)), {}});
}

// Returns false with the run untouched when the group does not fit. Typing at 5 and then 6 gives
// the inverse deletions [5, 6) and [6, 7), which fold into [5, 7).
bool stepGroups::extend(run& r, const std::vector<Edit>& edits, const std::vector<std::string>& codes) {
  const bool withCodes = codes.size() == edits.size();
  const packedEdits& folded = r.folded;
  if (edits.empty() || edits.size() != folded.size() || withCodes != folded.hasCodes() || folded.held() ||
      folded.texts().size() > maxFoldedText)
    return false;
  const std::vector<packedHead> heads = folded.heads();
  auto codeOf = [&](size_t i) { return withCodes ? std::string_view(codes[i]) : std::string_view(); };

  // Whether edit i, whose output starts at a in the folded edit's text, has the shape.
  auto fits = [&](const shape& sh, size_t i, int64_t a) {
    const Edit& e = edits[i];
    const int64_t s = heads[i].start, end = heads[i].end;
    const int64_t text = int64_t(e.Text.size());
    if (e.End - e.Start != sh.range || text != sh.text) return false;
    if (!sh.inserted) {
      // The deletion must touch or lie inside the folded range, or the two could not become one
      // range.
      if (text != 0 || !codeOf(i).empty() || a < s || a > end) return false;
      return sh.off == (sh.fromEnd ? end - a : a - s);
    }
    // Only a pure insertion folds this way, and it must land within or at the edge of the text
    // this edit puts in.
    if (s != end || s < a || s > a + text) return false;
    // Codes are later cut by counting breaks, which works only with exactly one code per break.
    if (withCodes && int64_t(codeOf(i).size()) != breaks(e.Text)) return false;
    return sh.off == (sh.fromEnd ? a + text - s : s - a);
  };

  // The shapes the first edit could have; every other edit must share one.
  const Edit& first = edits[0];
  const int64_t range = first.End - first.Start, text = int64_t(first.Text.size());
  const int64_t a0 = first.Start, s0 = heads[0].start, e0 = heads[0].end;
  // Some candidates may have a negative distance; fits() drops them at the first edit.
  std::vector<shape> shapes = {
      {false, true, range, text, e0 - a0},
      {false, false, range, text, a0 - s0},
      {true, true, range, text, a0 + text - s0},
      {true, false, range, text, s0 - a0},
  };
  int64_t shift = 0;
  for (size_t i = 0; i < edits.size() && !shapes.empty(); ++i) {
    // Folded edits are placed in the text left by this group, so each start is moved by what the
    // group's earlier edits added or removed.
    const int64_t a = edits[i].Start + shift;
    std::erase_if(shapes, [&](const shape& sh) { return !fits(sh, i, a); });
    shift += int64_t(edits[i].Text.size()) - (edits[i].End - edits[i].Start);
  }
  if (shapes.empty()) return false;
  // The shape of the group before, else the nearest end: a run of keystrokes then keeps one.
  const shape* last = r.shapes.empty() ? nullptr : &r.shapes.back().first;
  // While typing forward, the distance from the end stays 0 and the one from the start grows 1, 2,
  // 3, so the end shape can be counted again and again.
  const shape sh = *std::min_element(shapes.begin(), shapes.end(), [&](const shape& x, const shape& y) {
    return std::pair(!(last && x == *last), x.off) < std::pair(!(last && y == *last), y.off);
  });

  packedEdits out(withCodes);
  std::string joined, joinedCodes;
  shift = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    const Edit& e = edits[i];
    const packedHead& h = heads[i];
    const std::string_view before = viewOf(folded.texts(), h.text, h.text + h.textSize);
    const std::string_view beforeCodes = viewOf(folded.codeBytes(), h.code, h.code + h.codeSize);
    if (!sh.inserted) {
      // The deletion widens the folded range; its text stays.
      out.add(h.start - shift, h.end - shift + sh.range, before, beforeCodes);
    } else {
      // The folded insertion goes into this edit's text at x.
      const size_t x = size_t(h.start - (e.Start + shift));
      const std::string_view lead = std::string_view(e.Text).substr(0, x);
      joined.assign(lead).append(before).append(e.Text, x);
      const std::string_view code = codeOf(i);
      // One code belongs to each break, so the breaks before the cut tell where the codes are cut.
      const size_t p = withCodes ? size_t(breaks(lead)) : 0;
      joinedCodes.assign(code.substr(0, p)).append(beforeCodes).append(code.substr(p));
      out.add(e.Start, e.End, joined, joinedCodes);
    }
    shift += int64_t(e.Text.size()) - (e.End - e.Start);
  }
  out.shrink();
  // Must come after the loop, because the views of the old texts and codes point into the run
  // being replaced.
  r.folded = std::move(out);
  if (!r.shapes.empty() && r.shapes.back().first == sh && r.shapes.back().second < UINT32_MAX)
    ++r.shapes.back().second;
  else
    r.shapes.emplace_back(sh, 1);
  return true;
}

// ---- unfolding ----

namespace {

// One folded edit while groups are taken off it: its range, and its text and codes as
// ranges of the run's strings.
struct foldedEdit {
  int64_t start, end;
  size_t text, textEnd, code, codeEnd;
};

}  // namespace

// Hands out the groups newest first and returns false once fn asks to stop. The edits and codes
// are reused for each group, so fn must copy what it wants to keep. The held text goes only with
// the run's oldest group.
bool stepGroups::unfold(const run& r, groupFn fn) {
  const std::string& texts = r.folded.texts();
  const std::string& codeBytes = r.folded.codeBytes();
  const bool withCodes = r.folded.hasCodes();
  std::vector<foldedEdit> at;
  at.reserve(r.folded.size());
  for (const packedHead& h : r.folded.heads())
    at.push_back({h.start, h.end, h.text, h.text + h.textSize, h.code, h.code + h.codeSize});
  const size_t n = at.size();
  std::vector<Edit> edits(n);
  std::vector<std::string> codes(withCodes ? n : 0);
  const std::vector<std::string>* codesOrNull = withCodes ? &codes : nullptr;

  for (size_t k = r.shapes.size(); k-- > 0;) {
    const shape& sh = r.shapes[k].first;
    for (uint32_t c = 0; c < r.shapes[k].second; ++c) {
      for (size_t i = 0; i < n; ++i) {
        foldedEdit& f = at[i];
        // All edits of a group share one shape, so the i edits before this one shifted the text by
        // i times the same amount.
        const int64_t shift = int64_t(i) * (sh.text - sh.range);
        Edit& e = edits[i];
        if (!sh.inserted) {
          // For [5, 7) with a range of 1 and distance 0 from the end, len is 1, the deletion comes
          // out as [6, 7), and [5, 6) stays for the older group.
          const int64_t len = f.end - f.start - sh.range;  // of the range before the deletion
          const int64_t rel = sh.fromEnd ? len - sh.off : sh.off;
          e.Start = f.start + rel;
          e.End = e.Start + sh.range;
          e.Text.clear();
          if (withCodes) codes[i].clear();
          f.start += shift;
          f.end = f.start + len;
          continue;
        }
        const size_t x = size_t(sh.fromEnd ? sh.text - sh.off : sh.off);
        // With "ab" folded from a newer "a" and an older "b", inner is 1: "a" becomes this group's
        // text and "b" remains.
        const size_t inner = f.textEnd - f.text - size_t(sh.text);  // the folded insertion's bytes
        const std::string_view lead = viewOf(texts, f.text, f.text + x);
        const std::string_view tail = viewOf(texts, f.text + x + inner, f.textEnd);
        e.Start = f.start;
        e.End = f.end;
        e.Text.assign(lead).append(tail);
        if (withCodes) {
          const size_t p = size_t(breaks(lead)), q = size_t(breaks(tail));
          codes[i]
              .assign(viewOf(codeBytes, f.code, f.code + p))
              .append(viewOf(codeBytes, f.codeEnd - q, f.codeEnd));
          f.code += p;
          f.codeEnd -= q;
        }
        f.start = f.end = f.start + shift + int64_t(x);
        // The start must move first, since textEnd is counted from it.
        f.text += x;
        f.textEnd = f.text + inner;
      }
      if (!fn(edits, codesOrNull, nullptr)) return false;
    }
  }
  // With all shapes taken off, what is left is the group that began the run.
  for (size_t i = 0; i < n; ++i) {
    const foldedEdit& f = at[i];
    edits[i] = {f.start, f.end, std::string(viewOf(texts, f.text, f.textEnd))};
    if (withCodes) codes[i].assign(viewOf(codeBytes, f.code, f.codeEnd));
  }
  return fn(edits, codesOrNull, r.folded.held());
}

void stepGroups::eachNewest(groupFn fn) const {
  for (size_t k = runs_.size(); k-- > 0;) {
    if (!unfold(runs_[k], fn)) return;
  }
}

// A run holds its first group plus one for each counted fold.
size_t stepGroups::size() const {
  size_t n = 0;
  for (const run& r : runs_) {
    ++n;
    for (const auto& [sh, count] : r.shapes) n += count;
  }
  return n;
}

// Works on the folded codes directly: the cuts in unfold() depend on breaks in the texts, not on
// code values.
void stepGroups::fillCodes(char code) {
  for (run& r : runs_) r.folded.fillCodes(code);
}

}  // namespace kestrava::editor
