// The decorator of a diff side: each line's colours, sign, number and changed words from the
// model and the layout, presses on lines and blocks, and the end of a frame.
#include <algorithm>

#include "editor/diffview/diff_state.h"
#include "editor/element/line_paint.h"
#include "kit/events.h"

namespace kestrava::editor {

namespace {

// Weighs the channels by their share in perceived brightness, on a scale of 0 to 255: #282C34
// gives about 44 and counts as dark, white gives 255.
bool darkBackground(kit::Color c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b < 128; }

// The last start at or before the line, as an index; -1 when the line lies before all.
int lastStartAtOrBefore(const std::vector<int>& starts, int line) {
  return int(std::upper_bound(starts.begin(), starts.end(), line) - starts.begin()) - 1;
}

}  // namespace

// Null without a state or before the side's editor exists, so callers have to check it.
Editor* diffSide::editor() const {
  if (!d) return nullptr;
  return d->eds[old ? 0 : 1].get();
}

bool diffSide::empty() const {
  const Editor* e = editor();
  return !e || e->view.text.Len() == 0;
}

// The derived colours are kept until the editor's theme differs by value. Without an editor the
// theme last seen stands in. colorsOf_ is brought up to date as well, which lineStyle relies on.
const diffColors& diffSide::colors() {
  const Editor* e = editor();
  const Theme& t = e ? e->theme : colorsOf_;
  if (!colorsSet_ || !(t == colorsOf_)) {
    colorsOf_ = t;
    colors_ = t.diff(darkBackground(t.Background));
    colorsSet_ = true;
  }
  return colors_;
}

modelSide diffSide::changes() { return {d ? &d->model : nullptr, old}; }

// The hunk holding the line on this side, or -1. Ends are exclusive, so a pure insertion, whose
// old range is empty as in 1 to 1, matches no old line.
int diffSide::hunkOf(int line) {
  if (!d) return -1;
  const std::vector<diff::Hunk>& hs = d->model.hunks();
  auto it = old ? std::ranges::upper_bound(hs, int64_t(line), {}, &diff::Hunk::A1)
                : std::ranges::upper_bound(hs, int64_t(line), {}, &diff::Hunk::B1);
  if (it == hs.end() || (old ? it->A0 : it->B0) > line) return -1;
  return int(it - hs.begin());
}

bool diffSide::knowsHunk(int k) { return d && k >= 0 && size_t(k) < d->model.hunks().size(); }

// Builds the look in layers: the change's colours first, then the options that take parts away,
// and the selection last. The order matters, as a selected line has to stay visible with
// NoBackground set.
lineLook diffSide::lineStyle(int line) {
  lineLook look;
  if (!d) return look;
  const diffColors& c = colors();
  if (hunkOf(line) >= 0) {
    look.bg = old ? c.deletedLine : c.addedLine;
    look.gutter = old ? c.deletedGutter : c.addedGutter;
    look.number = look.bar = old ? c.deleted : c.added;
    look.sign = old ? "-" : "+";
  }
  // Only the fills go; the sign and the number's colour stay.
  if (d->NoBackground) look.bg = look.gutter = {};
  if (d->Indicators != DiffBar) look.bar = {};
  const DiffLineRange& s = d->selected;
  if (d->hasSel && s.Side == side() && line >= s.Start && line <= s.End) {
    const kit::Color base = colorsOf_.Background;
    // The selection tints whatever fill is left, or the plain background where there is none, so a
    // selected changed line still shows its change.
    look.bg = mixLab(look.bg.visible() ? look.bg : base, colorsOf_.Modified, 0.18f);
    look.gutter = mixLab(look.gutter.visible() ? look.gutter : base, colorsOf_.Modified, 0.30f);
    look.number = colorsOf_.Modified;
  }
  return look;
}

int diffSide::number(int line) {
  if (empty()) return -1;
  if (d && d->partial) {
    const std::vector<int>& starts = old ? d->partial->oldStarts : d->partial->newStarts;
    const std::vector<int>& file = old ? d->partial->oldFile : d->partial->newFile;
    if (const int k = lastStartAtOrBefore(starts, line); k >= 0) return line - starts[size_t(k)] + file[size_t(k)] + 1;
  }
  return line + 1;
}

// Reads the old excerpts whichever side it is called on, so the new side can number the deleted
// lines it shows in the unified layout.
int diffSide::oldNumber(int line) {
  if (d && d->partial) {
    const int k = lastStartAtOrBefore(d->partial->oldStarts, line);
    if (k >= 0) return line - d->partial->oldStarts[size_t(k)] + d->partial->oldFile[size_t(k)] + 1;
  }
  return line + 1;
}

// Empty when inline changes are off, outside hunks, and for a changed line without an entry.
std::vector<diff::diffRange> diffSide::words(int line) {
  if (!d || d->Inline == DiffInlineOff) return {};
  const int k = hunkOf(line);
  if (k < 0) return {};
  const diff::hunkWords& w = d->model.wordsOf(k, d->Inline);
  const auto& m = old ? w.oldWords : w.newWords;
  auto it = m.find(line);
  return it == m.end() ? std::vector<diff::diffRange>{} : it->second;
}

std::vector<double> diffSide::deletedTops(const block& b) {
  if (!d || b.hunk < 0 || size_t(b.hunk) >= d->deletedTops.size()) return {};
  return d->deletedTops[size_t(b.hunk)];
}

// Reads oldView and not an editor; a line out of range gives an empty text.
std::string diffSide::oldLineText(int line) {
  if (!d || line < 0 || line >= d->oldView.text.LineCount()) return {};
  return d->oldView.text.Line(line);
}

int diffSide::oldRows(int line) { return d ? d->oldView.heights.wraps.rows(line) : 1; }

void diffSide::paintSign(kit::Painter& p, Editor& e, std::string_view text, float x, float y, kit::Color c) {
  const kit::LayoutPtr l = e.view.shaped.get(text);
  paintShaped(e, p, *l, x, y, c);
}

void diffSide::endFrame() {
  // oldView takes part only in the unified layout, so no other layout has a frame of it to end.
  if (unified && d) d->oldView.endFrame();
}

// Returns whether the event was taken. A deleted block takes all events, even those with no
// effect, so that none passes through to the text; other blocks take none. Without a block a press
// selects its line, and its x is not tested.
bool diffSide::blockInput(Editor& e, const block* b, const kit::InputEvent& ev, kit::Rect r) {
  if (!d) return false;
  const kit::PointerDown* press = ev.as<kit::PointerDown>();
  const bool extend = press && (press->mods & kit::ModShift);
  if (b && b->kind == blockDeleted) {
    if (press && press->pos.x < e.gutterW && d->LineSelection && size_t(b->hunk) < d->deletedTops.size()) {
      const std::vector<double>& tops = d->deletedTops[size_t(b->hunk)];
      const int lines = b->to - b->from;
      // The tops hold each line's top and at least one entry more; a shorter list does not fit
      // this block and is left alone.
      if (lines > 0 && int(tops.size()) > lines) {
        // The row is the last whose top is at or above the press: with tops 0, 20 and 40, a press
        // 45 pixels down gives row 2. The clamp sends presses above or below the rows to the first
        // or last one.
        const auto past = std::upper_bound(tops.begin(), tops.begin() + lines, double(press->pos.y - r.y));
        const int i = std::clamp(int(past - tops.begin()) - 1, 0, lines - 1);
        d->selectLine(DiffOld, b->from + i, extend);
      }
    }
    return true;
  }
  if (b) return false;
  if (!press || !d->LineSelection || empty()) return false;
  // The press is in the editor's coordinates; adding the scroll offset turns it into a document
  // position.
  const int line = e.view.heights.lineAt(double(press->pos.y) + e.scrollY);
  d->selectLine(side(), line, extend);
  return true;
}

void diffSide::paintBlock(kit::Painter& p, Editor& e, const block& b, kit::Rect r, double) {
  if (b.kind == blockDeleted) {
    paintDeleted(p, e, b, r);
  } else if (b.kind == blockSpacer && b.from) {
    const float gw = float(e.gutterW);
    fillerStripes(p, {r.x + gw, r.y, r.w - gw, r.h}, e.theme.Text.withAlpha(e.theme.Text.a / 255.0 * 0.07));
  }
}

void fillerStripes(kit::Painter& p, kit::Rect r, kit::Color c) {
  const kit::Rect vis = p.visibleRect();
  const float x0 = std::max(r.x, vis.x), x1 = std::min(r.right(), vis.right());
  const float y0 = std::max(r.y, vis.y), y1 = std::min(r.bottom(), vis.bottom());
  if (x0 >= x1 || y0 >= y1) return;
  // Lines where x + y is a multiple of 8 from the block's lower-left corner, so that the
  // pattern moves with the block.
  const double origin = double(r.x) + double(r.bottom());
  // x + y is constant along a stripe and lies between lo and hi within the clipped rectangle. For
  // x 10, y 0, width 60 and height 40 the origin is 50, so the first value is 10 and the last at
  // most 110.
  const double lo = double(x0) + y0, hi = double(x1) + y1;
  for (double s = origin + 8 * std::ceil((lo - origin) / 8); s <= hi; s += 8) {
    // Cuts the stripe to the rectangle. One that only touches a corner has no length and is
    // skipped, as with the value 10 in that rectangle.
    const double ax = std::max(double(x0), s - y1), bx = std::min(double(x1), s - y0);
    if (ax >= bx) continue;
    p.line({float(ax), float(s - ax)}, {float(bx), float(s - bx)}, c, 1);
  }
}

}  // namespace kestrava::editor
