// The tab strip above the editor: one tab per open document, in tab order, each with its
// label and close button, and the list of all tabs when they do not fit.
#include "app/views/tab_bar.h"

#include <algorithm>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/icons.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

// The floor of 30 holds until the scaled text passes about 17.1: size 12 gives 1.4 * 12 + 6 =
// 22.8, so 30 is used, and size 20 gives 34. The strip and the overflow button share this height
// and so stay level.
float stripHeight() { return std::max(30.f, 1.4f * look::uiText(12) + 6); }

}  // namespace

// Active is tested before hovered, so pointing at the active tab changes nothing. An idle tab gets
// two default colours.
std::pair<kit::Color, kit::Color> tabColors(const kit::Theme& th, bool active, bool hovered) {
  if (active) return {th.surface, th.textMuted.withAlpha(0.65)};
  if (hovered) return {th.background.withAlpha(0.45), {}};
  return {{}, {}};
}

void App::tabBar(kit::Frame& f) {
  // Read once before the tabs are built. Scrolling to the active tab in every pass would pull the
  // strip back whenever the user scrolled away from it.
  const bool changed = tabLastActive != active;
  f.key("tabBar")
      .row([&] {
        f.key("tabStrip")
            .scroll(kit::Axis::Horizontal, tabScroll,
                    [&] {
                      f.row([&] {
                         for (const auto& d : docs) {
                           const bool on = d->path == active;
                           f.key(d->path);
                           auto tab = f.row([&] {
                                         tabLabelButton(f, d, on);
                                         tabCloseButton(f, d->path);
                                       })
                                          .radius(th.cornerRadius)
                                          .padding(2, 3)
                                          .alignItems(kit::Align::Center);
                           // The colours are set after the row is built, because hovered() is
                           // asked of the finished element.
                           const auto [bg, border] = tabColors(th, on, tab.hovered());
                           tab.background(bg).border(1, border);
                           if (changed && on) tab.scrollIntoView();
                         }
                       })
                          .gap(6)
                          .alignItems(kit::Align::Center);
                    })
            .grow()
            .height(stripHeight())
            .scrollbars(false);
        // max.x is above 0 when the tabs are wider than the strip. The button stands beside the
        // scroll area and not in it, so it stays in view at any scroll offset.
        if (tabScroll.max.x > 0) tabOverflowButton(f);
      })
      .fillWidth()
      .noShrink()
      .padding(4)
      .alignItems(kit::Align::Center)
      .border(kit::Insets(0, 0, 1, 0), th.border);
  // A click on a label changes active while the tabs are being built, and that value is stored
  // here too. The next pass then sees no change, so choosing a tab in the strip does not scroll
  // it.
  tabLastActive = active;
}

void App::tabLabelButton(kit::Frame& f, const std::shared_ptr<Doc>& d, bool on) {
  std::string text = tabLabel(*d);
  if (d->buf && d->buf->Modified()) text.insert(0, "● ");
  auto label = f.key("label")
                   .button([&] {
                     f.text(text).singleLine().fontSize(look::uiText(12)).textColor(on ? th.text : th.textMuted);
                   })
                   .padding(2, 4);
  // The right click makes the tab active before its menu opens, so the menu and the editor below
  // concern the same document.
  if (label.rightClicked()) {
    active = d->path;
    // view already set the title at the start of this pass, from the old active path; without this
    // call the title would be one pass late.
    syncTitle();
    openPop(label, tabEntries(d->path));
  } else if (label.clicked()) {
    active = d->path;  // no session write for a click
    syncTitle();
  }
}

void App::tabCloseButton(kit::Frame& f, const std::string& path) {
  auto close = f.key("close")
                   .button([&] { look::icon(f, "close", 11, th.textMuted); })
                   .padding(2, 4)
                   .radius(3)
                   .tooltip(i18n::T("view.close"));
  if (close.clicked()) CloseDoc(path);  // it asks about unsaved changes off the UI thread
}

void App::tabOverflowButton(kit::Frame& f) {
  const std::string_view name = i18n::T("view.tabsOverflow");
  auto b = f.key("tabsOverflow")
               .button([&] {
                 f.row([&] { f.text("⋯").fontSize(look::uiText(13)).textColor(th.textMuted); })
                     .fillWidth()
                     .fillHeight()
                     .alignItems(kit::Align::Center)
                     .justify(kit::Justify::Center);
               })
               .size(22, stripHeight())
               .noShrink()
               .radius(th.cornerRadius)
               .accessibleName(name)
               .tooltip(name);
  // The rail buttons' background, with the lit state fixed to false, so only hovering changes it.
  b.background(railButtonBg(th, false, b.hovered()));
  if (b.clicked()) openPop(b, tabOverflowEntries());
}

// One entry per document in tab order, then a divider and Close All: three documents give five
// entries. The active one shows the tick even when it is modified, since that case is tested
// first.
std::vector<menuEntry> App::tabOverflowEntries() {
  std::vector<menuEntry> out;
  for (const auto& d : docs) {
    menuEntry e;
    e.label = tabLabel(*d);
    if (d->path == active)
      e.mark = "✓";
    else if (d->buf && d->buf->Modified())
      e.mark = "●";
    // The path is copied into the action, because the menu outlives this loop and docs may change
    // before an entry is chosen.
    e.action = [this, path = d->path] {
      active = path;
      syncTitle();
      saveSession();
    };
    out.push_back(std::move(e));
  }
  // With no documents the list stays empty, without a lone divider or a Close All of 0.
  if (docs.empty()) return out;
  out.emplace_back().divider = true;
  menuEntry all;
  all.label = Sprintf(i18n::T("ctx.tab.closeAll"), int64_t(docs.size()));
  // The count is fixed when the list is made. closePaths cuts it to the tabs still open, so a
  // count of 3 with two left closes those two.
  all.action = [this, n = int64_t(docs.size())] { closePaths(0, n); };
  out.push_back(std::move(all));
  return out;
}

}  // namespace kestrava::app
