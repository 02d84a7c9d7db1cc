/*
 * Keeps a diff view's buffers, model and side editors in step with the fields its caller sets. The
 * hunk queries, revert, accept and editorOf() first run ensure(), so they work on an updated model
 * even after the caller swaps a buffer or flips Editable. Line selection and the choice of the
 * active hunk skip that step and use the state as it stands.
 */
#include "editor/diffview/diff_state.h"

#include <algorithm>
#include <cassert>

#include "kit/theme.h"

namespace kestrava::editor {

namespace {

// Counts decimal digits by repeated division: 1234 goes to 123, 12, 1 and gives 4. Zero and
// negative values give 1.
int digits(int64_t n) {
  int d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

const kit::Theme& lightRecord() {
  static const kit::Theme t = kit::LightTheme();
  return t;
}

}  // namespace

void DiffHunkActions::Revert() const {
  if (owner) owner->Revert(Index);
}

void DiffHunkActions::Keep() const {
  if (owner) owner->Accept(Index);
}

DiffState::DiffState() { renewSides(); }

// The editors leave the shared scroll and the decorators before those go.
DiffState::~DiffState() {
  // Members are destroyed in reverse order of declaration, so eds, declared before sides and
  // scroll, would otherwise outlive both.
  eds[0].reset();
  eds[1].reset();
}

void DiffState::renewSides() {
  for (int i = 0; i < 2; ++i) {
    sides[size_t(i)].d = this;
    sides[size_t(i)].old = i == 0;
    sides[size_t(i)].unified = i == 1 && Layout == DiffUnified;
  }
}

void DiffState::ensure() {
  if (!Old) Old = NewBuffer("");
  if (!New) New = NewBuffer("");
  // Patch data describes one pair of buffers; dropping prepared with it forces a new layout.
  if (partial && (partial->old != Old || partial->new_ != New)) {
    partial.reset();
    prepared.reset();
  }
  const bool eol = !Editable;
  if (model.oldBuffer() != Old || model.newBuffer() != New || model.eol() != eol) model.set(Old, New, eol);
  model.update();
  // The weak pointer locks to null once its buffer is gone, so a new buffer at a reused address
  // isn't mistaken for the old one.
  if (revealedOf.lock() != Old) {
    revealed.clear();
    revealedOf = Old;
    revealedVer = Old->Version();
    expandV++;
  }
  const uint64_t ver = Old->Version();
  if (ver == revealedVer) return;
  const Buffer::changeLists since = Old->changesSince(revealedVer);
  // Without a usable change list the spans can't be carried to the new version, so they are
  // dropped.
  if (!since.ok) {
    revealed.clear();
  } else {
    for (const changeList& list : since.lists) {
      for (lineSpan& s : revealed) {
        s.from = mapLine(s.from, list);
        s.to = mapLine(s.to, list);
      }
    }
    // Edits can make mapped spans touch or overlap; merging restores the sorted, merged form.
    revealed = mergeSpans(std::move(revealed));
  }
  revealedVer = ver;
  // expandV is part of the layout's key, so raising it makes the prepared layout stale.
  expandV++;
}

options DiffState::sideOptions(DiffSide side) {
  options o;
  o.diffSide = side == DiffOld ? 2 : 1;
  o.readOnly = side == DiffOld || !Editable;
  o.font = Font;
  o.lineHeight = LineHeight;
  o.tabSize = TabSize;
  o.wrap = Wrap;
  o.theme = Theme;
  o.bindings = Bindings;
  o.fitContent = FitContent;
  o.keepScrollbars = KeepScrollbars;
  o.hideScrollbars = NoScrollbars;
  o.renderFindBar = RenderFindBar;
  o.renderGoToLine = RenderGoToLine;
  o.scrollPastEnd = ScrollPastEnd && !FitContent;
  o.scrollMargin = 3;
  o.lineNumbers = NoLineNumbers ? LineNumbersHidden : LineNumbersAbsolute;
  // Both sides take the longer text's count, so their minimum digits agree: 120 and 12000 lines
  // give 5 on each.
  const int64_t lines = std::max(Old ? Old->LineCount() : 1, New ? New->LineCount() : 1);
  o.minDigits = std::max(3, digits(lines));
  o.whitespace = WhitespaceNone;
  o.autoClose = true;
  o.cursorShape = CursorBar;
  // The decorator and the sign column, which the element adds as well, so that an editor
  // laid out before its first build already shows the layout.
  renewSides();
  o.decor = &sides[side == DiffOld ? 0 : 1];
  o.signs = Indicators == DiffSigns;
  return o;
}

Editor& DiffState::editorOf(DiffSide side) {
  assert(side <= DiffNew && "a diff view has two sides");
  if (side > DiffNew) side = DiffNew;
  ensure();
  std::unique_ptr<Editor>& e = eds[side];
  if (!e) e = std::make_unique<Editor>();
  const std::shared_ptr<Buffer>& buf = side == DiffOld ? Old : New;
  // Options are passed only on this initialisation; a later call with the same buffer just syncs.
  if (e->buf() != buf || e->sels.empty()) e->init(buf, &lightRecord(), sideOptions(side));
  e->sync();
  return *e;
}

std::vector<DiffHunk> DiffState::Hunks() {
  ensure();
  std::vector<DiffHunk> out;
  out.reserve(model.hunks().size());
  for (const diff::Hunk& h : model.hunks()) out.push_back({int(h.A0), int(h.A1), int(h.B0), int(h.B1)});
  return out;
}

std::pair<int64_t, int64_t> DiffState::Stats() {
  ensure();
  return model.stats();
}

bool DiffState::Comparing() {
  ensure();
  return model.comparing();
}

void DiffState::Revert(int hunk) {
  ensure();
  model.revert(hunk);
}

void DiffState::Accept(int hunk) {
  ensure();
  model.accept(hunk);
}

std::tuple<DiffSide, int, int, bool> DiffState::SelectedLines() const {
  return {selected.Side, selected.Start, selected.End, hasSel};
}

void DiffState::SetSelectedLines(DiffSide side, int start, int end, bool present) {
  selected = {side, std::min(start, end), std::max(start, end)};
  hasSel = present;
}

// With 4 to 9 selected, extending to 2 gives 2 to 9, and extending to 6 gives 4 to 6. A plain
// press on the only selected line clears the selection, without a callback.
void DiffState::selectLine(DiffSide side, int line, bool extend) {
  if (extend && hasSel && selected.Side == side) {
    if (line < selected.Start) {
      selected.Start = line;
    } else {
      selected.End = line;
    }
  } else if (hasSel && selected == DiffLineRange{side, line, line}) {
    hasSel = false;
  } else {
    selected = {side, line, line};
    hasSel = true;
  }
  if (OnLineSelection && hasSel) OnLineSelection(selected.Side, selected.Start, selected.End);
}

int DiffState::activeHunk() {
  const bool uni = Layout == DiffUnified;
  // The pointer takes precedence over the caret. Unified layout skips editor 0, since side 1 shows
  // both texts.
  for (int i = uni ? 1 : 0; i < 2; ++i) {
    Editor* e = eds[size_t(i)].get();
    if (!e || !e->pointerIn || e->hoverLine < 0) continue;
    int k;
    if (uni) {
      k = model.hunkAtNew(e->hoverLine);
    } else {
      k = sides[size_t(i)].hunkOf(e->hoverLine);
      if (k < 0 && i == 1) k = model.hunkAtNew(e->hoverLine);
    }
    if (k >= 0) return k;
  }
  Editor* n = eds[1].get();
  if (n && n->focused && !n->sels.empty())
    return model.hunkAtNew(n->view.text.LineOf(n->sels[n->primary()].head));
  return -1;
}

}  // namespace kestrava::editor
