// The editor area: the active document's editor, with the work each frame does around it
// in a fixed order (the pending command, decorations, breadcrumb, editor, minimap, then the
// language server's sync); a viewer, the history or the diff view in its place; or the
// texts of an empty area.
#include <cmath>

#include "app/app.h"
#include "app/views/minimap.h"
#include "editor/element/element.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

bool shownAsText(const Doc& d) {
  using files::fileKind;
  return d.kind == fileKind::Text || ((d.kind == fileKind::Markdown || d.kind == fileKind::SVG) && !d.preview);
}

}  // namespace

void App::editorArea(kit::Frame& f, bool autoFocus) {
  auto step = [this](std::string_view s) {
    if (areaTrace) areaTrace(s);
  };
  if (histView.open) {
    step("historyView");
    historyView(f);
    return;
  }
  if (diff.open) {
    step("renderDiff");
    renderDiff(f);
    return;
  }
  std::shared_ptr<Doc> d;
  for (const auto& o : docs)
    if (o->path == active) {
      d = o;
      break;
    }
  if (!d) {
    auto empty = f.key("noFile")
                     .column([&] {
                       f.text(i18n::T("view.noFile")).fontSize(look::uiText(14)).textColor(th.textMuted);
                       f.text(i18n::T("view.noFileHint")).fontSize(look::uiText(12)).textColor(th.textMuted);
                     })
                     .gap(6)
                     .alignItems(kit::Align::Center)
                     .justify(kit::Justify::Center)
                     .fillWidth();
    if (autoFocus)
      empty.grow();
    else
      empty.fillHeight();
    return;
  }
  if (!shownAsText(*d)) {
    step("viewerArea");
    viewerArea(f, *d, autoFocus);
    return;
  }
  step("pendingCmd");
  runPendingCmd(d.get());
  step("decorate");
  decorate(*d);
  d->st.NoScrollPastEnd = true;
  // Keyed by the document, so that another document's editor is a new element.
  f.key(d->path)
      .column([&] {
        step("breadcrumb");
        breadcrumb(f, *d);
        f.row([&] {
           float h = 0;
           f.key("editor")
               .element([&](kit::Element inner) {
                 bool& seen = inner.state<bool>();
                 step("editor");
                 auto ed = editor::View(f, d->st).fillHeight().grow();
                 if (wantFocus) {
                   ed.requestFocus();
                   wantFocus = false;
                 } else if (autoFocus && !seen) {
                   ed.requestFocus();
                 }
                 seen = true;
                 h = ed.lastRect().h;
                 // Over the editor: the line at its gutter's end. The minimap was built for
                 // the editor's height of the last layout; a new height builds it again.
                 f.box()
                     .absolute({.left = 0, .top = 0, .right = 0, .bottom = 0})
                     .passThrough()
                     .draw([w = std::weak_ptr<Doc>(d), border = th.border, s = f.services(), h](kit::Painter& p,
                                                                                               kit::Rect r) {
                       auto d = w.lock();
                       if (!d) return;
                       gutterSeparator(p, border, d->st.ed().gutterW, r);
                       if (std::abs(r.h - h) > 0.5f) s.redraw();
                     });
               })
               .direction(kit::Axis::Horizontal)
               .fillHeight()
               .grow()
               .minWidth(0)
               .alignItems(kit::Align::Stretch);
           step("minimap");
           minimap(f, d, h);
         })
            .grow()
            .fillWidth()
            .minHeight(0)
            .alignItems(kit::Align::Stretch);
      })
      .grow()
      .fillWidth()
      .minHeight(0);
}

}  // namespace kestrava::app
