// Text fields: binding to the owner's string, keys, text, edit actions and pointer
// gestures, and the input-method client.
#include <algorithm>

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

// Runs text fields and selectable text on a FieldState kept between frames, whose model holds the
// text, caret and selection. Frame::textField first takes over a string changed by its owner, then
// replays queued edits onto it, delivers the frame's events through DeliverField and replays
// again, so the string follows the model in the same pass. Element::selectable uses the same
// delivery with a read-only state. FieldClient edits the model directly for an input method and
// asks for a redraw; those edits reach the owner's string when the field is next built.
constexpr Mods WordMod =
#ifdef __APPLE__
    ModAlt;
#else
    ModCtrl;
#endif

// Replays the model's edits onto the bound string: each touches only its own range.
bool replay(FieldState& fs, std::string& value) {
  // Answers whether the string was touched. Edits are applied in their order, since each one's
  // offsets refer to the text left by those before it. Replacing [1, 3) of "hello" with "X" gives
  // "hXlo".
  if (fs.model.edits.empty()) return false;
  for (const FieldEdit& e : fs.model.edits) {
    // Ranges are cut to the string: an edit of [5, 9) on 3 bytes becomes [3, 3) and appends.
    // Cutting from first also keeps std::clamp's lower bound no higher than its upper one.
    size_t from = std::min(e.from, value.size()), to = std::clamp(e.to, from, value.size());
    value.replace(from, to - from, e.text);
  }
  fs.model.edits.clear();
  // Without this the next build would take the field's own edits for a change by the owner and
  // reset the model.
  fs.base = value;
  return true;
}

std::string shownText(const FieldState& fs, std::string_view placeholder) {
  // An empty field shows its placeholder in clear, even when masked.
  if (fs.model.text.empty()) return std::string(placeholder);
  if (!fs.masked) return fs.model.text;
  std::string dots;
  // One bullet per code point, not per byte, so that code point positions in the shown text agree
  // with the model's: "né" has 3 bytes and shows 2 bullets.
  for (int k = fs.model.codePointOf(fs.model.text.size()); k > 0; k--) dots += "\xE2\x80\xA2";  // •
  return dots;
}

}  // namespace

Element Frame::textField(std::string& value, const TextFieldOptions& o) {
  uint32_t i = c_->addNode(Kind::Field);
  Node& n = c_->node(i);
  n.flags |= FFocusable | FPointer | FClip | FCursor | (o.multiLine ? uint32_t(FWrap) : 0u);
  n.cursor = CursorShape::TextBeam;
  KeptState& st = *n.st;
  // Created on the first build and reused afterwards, which is how caret and selection survive the
  // rebuilding of the tree.
  if (!st.field) st.field = std::make_unique<FieldState>();
  FieldState& fs = *st.field;
  fs.services = c_->services;
  fs.model.singleLine = !o.multiLine;
  fs.masked = o.masked;
  fs.invalid = o.invalid;
  // The owner changed the string: the model takes it (dropping edits an input method
  // queued against the old one).
  if (value != fs.base) {
    fs.model.reset(value);
    fs.base = value;
  }
  // Picks up what an input method changed since the last build. It has to follow the owner check,
  // whose reset drops those edits.
  bool changed = replay(fs, value);
  Element e(this, i);
  // Requested before the focus is read below, so a request granted at once already counts in this
  // pass.
  if (o.focus) e.requestFocus();
  if (o.selectAll) fs.model.selectAll();
  bool focusedNow = c_->input.focused == n.id;
  // The blink restarts only on the change from unfocused to focused.
  if (focusedNow && !fs.hadFocus) fs.blinkFrom = c_->frame.time;
  fs.hadFocus = focusedNow;
  // Only the first pass delivers, so a later pass of the same frame does not handle the events
  // again. Disabled comes from the kept state because the caller can set it only on the element
  // returned at the end.
  bool submitted = c_->frame.pass == 0 && !st.disabled && DeliverField(*c_, i, fs);
  // replay() stands on the left so that it runs even when changed is already true; the other way
  // round, || would skip it.
  changed = replay(fs, value) || changed;
  // The bits wait in the kept state until changed() or submitted() takes them.
  if (changed) st.events |= EChanged;
  if (submitted) st.events |= ESubmitted;
  if (changed || submitted) c_->input.touched.push_back(n.id);
  // Set after the edits, since shownPos() and byteAt() answer 0 while it is on.
  fs.placeholder = fs.model.text.empty();
  c_->node(i).text = c_->build.tree.texts.add(shownText(fs, o.placeholder));
  // A masked field offers no client, so its text is not handed out through TextForRange().
  if (!o.masked) c_->node(i).textInput = &fs.client;
  return e;
}

// A text element that selects like a read-only field: the same motions, gestures and
// copying, without a caret or edits.
Element Element::selectable() {
  WindowCore& c = *f_->core();
  Node& n = c.node(i_);
  if (n.kind != Kind::Text) return *this;
  n.flags |= FSelectable | FFocusable | FPointer | FCursor | FNoFocusRing;
  n.cursor = CursorShape::TextBeam;
  KeptState& st = *n.st;
  if (!st.field) {
    st.field = std::make_unique<FieldState>();
    // Set once at creation; key(), edit() and DeliverField() refuse changes because of it.
    st.field->readOnly = true;
  }
  FieldState& fs = *st.field;
  // Reads the flag as it stands now, so singleLine() has to come before selectable() in the chain.
  fs.model.singleLine = n.flags & FSingleLine;
  // Resets only when the text differs, so a selection outlives rebuilds with the same text.
  if (fs.model.text != n.text) fs.model.reset(n.text);
  if (c.frame.pass == 0 && !st.disabled) DeliverField(c, i_, fs);
  return *this;
}

namespace detail {

namespace {

// Applies events to one field during a single DeliverField() call. key() and edit() answer whether
// they used the event; a false leaves it for others.
struct FieldInput {
  WindowCore& c;
  Node& n;
  FieldState& fs;
  FieldModel& m;
  bool submitted = false;

  void touch() { fs.blinkFrom = c.frame.time; }

  void copy(bool cut) {
    // Masked text does not go to the clipboard, and a cut of it removes nothing, because this
    // returns before the replace.
    if (fs.masked || !m.hasSelection()) return;
    Services().writeClipboard(m.text.substr(m.selFrom(), m.selTo() - m.selFrom()));
    if (cut) m.replace(m.selFrom(), m.selTo(), "");
  }
  void paste() {
    std::string t = Services().readClipboard();
    // An empty clipboard leaves the selection in place.
    if (!t.empty()) m.insert(t);
  }

  // A caret one visual line up or down (multi-line fields).
  size_t vertical(int dir) {
    // Before the first layout there are no lines to move between, so the caret stays.
    if (!fs.layout) return m.caret;
    const ParagraphLayout& l = *fs.layout;
    int pos = fs.shownPos(m.caret), line = l.lineOf(pos) + dir;
    // Up from the first line goes to the start of the text, Down from the last line to its end.
    if (line < 0) return 0;
    if (line >= l.lineCount()) return m.text.size();
    return m.byteOf(l.positionAt({l.caretX(pos), (float(line) + 0.5f) * l.lineHeight()}));
  }

  bool key(const KeyDown& k) {
    bool shift = k.mods & ModShift;
    // Shift is split off, as it only decides whether the selection extends; the tests below
    // compare the other modifiers.
    Mods mods = Mods(k.mods & ~ModShift);
    size_t at = m.caret;
    switch (k.key) {
      case Key::Left:
      case Key::Right: {
        bool left = k.key == Key::Left;
        // A plain arrow collapses a selection to its edge instead of moving past it: with [2, 5)
        // selected, Left goes to 2 and Right to 5.
        if (mods == 0 && m.hasSelection() && !shift)
          m.moveTo(left ? m.selFrom() : m.selTo(), false);
        else if (mods == 0)
          m.moveTo(left ? m.graphemeBefore(at) : m.graphemeAfter(at), shift);
        else if (mods == WordMod)
          m.moveTo(left ? m.wordBefore(at) : m.wordAfter(at), shift);
        else
          return false;
        return true;
      }
      case Key::Home:
      case Key::End: {
        bool home = k.key == Key::Home;
        if (mods == 0)
          m.moveTo(home ? m.lineStart(at) : m.lineEnd(at), shift);
        else if (mods == PrimaryModifier())
          m.moveTo(home ? 0 : m.text.size(), shift);
        else
          return false;
        return true;
      }
      case Key::Up:
      case Key::Down:
        // A single-line field declines these keys, leaving them to an ancestor such as a list.
        if (m.singleLine || mods != 0) return false;
        m.moveTo(vertical(k.key == Key::Up ? -1 : 1), shift);
        return true;
      case Key::Backspace:
      case Key::Delete: {
        bool back = k.key == Key::Backspace;
        // After this test non-zero mods can only be WordMod, so the branches below need just ask
        // whether mods is set.
        if ((mods != 0 && mods != WordMod) || fs.readOnly) return false;
        if (m.hasSelection())
          m.replace(m.selFrom(), m.selTo(), "");
        else if (back)
          m.replace(mods ? m.wordBefore(at) : m.graphemeBefore(at), at, "");
        else
          m.replace(at, mods ? m.wordAfter(at) : m.graphemeAfter(at), "");
        return true;
      }
      case Key::Enter:
        if (fs.readOnly) return false;
        if (!m.singleLine && mods == 0) {
          m.insert("\n");
          return true;
        }
        // With no modifier only a single-line field gets here, since a multi-line one has inserted
        // its line break above.
        if (mods == 0 || (!m.singleLine && mods == PrimaryModifier())) {
          submitted = true;
          return true;
        }
        return false;
      default: break;
    }
    if (mods != PrimaryModifier() || shift) return false;
    // Read-only text still answers select all and copy.
    if (fs.readOnly && (k.key == Key::X || k.key == Key::V)) return false;
    switch (k.key) {
      case Key::A: m.selectAll(); return true;
      case Key::C: copy(false); return true;
      case Key::X: copy(true); return true;
      case Key::V: paste(); return true;
      default: return false;
    }
  }

  bool edit(const EditAction& a) {
    // Names not handled below, "undo" and "redo" among them, answer false and stay unconsumed.
    if (fs.readOnly && a.action != "copy" && a.action != "selectAll") return false;
    if (a.action == "copy" || a.action == "cut")
      copy(a.action == "cut");
    else if (a.action == "paste" || a.action == "pasteAndMatchStyle")
      paste();
    else if (a.action == "selectAll")
      m.selectAll();
    else if (a.action == "delete") {
      if (m.hasSelection()) m.replace(m.selFrom(), m.selTo(), "");
    } else
      return false;
    return true;
  }

  // Uses the rectangle of the last layout; byteAt() then takes off the text's origin within the
  // element.
  Point local(Point window) const { return {window.x - n.st->rect.x, window.y - n.st->rect.y}; }

  // Extends a word or line selection begun at [dragFrom, dragTo) to the unit at pos.
  void extendUnit(size_t pos) {
    // Anchor and caret swap sides so that the first unit stays selected. In "one two three" with
    // [4, 7) begun, dragging to byte 1 gives anchor 7 and caret 0, to byte 9 anchor 4 and caret
    // 13.
    std::pair<size_t, size_t> u =
        fs.dragUnit == 2 ? m.wordAt(pos) : std::pair{m.lineStart(pos), m.lineEnd(pos)};
    if (pos < fs.dragFrom) {
      m.anchor = fs.dragTo;
      m.caret = u.first;
    } else {
      m.anchor = fs.dragFrom;
      m.caret = std::max(u.second, fs.dragTo);
    }
  }

  void pointer(const InputEvent& ev) {
    if (auto* d = ev.as<PointerDown>()) {
      if (d->button != PrimaryButton) return;
      size_t pos = fs.byteAt(local(d->pos));
      // 1 selects by character, 2 by word, 3 by line, and 0 means no drag. A fourth click counts
      // as a third.
      fs.dragUnit = std::clamp(d->clicks, 1, 3);
      if (fs.dragUnit == 1) {
        m.moveTo(pos, d->mods & ModShift);
      } else {
        auto u = fs.dragUnit == 2 ? m.wordAt(pos) : std::pair{m.lineStart(pos), m.lineEnd(pos)};
        fs.dragFrom = u.first;
        fs.dragTo = u.second;
        m.anchor = u.first;
        m.caret = u.second;
      }
    } else if (auto* mv = ev.as<PointerMove>()) {
      // Moves count only while a press that began on this element lasts, so plain hovering does
      // not select.
      if (!fs.dragUnit || c.input.pressedId != n.id) return;
      size_t pos = fs.byteAt(local(mv->pos));
      if (fs.dragUnit == 1)
        m.moveTo(pos, true);
      else
        extendUnit(pos);
    } else if (ev.as<PointerUp>()) {
      fs.dragUnit = 0;
    }
  }
};

}  // namespace

// Feeds the field the events aimed at it, in order, and answers whether one of them submitted it.
// Each event used is consumed, restarts the blink and marks the core.
bool DeliverField(WindowCore& c, uint32_t i, FieldState& fs) {
  Node& n = c.build.tree.nodes[i];
  FieldInput in{c, n, fs, fs.model};
  for (size_t k = 0; k < c.input.deliveries.size(); k++) {
    Delivery& d = c.input.deliveries[k];
    // The first entry of a chain is the target itself, so events of descendants or other elements
    // are skipped.
    if (d.consumed || d.chain.empty() || d.chain[0] != n.id) continue;
    bool used = false;
    if (d.pointer) {
      in.pointer(d.ev);
      // A wheel event is not used here and remains for whoever scrolls.
      used = d.ev.as<PointerDown>() || d.ev.as<PointerMove>() || d.ev.as<PointerUp>();
    } else if (auto* key = d.ev.as<KeyDown>()) {
      used = in.key(*key);
    } else if (auto* t = d.ev.as<TextInput>()) {
      if (fs.readOnly) continue;
      if (!t->text.empty()) fs.model.insert(t->text);
      used = true;
    } else if (auto* a = d.ev.as<EditAction>()) {
      used = in.edit(*a);
    }
    // Unused events stay unconsumed, so ancestors and shortcut() can still take them.
    if (!used) continue;
    Consume(c.input.deliveries, c.input.deliveries[k]);
    in.touch();
    c.mark();
  }
  return in.submitted;
}

// --- the field's state and its input-method client ---

int FieldState::shownPos(size_t byte) const { return placeholder ? 0 : model.codePointOf(byte); }

size_t FieldState::byteAt(Point local) const {
  // The layout of a placeholder says nothing about offsets in the empty model, so 0 is the only
  // valid answer.
  if (!layout || placeholder) return 0;
  return model.byteOf(layout->positionAt({local.x - origin.x, local.y - origin.y}));
}

std::pair<size_t, size_t> FieldClient::rangeOr(Utf16Range r) {
  FieldModel& m = s_.model;
  // Converts UTF-16 units to bytes: in "éa" the range {1, 2} is bytes [2, 3). A negative or
  // reversed range falls back to the marked text, then to the selection.
  if (r.start >= 0 && r.end >= r.start) return {m.byteOfUtf16(r.start), m.byteOfUtf16(r.end)};
  if (m.marked()) return {m.markFrom, m.markTo};
  return {m.selFrom(), m.selTo()};
}

std::string FieldClient::TextForRange(Utf16Range r) {
  auto [from, to] = rangeOr(r);
  return s_.model.text.substr(from, to - from);
}

Utf16Range FieldClient::Selection() {
  return {s_.model.utf16Of(s_.model.selFrom()), s_.model.utf16Of(s_.model.selTo())};
}

Utf16Range FieldClient::MarkedRange() {
  const FieldModel& m = s_.model;
  if (!m.marked()) return {-1, -1};
  return {m.utf16Of(m.markFrom), m.utf16Of(m.markTo)};
}

void FieldClient::ReplaceText(Utf16Range r, const std::string& text) {
  auto [from, to] = rangeOr(r);
  // Cleared only after rangeOr() has read it, since a range of {-1, -1} means the marked text.
  s_.model.markFrom = s_.model.markTo = 0;
  s_.model.replace(from, to, s_.model.fitted(text));
  if (s_.services) s_.services->redraw();
}

void FieldClient::SetMarkedText(const std::string& text, Utf16Range sel, Utf16Range replace) {
  auto [from, to] = rangeOr(replace);
  FieldModel& m = s_.model;
  std::string shown = m.fitted(text);
  m.replace(from, to, shown);
  m.markFrom = from;
  // Measured on the fitted text, whose length may differ from that of the text passed in.
  m.markTo = from + shown.size();
  // The selection inside the marked text, in its UTF-16 units.
  FieldModel inner;
  // A scratch model used only to convert units, as sel counts from the start of the marked text.
  // With from = 3 and two characters of three bytes and one unit each, the mark is [3, 9) and sel
  // {1, 2} gives anchor 6 and caret 9.
  inner.text = shown;
  m.anchor = from + inner.byteOfUtf16(std::max(0, sel.start));
  m.caret = from + inner.byteOfUtf16(std::max(0, sel.end));
  if (s_.services) s_.services->redraw();
}

void FieldClient::UnmarkText() {
  // Only the mark goes; the composed text stays as ordinary text.
  s_.model.markFrom = s_.model.markTo = 0;
  if (s_.services) s_.services->redraw();
}

Rect FieldClient::BoundsForRange(Utf16Range r) {
  if (!s_.layout) return {};
  auto [from, to] = rangeOr(r);
  const ParagraphLayout& l = *s_.layout;
  int a = s_.shownPos(from), b = s_.shownPos(to);
  std::vector<Rect> rects = l.selectionRects(a, b);
  Rect out =
      rects.empty() ? Rect{l.caretX(a), l.lineHeight() * float(l.lineOf(a)), 0, l.lineHeight()} : rects[0];
  return out.translated(s_.origin.x, s_.origin.y);
}

int FieldClient::IndexForPoint(Point p) { return s_.model.utf16Of(s_.byteAt(p)); }

}  // namespace detail
}  // namespace kestrava::kit
