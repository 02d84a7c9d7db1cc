/*
 * Maps an input method's UTF-16 ranges onto the editor's byte offsets and back, and writes
 * composed or committed text into the document. Writes run inside e.retry and reach setMarked or
 * commit, which pick the byte ranges with targets and pass them to replaceRanges. The composition
 * lives in e.marked and e.markedActive: setMarked fills them, targets reads them so that the next
 * write replaces the same text, and commit or UnmarkText clears them. Queries for text, selection,
 * bounds or a point's index sync the editor first, so that their offsets fit the current text.
 */
#include "editor/core/text_input_client.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "editor/core/editor.h"
#include "editor/core/run.h"
#include "editor/core/typing.h"
#include "editor/document/line_endings.h"
#include "kit/events.h"

namespace kestrava::editor {

namespace {

std::optional<byteSpan> bytesOf(const Editor& e, kit::Utf16Range r) {
  if (r.start < 0) return std::nullopt;
  int64_t lo = std::max(0, std::min(r.start, r.end)), hi = std::max(r.start, r.end);
  return byteSpan{e.view.text.FromUTF16(lo), e.view.text.FromUTF16(hi)};
}

kit::Utf16Range unitsOf(const Editor& e, int64_t a, int64_t b) {
  return {int(e.view.text.UTF16(a)), int(e.view.text.UTF16(b))};
}

// The byte offset in s of UTF-16 unit u; a unit inside a pair falls to its code point's start.
int64_t byteOfUnitIn(std::string_view s, int64_t u) {
  // In "é😀" (2 and 4 bytes, 1 and 2 units), unit 3 gives byte 6, while unit 2, inside the pair,
  // stops at byte 2. A unit past the end gives s.size().
  size_t at = 0;
  for (int64_t units = 0; at < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, at);
    units += utf8::UTF16Len(d.rune);
    if (units > u) break;
    at += size_t(d.size);
  }
  return int64_t(at);
}

// The bytes that turning CR LF into LF removes before offset k of s.
int64_t removedBefore(std::string_view s, int64_t k) {
  // A pair counts as soon as k is past its CR. In "a\r\nb", k = 3 gives 1, and so does k = 2,
  // between CR and LF, which puts that offset just before the LF.
  int64_t n = 0;
  for (int64_t i = 0; i + 1 < int64_t(s.size()) && i < k; ++i) {
    if (s[size_t(i)] == '\r' && s[size_t(i) + 1] == '\n') ++n;
  }
  return n;
}

std::optional<kit::Utf16Range> marked(const Editor& e) {
  if (!e.markedActive || e.marked.empty()) return std::nullopt;
  // A composition at one explicit range stores a single entry even with several selections, so the
  // primary's index may exceed the list and is clamped.
  size_t i = std::min(e.primary(), e.marked.size() - 1);
  return unitsOf(e, e.marked[i].start, e.marked[i].end);
}

// The ranges a write replaces: an explicit range elsewhere than the selection and the
// composition applies only there; otherwise every composition range or every selection.
std::vector<byteSpan> targets(const Editor& e, kit::Utf16Range r) {
  if (std::optional<byteSpan> b = bytesOf(e, r)) {
    const sel& p = e.sels[e.primary()];
    // A range equal to the primary's marked range stands for the whole composition, so it falls
    // through to the list below and reaches the copies at the other carets too.
    std::optional<kit::Utf16Range> m = marked(e);
    kit::Utf16Range ordered{std::min(r.start, r.end), std::max(r.start, r.end)};
    if ((b->start != p.start() || b->end != p.end()) && (!m || ordered != *m)) return {*b};
  }
  std::vector<byteSpan> out;
  if (e.markedActive && !e.marked.empty()) {
    for (const markRange& m : e.marked) out.push_back({m.start, m.end});
    return out;
  }
  for (const sel& s : e.sels) out.push_back({s.start(), s.end()});
  return out;
}

bool atSelection(const Editor& e, kit::Utf16Range r) {
  std::optional<byteSpan> b = bytesOf(e, r);
  if (!b) return true;
  const sel& p = e.sels[e.primary()];
  return b->start == p.start() && b->end == p.end();
}

// Sorted, inside the text, and clipped so that none overlaps the one before.
void tidy(std::vector<byteSpan>& ranges, int64_t len) {
  auto byStart = [](const byteSpan& a, const byteSpan& b) { return a.start < b.start; };
  if (!std::is_sorted(ranges.begin(), ranges.end(), byStart))
    std::stable_sort(ranges.begin(), ranges.end(), byStart);
  // Each range starts no earlier than the last one ended: {2, 6} and {4, 8} become {2, 6} and {6,
  // 8}. Since last never exceeds len, the clamp bounds stay ordered.
  int64_t last = 0;
  for (byteSpan& s : ranges) {
    s.start = std::clamp(s.start, last, len);
    s.end = std::clamp(s.end, s.start, len);
    last = s.end;
  }
}

void setMarked(Editor& e, std::string_view raw, kit::Utf16Range inner, kit::Utf16Range r) {
  if (e.o.readOnly) return;
  std::vector<byteSpan> ranges = targets(e, r);
  std::string t = readEnds(raw).first;
  int64_t u0 = std::max(0, std::min(inner.start, inner.end)),
          u1 = std::max(0, std::max(inner.start, inner.end));
  int64_t b0 = byteOfUnitIn(raw, u0), b1 = byteOfUnitIn(raw, u1);
  int64_t len = int64_t(t.size());
  // The inner range counts units of the raw text, but t has lost its CRs. For "a\r\nb" with units
  // 3 to 4, bytes 3 and 4 become 2 and 3 in "a\nb".
  int64_t s0 = std::min(len, b0 - removedBefore(raw, b0)), s1 = std::min(len, b1 - removedBefore(raw, b1));
  // The same test as in replaceRanges, taken before the write, because the write replaces e.sels.
  const bool single = ranges.size() == 1 && e.sels.size() > 1;
  replaceRanges(e, ranges, t, uint8_t(editKind::editComposing), s0, s1);
  // The buffer had moved on and nothing was written. The old marked ranges stay, so a repeated
  // call still finds the composition it has to replace.
  if (e.stale) return;
  e.markedActive = !t.empty();
  e.marked.clear();
  if (t.empty()) return;
  if (single) {
    // The primary was placed s0 bytes into the new text, so stepping back by s0 finds where that
    // text begins.
    int64_t m = e.sels[e.primary()].start() - s0;
    e.marked.push_back({m, m + len});
    return;
  }
  for (const sel& s : e.sels) e.marked.push_back({s.start() - s0, s.start() - s0 + len});
}

void commit(Editor& e, kit::Utf16Range r, std::string_view text) {
  if (e.o.readOnly) return;
  // With neither a range nor a composition this is ordinary typing, and insert adds bracket
  // pairing and outdenting, which the path below does not do.
  if (r.start < 0 && !e.markedActive) {
    insert(e, text);
    return;
  }
  std::vector<byteSpan> ranges = targets(e, r);
  std::string t = readEnds(text).first;
  replaceRanges(e, ranges, t, uint8_t(editKind::editComposing), -1, -1);
  if (e.stale) return;
  e.marked.clear();
  e.markedActive = false;
  endGroup(e);
  afterTyping(e, t);
}

}  // namespace

bool replaceRanges(Editor& e, std::vector<byteSpan> ranges, std::string_view text, uint8_t kind, int64_t s0,
                   int64_t s1) {
  if (ranges.empty()) return false;
  tidy(ranges, e.view.text.Len());
  std::vector<Edit> edits;
  edits.reserve(ranges.size());
  for (const byteSpan& s : ranges) edits.push_back({s.start, s.end, std::string(text)});
  const int64_t len = int64_t(text.size());
  const std::vector<sel> old = e.sels;
  const size_t primary = e.primary();
  const bool single = ranges.size() == 1 && old.size() > 1;
  return apply(e, edits, editKind(kind), [&](const offsetMap& map) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    out.reserve(std::max(old.size(), ranges.size()));
    if (single) {
      // Mapped to stay before the inserted text, so p is the start of the new copy and s0 and s1
      // can be added to it.
      int64_t p = map(ranges[0].start, false);
      for (size_t i = 0; i < old.size(); ++i) {
        const sel& s = old[i];
        if (i == primary) {
          out.push_back(s0 >= 0 ? sel{p + s0, p + s1, -1, s.id} : sel{p + len, p + len, -1, s.id});
        } else {
          out.push_back({map(s.anchor, true), map(s.head, true), s.goal, s.id});
        }
      }
      return out;
    }
    // Sum of the length changes so far. Replacing {2, 4} and {6, 7} by 3 bytes puts the copies at
    // 2 and 7, and the carets after them at 5 and 10.
    int64_t shift = 0;
    for (size_t j = 0; j < ranges.size(); ++j) {
      int64_t q = ranges[j].start + shift;
      int64_t id = j < old.size() ? old[j].id : ++e.nextID;
      out.push_back(s0 >= 0 ? sel{q + s0, q + s1, -1, id} : sel{q + len, q + len, -1, id});
      shift += len - (ranges[j].end - ranges[j].start);
    }
    return out;
  });
}

unitText textForRange(Editor& e, kit::Utf16Range r) {
  e.sync();
  byteSpan b = bytesOf(e, r).value_or(byteSpan{});
  return {e.slice(b.start, b.end), unitsOf(e, b.start, b.end)};
}

unitBounds boundsForRange(Editor& e, kit::Utf16Range r) {
  e.sync();
  std::optional<byteSpan> b = bytesOf(e, r);
  if (!b) return {r, false, {}};
  caretBox a = e.caretRect(b->start);
  // A start that lies wholly above or below the viewport counts as not found.
  if (!a.visible || a.y + a.h - e.scrollY < 0 || a.y - e.scrollY > e.viewH) return {r, false, {}};
  double w = 1;
  if (b->end > b->start) {
    caretBox z = e.caretRect(b->end);
    // The width spans the range only when both ends share a row. A range that runs on to another
    // row keeps the width 1 at its start.
    if (z.visible && z.y == a.y) w = std::max(z.x - a.x, 1.0);
  }
  return {r, true, {float(e.textX + a.x - e.scrollX), float(a.y - e.scrollY), float(w), float(a.h)}};
}

std::string textInputClient::TextForRange(kit::Utf16Range r) { return textForRange(e_, r).text; }

kit::Utf16Range textInputClient::Selection() {
  e_.sync();
  const sel& p = e_.sels[e_.primary()];
  return unitsOf(e_, p.start(), p.end());
}

bool textInputClient::SelectionReversed() {
  e_.sync();
  const sel& p = e_.sels[e_.primary()];
  return p.head < p.anchor;
}

kit::Utf16Range textInputClient::MarkedRange() { return marked(e_).value_or(kit::Utf16Range{-1, -1}); }

void textInputClient::ReplaceText(kit::Utf16Range r, const std::string& text) {
  // The host's onInput hook sees only plain typing at the selection. If it returns true the text
  // is consumed and the document stays unchanged.
  if (!e_.markedActive && atSelection(e_, r) && e_.o.onInput) {
    if (e_.o.onInput(kit::InputEvent{kit::TextInput{text}, {}})) return;
  }
  e_.retry([&] {
    commit(e_, r, text);
    return true;
  });
}

void textInputClient::SetMarkedText(const std::string& text, kit::Utf16Range sel, kit::Utf16Range replace) {
  e_.retry([&] {
    setMarked(e_, text, sel, replace);
    return true;
  });
}

void textInputClient::UnmarkText() {
  // The composed text stays in the document as it is; only the record of its ranges goes, so the
  // next write no longer replaces it.
  e_.marked.clear();
  e_.markedActive = false;
  if (e_.buf()) e_.buf()->endGroup();
}

kit::Rect textInputClient::BoundsForRange(kit::Utf16Range r) { return boundsForRange(e_, r).rect; }

int textInputClient::IndexForPoint(kit::Point p) {
  e_.sync();
  return int(e_.view.text.UTF16(e_.offsetAt(p.x - e_.textX + e_.scrollX, p.y + e_.scrollY)));
}

}  // namespace kestrava::editor
