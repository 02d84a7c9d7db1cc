/*
 * Keeps undo and redo as two stacks of transactions, each holding groups of edits that lead from
 * one state of the text to the next. recordEdit adds the inverse of a fresh edit to the undo
 * stack, and step takes the newest transaction from one stack, applies it and stores the inverses
 * on the other. rebaseOver shifts both stacks across an edit that is not itself recorded, and
 * drops the steps that it overlaps. The pure helpers do the offset arithmetic for this with spans,
 * which give a range in the old text and the size of what replaces it.
 */
#include "editor/document/history.h"

#include <algorithm>
#include <atomic>

#include "rope/share.h"

namespace kestrava::editor {

ownerID newOwnerID() {
  // The increment comes first, so ids start at 1, and being atomic it gives concurrent callers
  // different ids.
  static std::atomic<ownerID> next{0};
  return ++next;
}

// ---- pure helpers ----

spanList spansOf(const changeList& changes) {
  spanList out;
  out.reserve(changes.size());
  for (const change& c : changes) out.push_back({c.oldStart, c.oldEnd, c.newEnd - c.newStart});
  return out;
}

// The returned edits are in positions of the new text. If "bc" at 1 to 3 became "X", the inverse
// replaces 1 to 2 with "bc".
inverted inverse(const changeList& changes, const rope::Text& oldText, const lineEnds& oldEnds,
                 const std::string& restore) {
  inverted out;
  out.edits.reserve(changes.size());
  out.codes.reserve(changes.size());
  // A single large removal is kept as a piece of the old rope instead of a copied string. Its edit
  // then carries empty text, so whoever replays or moves the edit must take the text from held.
  const bool hold = changes.size() == 1 && changes[0].oldEnd - changes[0].oldStart >= heldFrom;
  for (size_t i = 0; i < changes.size(); ++i) {
    const change& c = changes[i];
    if (hold) {
      out.held = rope::Text(rope::SubRope(oldText.Root(), c.oldStart, c.oldEnd));
      out.edits.push_back({c.newStart, c.newEnd, ""});
    } else {
      out.edits.push_back({c.newStart, c.newEnd, oldText.Slice(c.oldStart, c.oldEnd)});
    }
    std::string codes = oldEnds.codes.Slice(c.oldLine, c.oldEndLine);
    // A nonzero entry adds one code after those of the replaced lines; restore may be shorter than
    // the change list.
    if (i < restore.size() && restore[i] != 0) codes.push_back(restore[i]);
    out.codes.push_back(std::move(codes));
  }
  return out;
}

// Both lists are sorted and refer to the same text. The result has the edits as they apply after
// the spans, and the spans as they apply after the edits. For edit 5 to 5 and a span replacing 2
// to 4 with 5 bytes, the edit moves to 8.
std::optional<rebased> rebaseEdits(const std::vector<Edit>& edits, const spanList& spans) {
  rebased out;
  out.edits.reserve(edits.size());
  out.spans.reserve(spans.size());
  size_t i = 0, j = 0;
  int64_t spanShift = 0, editShift = 0;
  while (i < edits.size() || j < spans.size()) {
    // The comparison is strict, so at equal insertion points the span goes first and the edit
    // lands behind its text. Ranges that merely touch do not conflict.
    if (i < edits.size() && (j == spans.size() || edits[i].Start < spans[j].end)) {
      const Edit& e = edits[i++];
      if (j < spans.size() && spans[j].start < e.End) return std::nullopt;
      out.edits.push_back({e.Start + spanShift, e.End + spanShift, e.Text});
      editShift += int64_t(e.Text.size()) - (e.End - e.Start);
    } else {
      const span& s = spans[j++];
      out.spans.push_back({s.start + editShift, s.end + editShift, s.n});
      spanShift += s.n - (s.end - s.start);
    }
  }
  return out;
}

// Describes the way back: ranges in the text after the edits, with the size each had before.
// Replacing 2 to 4 with three bytes gives the span 2 to 5 with size 2.
spanList madeSpans(const std::vector<Edit>& edits) {
  spanList out;
  out.reserve(edits.size());
  int64_t shift = 0;
  for (const Edit& e : edits) {
    int64_t len = int64_t(e.Text.size());
    out.push_back({e.Start + shift, e.Start + shift + len, e.End - e.Start});
    shift += len - (e.End - e.Start);
  }
  return out;
}

// first leads from X to Y and second from Y to Z; the result leads straight from X to Z. Inserting
// 3 bytes at 2 and then deleting 4 to 6 gives one span, 2 to 3 replaced by 2 bytes.
spanList composeSpans(const spanList& first, const spanList& second) {
  spanList out;
  size_t i = 0, j = 0;
  int64_t d1 = 0;  // net size change of the first spans taken so far
  auto firstY = [&](size_t k) { return first[k].start + d1; };
  while (i < first.size() || j < second.size()) {
    int64_t ys;
    if (i < first.size() && (j == second.size() || firstY(i) <= second[j].start))
      ys = firstY(i);
    else
      ys = second[j].start;
    int64_t xs = ys - d1;
    int64_t ye = ys, zdelta = 0;
    // Takes spans from both lists as long as they overlap or touch the range gathered so far,
    // since each one can extend it to reach the next. The first pass always takes one, because ys
    // is the start of one of them.
    for (;;) {
      if (i < first.size() && firstY(i) <= ye) {
        ye = std::max(ye, firstY(i) + first[i].n);
        d1 += first[i].n - (first[i].end - first[i].start);
        ++i;
      } else if (j < second.size() && second[j].start <= ye) {
        ye = std::max(ye, second[j].end);
        zdelta += second[j].n - (second[j].end - second[j].start);
        ++j;
      } else {
        break;
      }
    }
    out.push_back({xs, ye - d1, ye - ys + zdelta});
  }
  return out;
}

savedSels moveSaved(const savedSels& saved, const spanList& spans) {
  if (!saved || saved->empty()) return saved;
  changeList changes;
  changes.reserve(spans.size());
  int64_t shift = 0;
  for (const span& s : spans) {
    change c;
    c.oldStart = s.start;
    c.oldEnd = s.end;
    c.newStart = s.start + shift;
    c.newEnd = s.start + shift + s.n;
    changes.push_back(c);
    shift += s.n - (s.end - s.start);
  }
  std::vector<sel> out;
  out.reserve(saved->size());
  for (const sel& s : *saved) out.push_back(mapSel(s, changes));
  return out;
}

// The edits of a group with a held text copied into its edit, for moving them.
std::vector<Edit> withHeld(const std::vector<Edit>& edits, const rope::Text* held) {
  std::vector<Edit> out = edits;
  // One slot is enough: inverse holds text only when there is a single change.
  if (held) out[0].Text = held->String();
  return out;
}

bool rebase(history& steps, const spanList& spans, Direction d) {
  const bool asRedo = d == Direction::Redo;
  if (steps.empty()) return false;
  spanList cur = spans;
  std::vector<bool> dropped(steps.size());
  // Goes from the newest step to the oldest, because cur must always describe the foreign edit in
  // the text that the next group applies to.
  for (size_t k = steps.size(); k-- > 0;) {
    transaction& t = steps[k];
    const spanList before = cur;
    std::vector<packedEdits> moved;  // newest first
    moved.reserve(t.groups.size());
    bool ok = true;
    t.groups.eachNewest([&](const std::vector<Edit>& edits, const std::vector<std::string>* codes,
                            const rope::Text* held) {
      std::optional<rebased> r = rebaseEdits(withHeld(edits, held), cur);
      if (!r) return ok = false;
      moved.emplace_back(r->edits, codes ? *codes : std::vector<std::string>{});
      cur = std::move(r->spans);
      return true;
    });
    if (ok) {
      t.groups.clear();
      // moved is newest first, so pushing from its end restores the original order. Each entry is
      // released once pushed, to avoid keeping two copies of all the text.
      for (size_t g = moved.size(); g-- > 0;) {
        t.groups.push(moved[g].edits(), moved[g].codes().value_or(std::vector<std::string>{}));
        moved[g] = {};
      }
      // An undo step starts from the text after its edit and a redo step from the text before it,
      // so the selections on the starting side move over the spans as they were before this step.
      savedSels& newer = asRedo ? t.selBefore : t.selAfter;
      savedSels& older = asRedo ? t.selAfter : t.selBefore;
      newer = moveSaved(newer, before);
      older = moveSaved(older, cur);
      continue;
    }
    // The step cannot be replayed any more; older steps must see its effect
    // and the foreign edit as one.
    cur = before;
    t.groups.eachNewest([&](const std::vector<Edit>& edits, const std::vector<std::string>*,
                            const rope::Text* held) {
      // Goes back through the step to the older text, then forward through its edit and the
      // foreign one.
      cur = composeSpans(madeSpans(withHeld(edits, held)), cur);
      return true;
    });
    t.groups.clear();
    dropped[k] = true;
  }
  bool newest = !dropped.back();
  size_t w = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    if (!dropped[k]) {
      if (w != k) steps[w] = std::move(steps[k]);
      ++w;
    }
  }
  steps.resize(w);
  return newest;
}

// ---- UndoHistory ----

void UndoHistory::pushUndo(transaction t) {
  undo_.push_back(std::move(t));
  while (undo_.size() > maxUndo) undo_.pop_front();
}

void UndoHistory::recordEdit(inverted inv, editKind kind, ownerID owner, savedSels selBefore) {
  redo_.clear();
  TimePoint now = clock_->Now();
  bool merge;
  // Once a transaction has its step, later edits join it whatever their kind, owner or time.
  if (openTx_ && !undo_.empty()) {
    merge = true;
  } else {
    bool open = lastEdit_ != TimePoint{};
    // open_ must be 0 here, so the first edit of a transaction starts a step instead of joining
    // earlier typing. Composing edits ignore the time window.
    merge = open_ == 0 && kind != editKind::editOther && !undo_.empty() && undo_.back().kind == kind &&
            undo_.back().owner == owner && open &&
            (now - lastEdit_ < mergeWindow || kind == editKind::editComposing);
  }
  if (merge) {
    undo_.back().groups.push(inv.edits, inv.codes, std::move(inv.held));
  } else {
    transaction t;
    t.groups.push(inv.edits, inv.codes, std::move(inv.held));
    t.owner = owner;
    t.selBefore = std::move(selBefore);
    t.kind = kind;
    pushUndo(std::move(t));
    if (open_ > 0) openTx_ = true;
  }
  lastEdit_ = now;
}

std::optional<transaction> UndoHistory::step(Direction d, applyFn apply) {
  history& from = d == Direction::Undo ? undo_ : redo_;
  history& to = d == Direction::Undo ? redo_ : undo_;
  if (from.empty()) return std::nullopt;
  transaction t = std::move(from.back());
  from.pop_back();
  // The next edit must start a new step and not merge into one that was there before.
  openTx_ = false;
  lastEdit_ = TimePoint{};

  transaction back;
  back.owner = t.owner;
  back.selBefore = t.selBefore;
  back.selAfter = t.selAfter;
  back.kind = t.kind;
  // With groups A and B, B is undone first and its inverse stored first. The other stack therefore
  // replays A's inverse first, which is the order needed.
  t.groups.eachNewest([&](const std::vector<Edit>& edits, const std::vector<std::string>* codes,
                          const rope::Text* held) {
    if (std::optional<inverted> inv = apply(edits, codes, held))
      back.groups.push(inv->edits, inv->codes, std::move(inv->held));
    return true;
  });
  to.push_back(std::move(back));  // redo into undo keeps no limit
  return t;
}

void UndoHistory::rebaseOver(const spanList& spans) {
  bool newest = rebase(undo_, spans, Direction::Undo);
  rebase(redo_, spans, Direction::Redo);
  // If the newest undo step is gone, the next edit must not merge into the older one now on top.
  if (!newest) {
    openTx_ = false;
    lastEdit_ = TimePoint{};
  }
}

void UndoHistory::clear() {
  undo_.clear();
  redo_.clear();
  openTx_ = false;
}

void UndoHistory::setSelectionsAfter(ownerID owner, std::vector<sel> sels) {
  if (!undo_.empty() && undo_.back().owner == owner) undo_.back().selAfter = std::move(sels);
}

void UndoHistory::convertEnds(char code) {
  for (history* h : {&undo_, &redo_}) {
    for (transaction& t : *h) {
      t.groups.fillCodes(code);
    }
  }
}

void UndoHistory::closeTransaction() {
  // Transactions nest, and only closing the outermost one ends the shared step.
  if (--open_ == 0) openTx_ = false;
}

}  // namespace kestrava::editor
