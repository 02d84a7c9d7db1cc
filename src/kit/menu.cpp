// Context menus: the builder, opening on a secondary press, keys, hover, choice and the
// pop-ups of the open levels.
#include <algorithm>
#include <utility>

#include "kit/menu_state.h"

namespace kestrava::kit {

// Turns a builder's declarations into a tree of items and runs that tree as an open menu across
// frames. OpenMenu stores a MenuState in c.input.menu, TakeMenuKeys queues keys in it, and
// BuildMenu applies outside presses, then queued keys, then builds the panels, whose rows handle
// hover and clicks. These steps share MenuState::path: its length is the number of open levels,
// and entry k is the highlighted row of level k. A choice or a dismissal is noted in a Choice, and
// finish then closes the menu before it runs the action.
MenuBuilder& MenuBuilder::item(std::string_view label, std::string_view shortcut, bool enabled, bool checked,
                               std::function<void()> action) {
  MenuItem& it = items_.emplace_back();
  it.label = std::string(label);
  it.shortcut = std::string(shortcut);
  it.enabled = enabled;
  it.checked = checked;
  it.action = std::move(action);
  return *this;
}

MenuBuilder& MenuBuilder::separator() {
  items_.emplace_back().kind = MenuItem::Kind::Separator;
  return *this;
}

namespace {

// Items left out around a separator must not leave two in a row, nor one at either end.
void dropStraySeparators(std::vector<MenuItem>& items) {
  auto sep = [](const MenuItem& it) { return it.kind == MenuItem::Kind::Separator; };
  std::vector<MenuItem> kept;
  // A separator is kept only after a kept item that is not one, which drops leading and doubled
  // ones. One may still trail: separator, Open, separator, separator becomes Open, separator, and
  // the pop below removes the last.
  for (MenuItem& it : items)
    if (!sep(it) || (!kept.empty() && !sep(kept.back()))) kept.push_back(std::move(it));
  if (!kept.empty() && sep(kept.back())) kept.pop_back();
  items = std::move(kept);
}

}  // namespace

MenuBuilder& MenuBuilder::submenu(std::string_view label, FnRef<void(MenuBuilder&)> fn, bool enabled) {
  MenuBuilder sub;
  fn(sub);
  // Cleaned before the emptiness test below, so a submenu that declared nothing but separators
  // ends up disabled.
  dropStraySeparators(sub.items_);
  // Appended after fn has returned: the reference would not survive fn adding items to this same
  // builder.
  MenuItem& it = items_.emplace_back();
  it.kind = MenuItem::Kind::Submenu;
  it.label = std::string(label);
  it.enabled = enabled && !sub.items_.empty();
  it.items = std::move(sub.items_);
  return *this;
}

namespace detail {

namespace {

constexpr float MenuMinWidth = 180;

// Level 0 is the root; with path {3, 1}, level 1 is the items of root row 3. The entries before k
// must be real rows, as -1 would index out of range. The reference points into m.items, so it
// outlives changes to path.
const std::vector<MenuItem>& levelItems(const MenuState& m, size_t k) {
  const std::vector<MenuItem>* items = &m.items;
  for (size_t j = 0; j < k; j++) items = &(*items)[size_t(m.path[j])].items;
  return *items;
}

bool selectable(const MenuItem& it) { return it.kind != MenuItem::Kind::Separator && it.enabled; }

// Up and Down: the next row that can be chosen, wrapping around.
void step(MenuState& m, int dir) {
  const std::vector<MenuItem>& items = levelItems(m, m.path.size() - 1);
  int n = int(items.size()), at = m.path.back();
  // n tries visit each row once, the current one last. When no row can be chosen, or there are
  // none, the highlight stays as it was.
  for (int k = 1; k <= n; k++) {
    // Without a highlight, Down starts at row 0 and Up at row n - 1. The second modulo keeps the
    // index from going negative: from row 0 of 5, Up gives -1, then (-1 + 5) % 5 = 4.
    int i = at < 0 ? (dir > 0 ? k - 1 : n - k) : ((at + dir * k) % n + n) % n;
    if (selectable(items[size_t(i)])) {
      m.path.back() = i;
      return;
    }
  }
}

// Opens the submenu of row i of level k, closing deeper levels.
void openSubmenu(MenuState& m, size_t k, int i, bool highlightFirst) {
  // Path {1} with k = 0 and i = 3 becomes {3, -1}: a new level with no highlight. The step below
  // then works on that level, because it moves the last entry.
  m.path.resize(k + 1);
  m.path[k] = i;
  m.path.push_back(-1);
  if (highlightFirst) step(m, 1);
}

// What a pass decided. close without an action is a plain dismissal, as after Escape on the top
// level.
struct Choice {
  bool close = false;
  std::function<void()> action;
};

// Enter: a submenu opens, an item is chosen.
void activate(MenuState& m, Choice& out) {
  size_t k = m.path.size() - 1;
  int i = m.path.back();
  if (i < 0) return;
  const MenuItem& it = levelItems(m, k)[size_t(i)];
  if (!selectable(it)) return;
  if (it.kind == MenuItem::Kind::Submenu) {
    openSubmenu(m, k, i, true);
    return;
  }
  out.close = true;
  out.action = it.action;
}

void applyKey(MenuState& m, const KeyDown& key, Choice& out) {
  // Keys with a modifier do nothing here, yet TakeMenuKeys has already consumed them.
  if (key.mods != 0) return;
  switch (key.key) {
    case Key::Down: step(m, 1); break;
    case Key::Up: step(m, -1); break;
    case Key::Enter:
    case Key::Space: activate(m, out); break;
    case Key::Right: {
      int i = m.path.back();
      size_t k = m.path.size() - 1;
      // Right must not choose a plain item, hence the test of the kind; activate turns down a
      // disabled submenu.
      if (i >= 0 && levelItems(m, k)[size_t(i)].kind == MenuItem::Kind::Submenu) activate(m, out);
      break;
    }
    case Key::Left:
      // The top level's entry is never popped, since the other key handling reads path.back(). The
      // parent's highlight is still on the submenu's row.
      if (m.path.size() > 1) m.path.pop_back();
      break;
    case Key::Escape:
      if (m.path.size() > 1)
        m.path.pop_back();
      else
        out.close = true;
      break;
    default: break;
  }
}

// Tests against the panels of the last build, so it has to run before build() clears them. With no
// panels yet, any press counts as outside.
bool pressedOutside(WindowCore& c, const MenuState& m) {
  for (Point p : c.input.presses) {
    bool inside = std::any_of(m.panels.begin(), m.panels.end(), [&](ElementId id) {
      auto it = c.build.states.find(id);
      return it != c.build.states.end() && it->second.rect.contains(p);
    });
    if (!inside) return true;
  }
  return false;
}

struct MenuView {
  WindowCore& c;
  Frame& f;
  MenuState& m;
  Choice& choice;
  bool hoverMoves;  // the pointer moved since the highlight followed it last

  void row(size_t k, size_t i, std::optional<Element>& subAnchor) {
    const Theme& t = c.theme;
    const MenuItem& it = levelItems(m, k)[i];
    f.key("kit menu " + std::to_string(k) + " row " + std::to_string(i));
    if (it.kind == MenuItem::Kind::Separator) {
      f.box().height(1).background(t.border).margin(4, 0);
      return;
    }
    bool sub = it.kind == MenuItem::Kind::Submenu;
    // Read before hover or a click changes path, so a new highlight is painted from the next build
    // on.
    bool lit = m.path[k] == int(i);
    Element r = f.row([&] {
                   // The box takes its width with or without the tick, which keeps the labels
                   // aligned.
                   f.box([&] {
                      if (it.checked) f.text("\xE2\x9C\x93");  // ✓
                    }).width(16);
                   f.text(it.label).singleLine().grow();
                   if (!it.shortcut.empty()) f.text(it.shortcut).singleLine().textColor(t.textMuted);
                   if (sub) f.text("\xE2\x96\xB8");  // ▸
                 })
                    .gap(t.spacing * 2)
                    .padding(t.spacing, t.spacing * 2)
                    .radius(t.cornerRadius / 2)
                    .alignItems(Align::Center)
                    .textColor(it.enabled ? t.text : t.textMuted)
                    .background(lit && it.enabled ? t.hoveredSurface : Color{})
                    .keepFocusOnClick();
    bool clicked = r.clicked();
    // Without hoverMoves a resting pointer would pull the highlight back after each arrow key.
    if (it.enabled && hoverMoves && r.hovered() && !lit) {
      if (sub)
        openSubmenu(m, k, int(i), false);
      else
        m.path.resize(k + 1), m.path[k] = int(i);
    }
    if (it.enabled && clicked) {
      if (sub) {
        // A submenu already open from this row is left alone; opening it again would close its
        // deeper levels and lose its highlight.
        if (m.path.size() <= k + 1 || m.path[k] != int(i)) openSubmenu(m, k, int(i), false);
      } else {
        choice.close = true;
        choice.action = it.action;
      }
    }
    // Checked after hover and click, so a submenu opened by this row gets its anchor in the same
    // pass.
    if (m.path[k] == int(i) && m.path.size() > k + 1) subAnchor = r;
  }

  void build() {
    const Theme& t = c.theme;
    m.panels.clear();
    f.key("kit menu").overlay([&] {
      // Covers the window, so a press beside the panels does not click what lies behind.
      f.key("kit menu backdrop").box().absolute({0, 0, 0, 0}).inputShield().keepFocusOnClick();
      // A point: the menu opens below it, or above when there is more room there.
      Element anchor =
          f.key("kit menu anchor").box().absolute({.left = m.at.x, .top = m.at.y, .width = 0, .height = 0});
      Corner from = Corner::BottomLeft;
      // The size is read anew each turn because row() may lengthen or shorten path while level k
      // is built.
      for (size_t k = 0; k < m.path.size(); k++) {
        std::optional<Element> subAnchor;
        Element panel = f.key("kit menu " + std::to_string(k))
                            .popup(anchor, from, Corner::TopLeft,
                                   [&] {
                                     const std::vector<MenuItem>& items = levelItems(m, k);
                                     for (size_t i = 0; i < items.size(); i++) row(k, i, subAnchor);
                                   })
                            .minWidth(MenuMinWidth)
                            .keepWhole()  // a menu that fits the window never scrolls
                            .padding(t.spacing)
                            .background(t.surface)
                            .border(1, t.border)
                            .radius(t.cornerRadius)
                            .shadow({0, 8, 24, 0, Color{0, 0, 0, 89}})
                            .keepFocusOnClick();
        m.panels.push_back(panel.id());
        if (k + 1 >= m.path.size()) break;
        if (!subAnchor) {
          m.path.resize(k + 1);
          break;
        }
        anchor = *subAnchor;  // beside its item, on the left when the right has no room
        from = Corner::TopRight;
      }
    });
  }
};

void finish(WindowCore& c, Choice& choice) {
  // Reset comes before the action, or it would wipe out a menu the action opens. BuildMenu's own
  // pointer keeps the state alive meanwhile.
  c.input.menu.reset();
  c.mark();
  if (choice.action) choice.action();
}

}  // namespace

void OpenMenu(WindowCore& c, uint32_t node, Point at) {
  const Node& n = c.build.tree.nodes[node];
  MenuBuilder b;
  c.build.tree.menus[size_t(n.menuIdx)](b);
  std::vector<MenuItem> items = b.take();
  dropStraySeparators(items);
  if (items.empty()) return;
  auto m = std::make_shared<MenuState>();
  m->items = std::move(items);
  m->at = at;
  m->openedIn = c.frame.number;
  m->path = {-1};
  // Starting from the present position, a menu that opens under a resting pointer highlights
  // nothing until the pointer moves.
  m->pointer = c.input.pointerPos;
  c.input.menu = std::move(m);
  c.mark();
}

void TakeMenuKeys(WindowCore& c) {
  if (!c.input.menu) return;
  for (Delivery& d : c.input.deliveries) {
    if (d.consumed || !d.ev.isKeyboard()) continue;
    // Only key presses are queued; other keyboard events, such as text, are consumed without
    // effect.
    if (auto* k = d.ev.as<KeyDown>()) c.input.menu->keys.push_back(*k);
    d.consumed = true;
  }
}

void BuildMenu(WindowCore& c, Frame& f) {
  std::shared_ptr<MenuState> keep = c.input.menu;  // an action may open another menu
  if (!keep) return;
  MenuState& m = *keep;
  Choice choice;
  bool hoverMoves = false;
  // Input is applied in the first pass alone; later passes of the frame rebuild the panels without
  // repeating it.
  if (c.frame.pass == 0) {
    // In the opening frame no panel exists yet, so the press that opened the menu would otherwise
    // close it.
    if (m.openedIn != c.frame.number && pressedOutside(c, m)) choice.close = true;
    // The queue is emptied even when the menu closes: keys after the closing one are dropped.
    for (const KeyDown& k : std::exchange(m.keys, {}))
      if (!choice.close) applyKey(m, k, choice);
    hoverMoves = c.input.pointerPos != m.pointer;
    m.pointer = c.input.pointerPos;
  }
  if (choice.close) return finish(c, choice);
  MenuView{c, f, m, choice, hoverMoves}.build();
  if (choice.close) finish(c, choice);
}

}  // namespace detail

}  // namespace kestrava::kit
