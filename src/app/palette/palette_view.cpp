// The command palette's modal card: the query field, the rows in a scroll container, and
// the footer with the keys, the warnings and the row count.
#include <algorithm>
#include <optional>

#include "app/app.h"
#include "app/palette/palette.h"
#include "base/format.h"
#include "files/walk.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

constexpr float kWidth = 620;

kit::Element muted(kit::Frame& f, std::string_view s, float size) {
  return f.text(s).fontSize(look::uiText(size)).textColor(f.theme().textMuted).singleLine();
}

}  // namespace

void App::paletteView(kit::Frame& f) {
  if (!pal.open) return;
  bool openAfterContent = false;
  f.modal(pal.open, [&] {
    f.key("palette").element([&](kit::Element card) {
      card.width(kWidth).gap(6).role(kit::Role::Dialog);
      // The field takes the keyboard in the first pass that builds it, each time the
      // palette opens.
      bool& built = card.state<bool>();
      kit::TextFieldOptions o;
      o.focus = !built;
      built = true;
      auto field = f.key("query").textField(pal.query, o).fillWidth().fontSize(look::uiText(14));
      if (pal.search) {
        searchOptionsRow(f);
        if (!pal.replacing) replaceRow(f);
      }
      if (pal.query != pal.lastQ) refreshPalette();
      if (f.shortcut({kit::ModCtrl, kit::Key::N})) moveSel(1);
      if (f.shortcut({kit::ModCtrl, kit::Key::P})) moveSel(-1);
      if (field.submitted()) activatePalette();
      paletteBody(f);
      paletteFooter(f);
    });
    openAfterContent = pal.open;
  });
  // Closed by Escape or the backdrop: the editor takes the keyboard back, as after a choice
  // (the field that had it is gone).
  if (openAfterContent && !pal.open) focusEditorSoon();
}

void App::paletteBody(kit::Frame& f) {
  if (pal.replacing) {
    replacePreview(f);
    return;
  }
  if (pal.items.empty()) {
    f.key("empty")
        .box([&] { muted(f, emptyListText(pal), 12); })
        .fillWidth()
        .padding(6, 2);
    return;
  }
  int64_t chosen = -1;
  std::optional<kit::Element> selected;
  auto list = f.key("rows")
                  .scroll(kit::Axis::Vertical,
                          [&] {
                            f.column([&] {
                               for (size_t i = 0; i < pal.items.size(); i++) {
                                 auto row = paletteRow(f, int64_t(i), pal.items[i]);
                                 if (row.clicked()) chosen = int64_t(i);
                                 if (int64_t(i) == pal.sel) selected = row;
                               }
                             })
                                .fillWidth()
                                .gap(1);
                          })
                  .fillWidth()
                  .maxHeight(std::max(120.f, f.size().h - 200));
  // Only the last pass's request reaches the layout, so the reveal is asked for in every
  // pass until a layout shows the row.
  if (palReveal && selected) {
    const kit::Rect r = selected->lastRect(), v = list.lastRect();
    if (!r.empty() && r.y >= v.y && r.bottom() <= v.bottom())
      palReveal = false;
    else
      selected->scrollIntoView();
  }
  // Carried out after the rows are built: choosing may replace them.
  if (chosen >= 0) {
    pal.sel = chosen;
    activatePalette();
  }
}

kit::Element App::paletteRow(kit::Frame& f, int64_t index, const paletteItem& row) {
  const bool on = index == pal.sel;
  auto b = f.key(index).button([&] {
    f.row([&] {
       if (row.Kind == 1) {
         muted(f, Sprintf("%d", row.Line), 11).width(38).noShrink();
         f.column([&] {
            muted(f, row.Label, 11);
            f.text(row.Text).fontSize(look::uiText(12)).textColor(th.text).singleLine();
          })
             .grow()
             .minWidth(0)
             .gap(1);
       } else {
         f.column([&] {
            f.text(row.Label).fontSize(look::uiText(12)).textColor(th.text).singleLine();
            if (!row.Hint.empty() && row.Hint != ".") muted(f, row.Hint, 10);
          })
             .grow()
             .minWidth(0)
             .gap(1);
       }
     })
        .fillWidth()
        .gap(8)
        .justify(kit::Justify::Start)
        .alignItems(kit::Align::Center);
  });
  b.fillWidth().padding(3, 6).radius(3).cursor(kit::CursorShape::PointingHand).selected(on);
  b.background(on ? th.accent.withAlpha(0.24) : b.hovered() ? th.hoveredSurface : kit::Color{});
  return b;
}

void App::paletteFooter(kit::Frame& f) {
  f.key("footer")
      .row([&] {
        muted(f, i18n::T("palette.ctrlNav"), 10);
        muted(f, i18n::T("palette.enterOpen"), 10);
        muted(f, i18n::T("palette.escClose"), 10);
        f.box().grow();
        if (!pal.search && index.indexTruncated())
          f.text(Sprintf(i18n::T("palette.indexCap"), int64_t(files::IndexFileLimit)))
              .fontSize(10)
              .textColor(th.warning)
              .singleLine();
        if (pal.search && !pal.searchHint.empty())
          f.text(pal.searchHint).fontSize(look::uiText(10)).textColor(th.warning).singleLine();
        if (!pal.items.empty()) muted(f, Sprintf(i18n::T("palette.count"), int64_t(pal.items.size())), 10);
      })
      .fillWidth()
      .gap(10)
      .padding(4, 2)
      .alignItems(kit::Align::Center);
}

}  // namespace kestrava::app
