/*
 * Moves the caret between changed regions and puts old text back for the ones under the
 * selections. Both commands first ask shownModel which diff applies and on which side of it the
 * editor stands. Navigation only reads the hunks' start lines, while reverting refreshes the
 * model, checks that it matches the buffer and turns the touched hunks into edits for a single
 * apply call.
 */
#include "editor/core/hunks.h"

#include <algorithm>
#include <vector>

#include "editor/core/line_ops.h"
#include "editor/core/typing.h"

namespace kestrava::editor {

// The editor's own diff wins over a diff view's. There the buffer is the new side, hence false;
// the empty result has a null model, which callers must test.
modelSide shownModel(const Editor& e) {
  if (e.gitDiff) return {e.gitDiff.get(), false};
  if (e.o.decor && e.o.decor->isDiffSide()) return e.o.decor->changes();
  return {};
}

bool gotoHunk(Editor& e, int direction) {
  const modelSide shown = shownModel(e);
  if (!shown.model || shown.model->hunks().empty()) return false;
  const std::vector<diff::Hunk>& hs = shown.model->hunks();
  const rope::Text& t = e.view.text;
  const int64_t current = t.LineOf(e.sels[e.primary()].head);
  auto start = [&](const diff::Hunk& h) { return shown.oldSide ? h.A0 : h.B0; };
  // The hunks are sorted on both sides; the first one starting after the current line.
  auto after =
      std::partition_point(hs.begin(), hs.end(), [&](const diff::Hunk& h) { return start(h) <= current; });
  const diff::Hunk* to = nullptr;
  if (direction > 0) {
    to = after != hs.end() ? &*after : &hs.front();
  } else {
    auto before =
        std::partition_point(hs.begin(), hs.end(), [&](const diff::Hunk& h) { return start(h) < current; });
    to = before != hs.begin() ? &*(before - 1) : &hs.back();
  }
  // The cap keeps the line valid when a hunk starts at the very end of the text.
  const int64_t at = t.LineStart(std::min(start(*to), t.LineCount() - 1));
  e.setSels({e.newSel(at, at)}, revealCentre);
  return true;
}

bool revertHunks(Editor& e) {
  const modelSide shown = shownModel(e);
  if (!shown.model || shown.oldSide || e.o.readOnly) return false;
  diffModel& m = *shown.model;
  // Hunk offsets fit only the texts they were computed from.
  m.update();
  // After the update the model must describe this very buffer at the version the view shows;
  // otherwise its line numbers could point at other text.
  if (!m.current() || m.newBuffer() != e.buf() || m.newVer() != int64_t(e.view.version)) return false;
  std::vector<int> picked;
  // Two selections can touch the same hunk, and reverting it twice would produce overlapping
  // edits, so each index is picked once.
  std::vector<bool> seen(m.hunks().size());
  for (const lineSpan& span : selLines(e)) {
    for (int i : m.hunksTouching(span.from, span.to)) {
      if (!seen[size_t(i)]) seen[size_t(i)] = true, picked.push_back(i);
    }
  }
  if (picked.empty()) return false;
  std::vector<Edit> edits;
  edits.reserve(picked.size());
  for (int i : picked) {
    const diff::Hunk& h = m.hunks()[size_t(i)];
    edits.push_back(m.hunkEdit(h.A0, h.A1, h.B0, h.B1, m.oldText(), m.newText()));
  }
  // Hands the edits to apply in ascending order of Start, whatever order the selections brought
  // the hunks in.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.Start < b.Start; });
  return apply(e, edits, editKind::editOther, nullptr);
}

}  // namespace kestrava::editor
