/*
 * Answers Qt's accessibility queries about a kit window and reports changes of its focused node.
 * Qt asks the factory for a widget's interface; the window interface and the node interfaces below
 * it hold no tree data and look everything up by id in the window's AccessBridge. The bridge keeps
 * one snapshot of the tree, which frameDone() marks stale and the next lookup rebuilds. Pointers
 * and references taken from the snapshot therefore last only until that rebuild. When events are
 * wanted, frameDone() also compares the focused node with what was last reported and sends the
 * differences.
 */
#include "kit/qt/accessible.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "kit/qt/qt_text.h"
#include "kit/text_input.h"
#include "kit/window.h"

namespace kestrava::kit::qt {

// Steps over whole characters, taking two units for a surrogate pair and one for anything else, a
// lone surrogate included. In "é😀x" code point 2 is unit 1 + 2 = 3. A count past the end stops at
// the text's size, and a negative one gives 0.
int Utf16OfCodePoint(const QString& s, int codePoint) {
  int unit = 0;
  for (int cp = 0; cp < codePoint && unit < s.size(); cp++)
    unit += (s.at(unit).isHighSurrogate() && unit + 1 < s.size() && s.at(unit + 1).isLowSurrogate()) ? 2 : 1;
  return unit;
}

// The inverse walk. An offset inside a surrogate pair counts the whole pair: in "é😀x" unit 2 falls
// within the emoji and gives 2, the same as unit 3.
int CodePointOfUtf16(const QString& s, int unit) {
  unit = std::clamp(unit, 0, int(s.size()));
  int cp = 0;
  for (int u = 0; u < unit; cp++)
    u += (s.at(u).isHighSurrogate() && u + 1 < s.size() && s.at(u + 1).isLowSurrogate()) ? 2 : 1;
  return cp;
}

namespace {

// Held for every access to bridges(): by the factory, and by the bridge's constructor and
// destructor.
std::mutex bridgesMu;
std::unordered_map<const QObject*, AccessBridge*>& bridges() {
  static std::unordered_map<const QObject*, AccessBridge*> m;
  return m;
}

QAccessible::Role qtRole(Role r) {
  switch (r) {
    case Role::TextField: return QAccessible::EditableText;
    case Role::Toolbar: return QAccessible::ToolBar;
    case Role::Status: return QAccessible::StatusBar;
    case Role::Dialog: return QAccessible::Dialog;
    case Role::List: return QAccessible::List;
    case Role::ListItem: return QAccessible::ListItem;
    case Role::Tooltip: return QAccessible::ToolTip;
    case Role::Button: return QAccessible::Button;
    case Role::Toggle: return QAccessible::CheckBox;
    case Role::Separator: return QAccessible::Separator;
    case Role::Group: return QAccessible::Grouping;
    case Role::None:
    case Role::Text:
    case Role::Insertion:  // Qt has no roles for changed lines: static text, the kind described
    case Role::Deletion: return QAccessible::StaticText;
  }
  return QAccessible::StaticText;
}

// Turns a box in widget coordinates into whole screen pixels, rounding outwards so that no part is
// cut off. With x = 10.4 and w = 5.2 the left edge becomes 10, the right edge ceil(15.6) = 16, and
// the width 6.
QRect screenRect(QWidget& w, const AccessibleRect& r) {
  const QPoint origin = w.mapToGlobal(QPoint(0, 0));
  const int x = int(std::floor(r.x)), y = int(std::floor(r.y));
  return {origin.x() + x, origin.y() + y, int(std::ceil(r.x + r.w)) - x, int(std::ceil(r.y + r.h)) - y};
}

// Looks at direct children only and returns the first in tree order whose box holds the point,
// given in screen coordinates. To reach a deeper node, the caller asks the returned interface
// again.
QAccessibleInterface* childAtPoint(AccessBridge& b, uint64_t parent, int x, int y) {
  for (size_t i : b.childrenOf(parent)) {
    const AccessibleNode& n = b.at(i);
    if (screenRect(b.widget(), n.bounds).contains(x, y)) return b.interfaceFor(n.id);
  }
  return nullptr;
}

}  // namespace

// One kit node. It looks its node up by id in the bridge's current tree, so it stays
// valid across frames for as long as the node exists.
class NodeInterface final : public QAccessibleInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleValueInterface {
 public:
  NodeInterface(AccessBridge& b, uint64_t id) : b_(b), id_(id) {}

  bool isValid() const override { return b_.node(id_) != nullptr; }
  // Nodes have no QObject behind them, which is why sendEvents() builds its events from the
  // interface.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return b_.widget().windowHandle(); }
  QAccessibleInterface* childAt(int x, int y) const override { return childAtPoint(b_, id_, x, y); }
  // A top-level node has parent id 0, which interfaceFor() answers with the window's interface.
  QAccessibleInterface* parent() const override {
    const AccessibleNode* n = b_.node(id_);
    return b_.interfaceFor(n ? n->parent : 0);
  }
  QAccessibleInterface* child(int i) const override {
    const auto& ch = b_.childrenOf(id_);
    return i >= 0 && size_t(i) < ch.size() ? b_.interfaceFor(b_.at(ch[size_t(i)]).id) : nullptr;
  }
  int childCount() const override { return int(b_.childrenOf(id_).size()); }
  // Comparing pointers works because interfaceFor() returns the same object for an id as long as
  // the node exists. Siblings that had no interface yet get one during the search.
  int indexOfChild(const QAccessibleInterface* c) const override {
    const auto& ch = b_.childrenOf(id_);
    for (size_t i = 0; i < ch.size(); i++)
      if (b_.interfaceFor(b_.at(ch[i]).id) == c) return int(i);
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    const AccessibleNode* n = b_.node(id_);
    if (!n) return {};
    switch (t) {
      case QAccessible::Name: return ToQString(n->name);
      // A text field's content is read through the text interface, so it is not offered here as a
      // value too.
      case QAccessible::Value: return n->role == Role::TextField ? QString() : b_.valueOf(id_);
      case QAccessible::Description: return description(*n);
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const AccessibleNode* n = b_.node(id_);
    return n ? screenRect(b_.widget(), n->bounds) : QRect();
  }
  QAccessible::Role role() const override {
    const AccessibleNode* n = b_.node(id_);
    return n ? qtRole(n->role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const AccessibleNode* n = b_.node(id_);
    if (!n) {
      s.invalid = true;
      return s;
    }
    const uint32_t k = n->states;
    s.focusable = (k & access::Focusable) != 0;
    s.focused = (k & access::Focused) != 0;
    s.disabled = (k & access::Disabled) != 0;
    s.checkable = (k & access::Checkable) != 0;
    s.checked = (k & access::Checked) != 0;
    s.selected = (k & access::Selected) != 0;
    s.multiLine = (k & access::MultiLine) != 0;
    s.readOnly = (k & access::ReadOnly) != 0;
    // Derived rather than read from a flag: only a text field can be editable, and ReadOnly rules
    // it out.
    s.editable = n->role == Role::TextField && !s.readOnly;
    s.passwordEdit = (k & access::Masked) != 0;
    return s;
  }
  // The casts matter: the result travels as void*, and each base class sits at its own address
  // within this object, so a plain "this" would be misread. A text field offers the text interface
  // even when empty, while other nodes need a value. The value interface needs a range.
  void* interface_cast(QAccessible::InterfaceType t) override {
    const AccessibleNode* n = b_.node(id_);
    if (t == QAccessible::TextInterface && n && (n->role == Role::TextField || !n->value.empty()))
      return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::ValueInterface && n && n->range) return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
  }

  // --- value, for nodes with a range; the kit changes values through its own input ---
  QVariant currentValue() const override { return rangeField(&AccessibleRange::value); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return rangeField(&AccessibleRange::max); }
  QVariant minimumValue() const override { return rangeField(&AccessibleRange::min); }
  QVariant minimumStepSize() const override { return rangeField(&AccessibleRange::step); }

  // --- text, in UTF-16 units of the value ---
  void selection(int i, int* start, int* end) const override {
    *start = *end = 0;
    const AccessibleNode* n = b_.node(id_);
    // Selection 0 is the only one. A negative start or equal ends leave 0, 0, under the same
    // conditions for which selectionCount() says 0. For "a😀b", code points 1 to 3 become units 1
    // to 4.
    if (i != 0 || !n || n->selectionStart < 0 || n->selectionStart == n->selectionEnd) return;
    *start = Utf16OfCodePoint(value(), n->selectionStart);
    *end = Utf16OfCodePoint(value(), n->selectionEnd);
  }
  int selectionCount() const override {
    const AccessibleNode* n = b_.node(id_);
    return n && n->selectionStart >= 0 && n->selectionStart != n->selectionEnd ? 1 : 0;
  }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    const AccessibleNode* n = b_.node(id_);
    // The tree counts the caret in code points. After the last letter of "a😀b" it is 3 there and 4
    // here. A node without a caret answers 0.
    return n && n->caretOffset() >= 0 ? Utf16OfCodePoint(value(), n->caretOffset()) : 0;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString& v = value();
    start = std::clamp(start, 0, int(v.size()));
    // The lower bound is the start just clamped, so the length cannot be negative: text(3, 1) on a
    // four-unit value gives an empty string.
    end = std::clamp(end, start, int(v.size()));
    return v.mid(start, end - start);
  }
  int characterCount() const override { return int(value().size()); }
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& p) const override;
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // Refers into the bridge's cache, which the next rebuild of the tree clears, so don't keep it
  // across frames.
  const QString& value() const { return b_.valueOf(id_); }
  // The member pointer picks which number of the range to return. A node without a range gives an
  // invalid QVariant.
  QVariant rangeField(double AccessibleRange::*field) const {
    const AccessibleNode* n = b_.node(id_);
    return n && n->range ? QVariant(*n->range.*field) : QVariant();
  }
  static QString description(const AccessibleNode& n) {
    QString d = ToQString(n.description);
    const char* kind = n.role == Role::Insertion  ? "insertion"
                       : n.role == Role::Deletion ? "deletion"
                                                  : nullptr;
    if (kind)
      d = d.isEmpty() ? QString::fromLatin1(kind) : QString::fromLatin1(kind) + QStringLiteral(", ") + d;
    return d;
  }
  // The focused node is the one whose input-method client knows character boxes. A value
  // without a selection is a window into a longer text (a code editor's above 4 MiB): the
  // client counts from the text's start, so it cannot place the window's offsets.
  TextInputClient* client() const {
    const AccessibleNode* n = b_.node(id_);
    return n && (n->states & access::Focused) && n->selectionStart >= 0 ? b_.window().textInputClient()
                                                                        : nullptr;
  }

  AccessBridge& b_;
  uint64_t id_;
};

QRect NodeInterface::characterRect(int offset) const {
  const AccessibleNode* n = b_.node(id_);
  if (!n) return {};
  if (TextInputClient* c = client()) {
    // The client counts in UTF-16 units as Qt does, so the offset passes through unconverted. Its
    // box is relative to the widget, like a node's bounds.
    const Rect r = c->BoundsForRange({offset, offset + 1});
    return screenRect(b_.widget(), {r.x, r.y, r.w, r.h});
  }
  // Without a client: the box of the offset's line.
  const QString& v = value();
  const int line = int(v.left(std::clamp(offset, 0, int(v.size()))).count(QLatin1Char('\n')));
  // A box may stand for several lines in a row, and a count of 0 still covers one.
  for (const AccessibleLineBox& box : n->lines)
    if (line >= box.line && line < box.line + std::max(box.count, 1))
      return screenRect(b_.widget(), box.bounds);
  return {};
}

int NodeInterface::offsetAtPoint(const QPoint& p) const {
  // Only the input-method client can map a point to an offset. Line boxes are too coarse for it,
  // so without a client the answer is -1.
  TextInputClient* c = client();
  if (!c) return -1;
  const QPoint local = b_.widget().mapFromGlobal(p);
  return c->IndexForPoint({float(local.x()), float(local.y())});
}

namespace {

// The window itself: its children are the tree's top-level nodes.
class WindowInterface final : public QAccessibleWidget {
 public:
  // Replaces the child widgets that QAccessibleWidget would list with kit nodes, looked up under
  // parent id 0.
  WindowInterface(QWidget* w, AccessBridge& b) : QAccessibleWidget(w, QAccessible::Window), b_(b) {}
  QAccessibleInterface* child(int i) const override {
    const auto& ch = b_.childrenOf(0);
    return i >= 0 && size_t(i) < ch.size() ? b_.interfaceFor(b_.at(ch[size_t(i)]).id) : nullptr;
  }
  int childCount() const override { return int(b_.childrenOf(0).size()); }
  int indexOfChild(const QAccessibleInterface* c) const override {
    const auto& ch = b_.childrenOf(0);
    for (size_t i = 0; i < ch.size(); i++)
      if (b_.interfaceFor(b_.at(ch[i]).id) == c) return int(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override { return childAtPoint(b_, 0, x, y); }
  QAccessibleInterface* focusChild() const override {
    const uint64_t f = b_.focusedId();
    return f ? b_.interfaceFor(f) : nullptr;
  }

 private:
  AccessBridge& b_;
};

QAccessibleInterface* factory(const QString&, QObject* o) {
  std::lock_guard lock(bridgesMu);
  auto it = bridges().find(o);
  // Null tells Qt that this factory does not serve the object. The cast below relies on the map's
  // keys being widgets, as only AccessBridge's constructor adds them.
  if (it == bridges().end()) return nullptr;
  return new WindowInterface(static_cast<QWidget*>(o), *it->second);
}

}  // namespace

namespace {
std::atomic<AccessEventSink> eventSink{nullptr};

void send(QAccessibleEvent& e) {
  // Loads the sink once, so the pointer tested is the one called even if another thread resets it
  // in between.
  if (AccessEventSink s = eventSink)
    s(&e);
  else
    QAccessible::updateAccessibility(&e);
}
}  // namespace

void SetAccessEventSink(AccessEventSink sink) { eventSink = sink; }

void InstallAccessibility() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(factory); });
}

AccessBridge::AccessBridge(QWidget& widget, Window& window) : widget_(widget), window_(window) {
  InstallAccessibility();
  std::lock_guard lock(bridgesMu);
  // From here on the factory can find this bridge; before that it returns null for the widget.
  bridges()[&widget] = this;
}

AccessBridge::~AccessBridge() {
  {
    std::lock_guard lock(bridgesMu);
    // Unregistering comes first, so that the factory cannot bind a new window interface to a
    // bridge being destroyed.
    bridges().erase(&widget_);
  }
  // The node interfaces refer back to this bridge and must not outlive it. Qt's registry owns
  // them, so they are deleted through their registry ids.
  for (auto& [id, iface] : interfaces_) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// Only sets a flag when nobody listens, so such a frame does not pay for building the tree. A
// later query reads it.
void AccessBridge::frameDone() {
  stale_ = true;
  if (eventSink || QAccessible::isActive()) sendEvents();
}

void AccessBridge::refresh() {
  if (!stale_) return;
  stale_ = false;
  tree_ = window_.accessibilityTree();
  // These maps hold positions in, or text from, the old tree, so they must be rebuilt along with
  // it.
  index_.clear();
  children_.clear();
  values_.clear();
  for (size_t i = 0; i < tree_.size(); i++) {
    index_[tree_[i].id] = i;
    // Children are added in tree order, which fixes the index that child() and indexOfChild() use.
    children_[tree_[i].parent].push_back(i);
  }
  // Interfaces of nodes that are gone leave Qt's registry.
  for (auto it = interfaces_.begin(); it != interfaces_.end();) {
    if (index_.contains(it->first)) {
      ++it;
      continue;
    }
    // Deleting through the registry frees the interface, so its map entry has to go in the same
    // step.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(it->second));
    it = interfaces_.erase(it);
  }
}

const AccessibleNode* AccessBridge::node(uint64_t id) {
  refresh();
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &tree_[it->second];
}

const std::vector<size_t>& AccessBridge::childrenOf(uint64_t id) {
  static const std::vector<size_t> none;
  refresh();
  auto it = children_.find(id);
  return it == children_.end() ? none : it->second;
}

const QString& AccessBridge::valueOf(uint64_t id) {
  static const QString empty;
  const AccessibleNode* n = node(id);
  if (!n) return empty;
  auto [it, added] = values_.try_emplace(id);
  // Converts on the first request after a rebuild; later calls in the same frame reuse the string.
  if (added) it->second = ToQString(n->value);
  return it->second;
}

QAccessibleInterface* AccessBridge::interfaceFor(uint64_t id) {
  if (id == 0) return QAccessible::queryAccessibleInterface(&widget_);
  if (!node(id)) return nullptr;
  auto [it, added] = interfaces_.try_emplace(id, nullptr);
  // Created on first request and then kept, giving Qt a stable identity per node. Registering
  // hands ownership to Qt.
  if (added) {
    it->second = new NodeInterface(*this, id);
    QAccessible::registerAccessibleInterface(it->second);
  }
  return it->second;
}

uint64_t AccessBridge::focusedId() {
  refresh();
  for (const AccessibleNode& n : tree_)
    if (n.states & access::Focused) return n.id;
  return 0;
}

namespace {

// The common prefix and suffix of two texts: what an edit left alone.
std::pair<int, int> unchangedEnds(const QString& a, const QString& b) {
  const int n = int(std::min(a.size(), b.size()));
  int p = 0;
  while (p < n && a[p] == b[p]) p++;
  // The suffix may use only what the prefix left over, or the two would overlap in repeated text.
  // From "aa" to "aaa" the prefix is 2 and the suffix 0, which makes the edit one "a" inserted at
  // 2.
  int s = 0;
  while (s < n - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) s++;
  return {p, s};
}

}  // namespace

void AccessBridge::sendEvents() {
  const uint64_t f = focusedId();
  QAccessibleInterface* iface = f ? interfaceFor(f) : nullptr;
  // A focus change sends just the Focus event. The new node's value and caret are then stored as
  // the baseline, so its existing text is not reported as an edit. When no node has the focus,
  // nothing is sent.
  if (f != focused_) {
    focused_ = f;
    focusedValue_.clear();
    focusedCaret_ = focusedSelStart_ = focusedSelEnd_ = -1;
    if (!iface) return;
    QAccessibleEvent e(iface, QAccessible::Focus);
    send(e);
    focusedValue_ = valueOf(f);
    focusedCaret_ = iface->textInterface() ? iface->textInterface()->cursorPosition() : -1;
    return;
  }
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return;
  const QString& now = valueOf(f);
  if (now != focusedValue_) {
    // Only the differing middle is reported. From "a😀b" to "xa😀b" the prefix is 0 and the suffix
    // 4, so nothing is removed and "x" is inserted at 0. The text goes out before caret and
    // selection, whose offsets count in the new text.
    const auto [p, s] = unchangedEnds(focusedValue_, now);
    QAccessibleTextUpdateEvent e(iface, p, focusedValue_.mid(p, focusedValue_.size() - p - s),
                                 now.mid(p, now.size() - p - s));
    send(e);
    focusedValue_ = now;
  }
  if (const int caret = text->cursorPosition(); caret != focusedCaret_) {
    focusedCaret_ = caret;
    QAccessibleTextCursorEvent e(iface, caret);
    send(e);
  }
  int start = 0, end = 0;
  text->selection(0, &start, &end);
  if (start != focusedSelStart_ || end != focusedSelEnd_) {
    focusedSelStart_ = start, focusedSelEnd_ = end;
    QAccessibleTextSelectionEvent e(iface, start, end);
    send(e);
  }
}

}  // namespace kestrava::kit::qt
