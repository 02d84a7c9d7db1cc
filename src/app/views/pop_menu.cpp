// The workbench's one in-window pop-up menu: a list of rows next to an anchor, in the
// overlay layer, closed by a click on a row or anywhere outside it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

constexpr float kMinPanelW = 190, kMargin = 6;
constexpr float kPanelPad = 5, kRowPadV = 4, kRowPadH = 8, kRowGap = 14;

kit::TextStyle uiStyle(const kit::Theme& th, float size) {
  kit::TextStyle s;
  s.family = th.fontFamily;
  s.size = look::uiText(size);
  return s;
}

float textWidth(kit::Shaper& sh, const kit::Theme& th, std::string_view text, float size) {
  return text.empty() ? 0 : sh.shape(text, uiStyle(th, size))->width();
}

// As wide as the widest entry with its mark and shortcut needs, at least 190, and never
// wider than the window leaves room for inside its margins.
float panelWidth(kit::Frame& f, const kit::Theme& th, const std::vector<menuEntry>& entries, float markW) {
  float widest = 0;
  for (const menuEntry& e : entries) {
    if (e.divider) continue;
    float w = textWidth(f.shaper(), th, e.label, 12);
    if (markW > 0) w += markW + kRowGap;
    if (!e.shortcut.empty()) w += kRowGap + textWidth(f.shaper(), th, e.shortcut, 10);
    widest = std::max(widest, w);
  }
  // The row's padding, the panel's padding and its border; rounded up so no label is cut.
  float w = std::max(kMinPanelW, std::ceil(widest + 2 * kRowPadH + 2 * kPanelPad + 2));
  if (f.size().w > 0) w = std::min(w, std::max(kMinPanelW, f.size().w - 2 * kMargin));
  return w;
}

// An entry's estimated height: its padding and a line of the label's font (24 at the UI
// scale 1), so that a larger UI scale still places the panel inside the window.
float entryHeight(kit::Frame& f, const kit::Theme& th) {
  return 2 * kRowPadV + std::max(16.f, std::ceil(f.shaper().metrics(uiStyle(th, 12)).height()));
}

// Where the panel goes, its width, and the height its rows may take before they scroll.
struct Placement {
  float x, y, w, h, rowsMax;
};

Placement place(const std::vector<menuEntry>& entries, kit::Rect anchor, kit::Size window, float w, float rowH) {
  float h = 8;  // the estimate; the panel itself takes its content's height
  for (const menuEntry& e : entries) h += e.divider ? 11 : rowH;
  Placement p{anchor.x, anchor.bottom() + 2, w, h, h - 10};
  if (window.w <= 0) return p;
  if (p.x + w > window.w - kMargin) p.x = window.w - w - kMargin;
  p.x = std::max(p.x, kMargin);
  if (p.y + h > window.h - kMargin) p.y = std::max(anchor.y - h - 2, kMargin);
  p.rowsMax = std::min(h - 10, window.h - 22);
  return p;
}

// One entry's row: the mark column, the label, and the shortcut at the right end.
kit::Element entryRow(kit::Frame& f, const kit::Theme& th, const menuEntry& e, float markW, float panelW) {
  const kit::Color c = e.disabled ? th.textMuted : th.text;
  return f
      .button([&] {
        f.row([&] {
           if (markW > 0)
             f.box([&] {
                if (!e.mark.empty()) f.text(e.mark).fontSize(look::uiText(11)).textColor(c);
              })
                 .width(markW)
                 .noShrink();
           // The label gives way (with an ellipsis) only in a window too narrow for it.
           f.key("label").text(e.label).singleLine().fontSize(look::uiText(12)).textColor(c).grow().minWidth(0);
           if (!e.shortcut.empty())
             f.text(e.shortcut).singleLine().noShrink().fontSize(look::uiText(10)).textColor(th.textMuted);
         })
            // The panel's width less the list's and the row's padding: a scroll container
            // would let a long row run past the card.
            .width(panelW - 2 * kPanelPad - 2 * kRowPadH)
            .gap(kRowGap)
            .alignItems(kit::Align::Center);
      })
      .disabled(e.disabled)
      .fillWidth()
      .padding(kRowPadV, kRowPadH)
      .radius(4)
      .alignItems(kit::Align::Start)
      .cursor(kit::CursorShape::PointingHand);
}

// Entries left out around a divider must not leave two in a row, nor one at either end.
std::vector<menuEntry> withoutStrayDividers(std::vector<menuEntry> entries) {
  std::vector<menuEntry> kept;
  for (menuEntry& e : entries)
    if (!e.divider || (!kept.empty() && !kept.back().divider)) kept.push_back(std::move(e));
  if (!kept.empty() && kept.back().divider) kept.pop_back();
  return kept;
}

}  // namespace

std::string shortcutText(std::string_view accelerator) {
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"CmdOrCtrl+", "Ctrl+"}, {"CommandOrControl+", "Ctrl+"}, {"Cmd+", "Super+"}, {"Command+", "Super+"}};
  for (auto [from, to] : kPrefixes)
    if (accelerator.starts_with(from)) return std::string(to).append(accelerator.substr(from.size()));
  return std::string(accelerator);
}

std::vector<menuEntry> entriesFromMenu(const std::vector<kit::AppMenuItem>& items,
                                       std::function<void(kit::AppMenuItem::Role)> runRole) {
  std::vector<menuEntry> out;
  for (const kit::AppMenuItem& it : items) {
    if (it.kind == kit::AppMenuItem::Kind::Separator) {
      out.emplace_back().divider = true;
      continue;
    }
    const bool roleOnly = it.role != kit::AppMenuItem::Role::None && !it.onClick;
    if (roleOnly && it.label.empty()) continue;
    menuEntry e;
    e.label = it.label;
    e.shortcut = shortcutText(it.accelerator);
    e.action = it.onClick;
    if (roleOnly) {
      // The shell carries the role out on its chord, so the row shows that chord.
      if (e.shortcut.empty()) e.shortcut = shortcutText(kit::RoleAccelerator(it.role));
      if (runRole) e.action = [runRole, role = it.role] { runRole(role); };
    }
    out.push_back(std::move(e));
  }
  return out;
}

void App::runMenuRole(kit::AppMenuItem::Role role) {
  if (!win) return;
  if (role == kit::AppMenuItem::Role::Quit) win->quit();
  if (role == kit::AppMenuItem::Role::ToggleFullScreen) win->toggleFullScreen();
}

void App::openPop(kit::Element el, std::vector<menuEntry> entries) {
  if (entries.empty() || !win) return;
  const kit::Rect r = el.lastRect();
  openPopAt(std::move(entries), r.x, r.y, r.w, r.h);
}

void App::openPopAt(std::vector<menuEntry> entries, float x, float y, float width, float height) {
  entries = withoutStrayDividers(std::move(entries));
  if (entries.empty() || !win) return;
  if (!popOpen) popFocus.reset();  // one that replaces another gives the keyboard back as that one would
  popOpenings++;
  popRect = {x, y, width, height};
  popEntries = std::move(entries);
  popOpen = popJustOpened = popScrollActive = true;
  refresh();
}

void App::closePop() {
  popOpen = false;
  popEntries.clear();
}

void App::popMenu(kit::Frame& f) {
  if (!popOpen || popEntries.empty()) return;
  if (popKeys(f)) return;
  const bool marks =
      std::any_of(popEntries.begin(), popEntries.end(), [](const menuEntry& e) { return !e.mark.empty(); });
  const float markW = marks ? 12 : 0;
  const Placement at =
      place(popEntries, popRect, f.size(), panelWidth(f, th, popEntries, markW), entryHeight(f, th));
  bool reveal = std::exchange(popScrollActive, false);
  std::function<void()> chosen;
  auto rows = [&] {
    for (size_t i = 0; i < popEntries.size() && !chosen; i++) {
      const menuEntry& e = popEntries[i];
      f.key(int64_t(i));
      if (e.divider) {
        f.box().fillWidth().height(1).background(th.border).margin(4, 0);
        continue;
      }
      auto row = entryRow(f, th, e, markW, at.w);
      if (reveal && !e.mark.empty()) {
        row.scrollIntoView();
        reveal = false;
      }
      if (!e.disabled && row.clicked()) chosen = e.action ? e.action : [] {};
    }
  };
  f.key("pop").overlay([&] {
    // Presses on the pop-up, inside or out, leave the keyboard where it was.
    auto backdrop = f.key(popOpenings)
                        .box()
                        .absolute({.left = 0, .top = 0, .right = 0, .bottom = 0})
                        .inputShield()
                        .keepFocusOnClick();
    const bool justOpened = std::exchange(popJustOpened, false);
    if (!justOpened && backdrop.clicked()) {
      dismissPop(f);
      refresh();
      return;
    }
    f.key("panel")
        .column([&] {
          if (at.rowsMax > 0 && at.rowsMax < at.h - 10)
            f.key("rows")
                .scroll(kit::Axis::Vertical, [&] { f.column(rows).fillWidth().gap(1); })
                .width(at.w - 2 * kPanelPad)
                .height(at.rowsMax)
                .scrollbars(true);
          else
            rows();
        })
        .absolute({.left = at.x, .top = at.y})
        .width(at.w)
        .padding(kPanelPad)
        .gap(1)
        .radius(th.cornerRadius)
        .background(th.surface)
        .border(1, th.border)
        .shadow({.dx = 0, .dy = 8, .blur = 24, .spread = 0, .color = {0, 0, 0, 89}})
        .inputShield()
        .keepFocusOnClick();
  });
  if (!chosen) return;
  // Closed before the action runs, so that an action may open another pop-up or take the
  // keyboard.
  dismissPop(f);
  chosen();
  refresh();
}

}  // namespace kestrava::app
