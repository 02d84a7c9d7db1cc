/*
 * Draws the go-to-line bar and handles its keys, with the state kept in the editor's goTo.
 * buildGoToLine makes a GoToLineBar for each build and hands it to the hook in the options or to
 * DefaultGoToLine, which draw from it; Input ties the field to the focus, Enter and Escape. Once
 * the bar is built, preview scrolls to the line the text names, and Close undoes that scroll from
 * savedX and savedY.
 */
#include "editor/element/go_to_line_bar.h"

#include <algorithm>

#include "editor/core/goto_line.h"
#include "editor/element/popup_style.h"

namespace kestrava::editor {

namespace {

// Centres the line the typed text names, once per new line; the caret stays where it is.
void preview(Editor& e) {
  goToLine& g = e.goTo;
  const std::optional<Pos> p = target(g, e);
  // Without a target the scroll stays as it is, and an unchanged line is not centred again, so a
  // scroll made since then is kept.
  if (!p || p->Line == g.preview) return;
  // Noted before the visibility check, so a line without a visible caret box is tried once, not in
  // every build.
  g.preview = int(p->Line);
  const caretBox b = e.caretRect(e.view.text.LineStart(p->Line) + p->Col);
  if (!b.visible) return;
  // With viewH 200 and a line height of 20, a line at y 1580 scrolls to 1580 - 90 = 1490.
  e.setScroll(b.y - (e.viewH - double(e.view.lineHeight)) / 2);
}

}  // namespace

// ---- GoToLineBar ----

std::string& GoToLineBar::Text() { return editor.goTo.text; }

kit::Element GoToLineBar::Input(kit::Element field) {
  if (editor.goTo.focus) {
    editor.goTo.focus = false;
    field.requestFocus();
  }
  if (field.submitted()) Go();
  if (field.shortcut({0, kit::Key::Escape})) Close();
  return field;
}

Pos GoToLineBar::Cursor() const {
  const rope::Text& t = editor.view.text;
  const int64_t head = std::clamp<int64_t>(editor.sels[editor.primary()].head, 0, t.Len());
  const int64_t line = t.LineOf(head);
  return {line, head - t.LineStart(line)};
}

int64_t GoToLineBar::LineCount() const { return editor.view.text.LineCount(); }

std::optional<Pos> GoToLineBar::Target() const { return target(editor.goTo, editor); }

void GoToLineBar::Go() { jumpGoToLine(editor); }

void GoToLineBar::Close() {
  goToLine& g = editor.goTo;
  g.open = false;
  editor.setScroll(g.savedY);
  editor.scrollX = g.savedX;
  // -1 matches no line, so the same line typed again later is previewed anew.
  g.preview = -1;
  editor.refocus = true;
  editor.needsBuild = true;
}

// ---- building ----

void DefaultGoToLine(kit::Frame& f, kit::Element& box, GoToLineBar* bar) {
  const kit::Theme& t = f.theme();
  const popupMetrics m = metricsOf(t);
  const MessageCatalog& msgs = editorMessages();
  const std::string& loc = bar->editor.locale;
  box.direction(kit::Axis::Horizontal)
      .gap(2 * m.s)
      .alignItems(kit::Align::Center)
      .padding(1.5f * m.s, 2 * m.s)
      .background(t.surface)
      .border(1, t.border)
      .radius(m.R)
      .shadow(barShadow());
  const int64_t lines = bar->LineCount();
  const std::string placeholder = msgs.Format(loc, "lineRange", {{"lines", lines}});
  // Read before bar->Input, which clears the flag.
  const bool focus = bar->editor.goTo.focus;
  kit::Element field = f.key("line")
                           .textField(bar->Text(), {.placeholder = placeholder, .focus = focus})
                           .width(60 * m.s)
                           .padding(m.s, 2 * m.s)
                           .background(t.background)
                           .border(1, t.border)
                           .radius(m.R - 2)
                           .accessibleName(msgs.Format(loc, "goToLine"));
  bar->Input(field);
  const Pos c = bar->Cursor();
  f.key("current line")
      .text(msgs.Format(loc, "currentLine", {{"line", c.Line + 1}, {"lines", lines}, {"column", c.Col + 1}}))
      .fontSize(m.F - 2)
      .textColor(t.textMuted);
}

void buildGoToLine(Editor& e, kit::Frame& f) {
  const popupMetrics m = metricsOf(f.theme());
  f.key("code go to line")
      .row([&] {
        f.key("bar").element([&](kit::Element box) {
          box.role(kit::Role::Dialog)
              .accessibleName(editorMessages().Format(e.locale, "goToLine"))
              .cursor(kit::CursorShape::Arrow);
          GoToLineBar bar{f, e};
          if (e.o.renderGoToLine)
            e.o.renderGoToLine(f, box, &bar);
          else
            DefaultGoToLine(f, box, &bar);
          box.onInput(shield);
        });
      })
      .absolute({.left = 0, .top = m.s, .right = 0})
      .justify(kit::Justify::Center)
      .alignItems(kit::Align::Start)
      .passThrough();
  // Escape may have closed the bar in this very build; a preview now would undo the scroll that
  // Close restored.
  if (e.goTo.open) preview(e);
}

}  // namespace kestrava::editor
