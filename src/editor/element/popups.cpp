/*
 * Builds the completion list and the hover card as pop-ups and carries what the user did in them
 * back into the editor's state. Each build makes a handle on the stack and lets the host's hook or
 * the default drawing fill the box. Row clicks and hook calls only record a choice or a close in
 * the CompletionMenu; buildCompletions applies it once the pop-up is built, so accepting a row
 * doesn't change the list while its rows are being drawn. The hover card instead handles Escape
 * during its build.
 */
#include "editor/element/popups.h"

#include <algorithm>

#include "editor/core/assist.h"
#include "editor/core/assist_insert.h"
#include "editor/element/find_bar.h"
#include "editor/element/go_to_line_bar.h"

namespace kestrava::editor {

namespace {

// Kept by the list between passes: whether this frame scrolls the selected row into view.
// A frame may run several passes and only the last one is laid out, so the request that the
// first pass takes must hold for the frame's later passes too.
struct listReveal {
  bool now = false;
};

kit::TextStyle styleOf(const kit::Font& font, float size) {
  return {.family = font.family,
          .size = size,
          .weight = font.weight,
          .italic = font.italic,
          .features = font.features};
}

// The label may shrink but doesn't grow, while the detail takes the remaining width and aligns its
// text to the end, so details line up at the far edge of the list.
void completionRow(kit::Frame& f, const CompletionMenu& m, const Completion& it) {
  const popupMetrics pm = metricsOf(f.theme());
  const kit::Font& font = m.Font();
  const editor::Theme& th = m.Theme();
  // The fixed width of three spacing units, 12 at a spacing of 4, lets labels start in one column
  // whatever the icon.
  f.key("icon")
      .text(Icon(it.Kind))
      .font({.family = "monospace", .size = font.size - 1, .features = {}})
      .textColor(th.TokenColor(Token(it.Kind)))
      .width(3 * pm.s);
  f.key("label").text(it.Label).font(styleOf(font, font.size)).textColor(th.Text).singleLine().shrink(1);
  if (!it.Detail.empty()) {
    f.key("detail")
        .text(it.Detail)
        .font(styleOf(font, font.size - 1))
        .textColor(f.theme().textMuted)
        .singleLine()
        .shrink(1)
        .grow(1)
        .textAlign(kit::TextAlign::End);
  }
}

}  // namespace

void buildBars(Editor& e, kit::Frame& f) {
  if (e.find.open) buildFindBar(e, f);
  if (e.goTo.open) buildGoToLine(e, f);
}

// ---- CompletionMenu ----

std::vector<Completion> CompletionMenu::Items() const {
  // filtered holds indexes into items in display order: filtered {4, 0} gives items[4], then
  // items[0].
  std::vector<Completion> out;
  out.reserve(editor.complete.filtered.size());
  for (int i : editor.complete.filtered) out.push_back(editor.complete.items[size_t(i)]);
  return out;
}

int CompletionMenu::Selected() const { return editor.complete.selected; }
const std::string& CompletionMenu::Prefix() const { return editor.complete.prefix; }
int CompletionMenu::count() const { return int(editor.complete.filtered.size()); }

// Takes a display position, not an index into items. Callers must keep it from 0 to count() - 1,
// and the reference holds only while the editor's items stay unchanged.
const Completion& CompletionMenu::item(int i) const {
  return editor.complete.items[size_t(editor.complete.filtered[size_t(i)])];
}

// The index is both the row's key and the value a click stores. Outside the filtered items it
// still gives a button, with an empty name, and buildCompletions drops the choice.
kit::Element CompletionMenu::Item(int i, kit::Children content) {
  kit::Element b = frame.key(int64_t(i))
                       .button(content)
                       .focusRing(false)
                       .role(kit::Role::ListItem)
                       .accessibleName(i >= 0 && i < count() ? item(i).Label : std::string())
                       .selected(i == Selected());
  if (i == Selected() && reveal) b.scrollIntoView();
  if (b.clicked()) chosen = i;
  return b;
}

// An index out of range is ignored and leaves an earlier choice standing; of several valid calls
// the last wins.
void CompletionMenu::Choose(int i) {
  if (i >= 0 && i < count()) chosen = i;
}

void CompletionMenu::Close() { closing = true; }
const kit::Font& CompletionMenu::Font() const { return editor.view.font; }
float CompletionMenu::LineHeight() const { return editor.view.lineHeight; }
const editor::Theme& CompletionMenu::Theme() const { return editor.theme; }

// ---- HoverCard ----

const std::vector<Diagnostic>& HoverCard::Diagnostics() const { return editor.hover.diags; }
const std::string& HoverCard::Text() const { return editor.hover.text; }

void HoverCard::Content() {
  if (editor.hover.build) editor.hover.build(frame);
}

std::pair<int64_t, int64_t> HoverCard::Range() const { return {editor.hover.start, editor.hover.end}; }
const kit::Font& HoverCard::Font() const { return editor.view.font; }
const editor::Theme& HoverCard::Theme() const { return editor.theme; }

// ---- the completion list ----

void DefaultCompletions(kit::Frame& f, kit::Element& box, CompletionMenu* m) {
  const kit::Theme& t = f.theme();
  const popupMetrics pm = metricsOf(t);
  const float L = m->LineHeight();
  // With spacing 4 and line height 20 the box is at most 2 * 4 + 9 * 20 = 188 high and 240 to 600
  // wide. Rows are 2 taller than a line, so the 180 for rows shows about eight of them.
  box.background(t.surface)
      .border(1, t.border)
      .radius(pm.R)
      .shadow(popupShadow())
      .padding(pm.s)
      .maxHeight(2 * pm.s + 9 * L)
      .minWidth(60 * pm.s)
      .maxWidth(150 * pm.s);
  const int rows = std::min(m->count(), maxCompletionRows);
  const int selected = m->Selected();
  f.key("rows")
      .scroll(kit::Axis::Vertical,
              [&] {
                for (int i = 0; i < rows; ++i) {
                  kit::Element row = m->Item(i, [&] { completionRow(f, *m, m->item(i)); });
                  row.justify(kit::Justify::Start)
                      .gap(2 * pm.s)
                      .alignItems(kit::Align::Center)
                      .padding(0.5f * pm.s, 1.5f * pm.s)
                      .radius(pm.R - 2)
                      .height(L + 2);
                  if (i == selected) row.background(t.accent.withAlpha(0.18));
                }
              })
      .maxHeight(9 * L);
  // Checked against the whole filtered list, not the drawn rows: with 350 items, selection 250 has
  // no row but still shows its documentation. A selection out of range must stop here, before
  // item() indexes with it.
  if (selected < 0 || selected >= m->count()) return;
  const std::string& doc = m->item(selected).Documentation;
  if (doc.empty()) return;
  f.key("doc rule").box().height(1).background(t.border).margin(pm.s, 0);
  f.key("doc")
      .text(doc)
      .fontSize(pm.F - 1)
      .textColor(t.textMuted)
      .maxWidth(140 * pm.s)
      .padding(0.5f * pm.s, 1.5f * pm.s)
      .wrap();
}

void buildCompletions(Editor& e, kit::Frame& f, kit::Element anchor) {
  completions& c = e.complete;
  CompletionMenu menu{f, e};
  // The pop-up places and scrolls; the box inside it is the list the hook styles.
  f.key("code completions").popup(anchor, kit::Corner::BottomLeft, kit::Corner::TopLeft, [&] {
    f.element([&](kit::Element box) {
      listReveal& r = box.state<listReveal>();
      // The first pass drops the flag left by the previous frame, then a pending scrollTo sets it
      // again. As scrollTo is cleared at the end of this function, a second pass finds it false
      // and relies on the stored flag.
      if (f.pass() == 0) r.now = false;
      if (c.scrollTo) r.now = true;
      menu.reveal = r.now;
      box.role(kit::Role::List)
          .accessibleName(editorMessages().Format(e.locale, "completions"))
          .cursor(kit::CursorShape::Arrow)
          .keepFocusOnClick();
      if (e.o.renderCompletions)
        e.o.renderCompletions(f, box, &menu);
      else
        DefaultCompletions(f, box, &menu);
      box.onInput(shield);
    });
  });
  // The range check is needed because Item stores a clicked index as it is. The row becomes the
  // selection first, since acceptCompletion is given no index.
  if (menu.chosen >= 0 && menu.chosen < int(c.filtered.size())) {
    c.selected = menu.chosen;
    acceptCompletion(e);
    e.services.redraw();
  } else if (menu.closing) {
    c.close();
    e.services.redraw();
  }
  c.scrollTo = false;
}

// ---- the hover card ----

void DefaultHover(kit::Frame& f, kit::Element& box, HoverCard* h) {
  const kit::Theme& t = f.theme();
  const popupMetrics pm = metricsOf(t);
  const editor::Theme& th = h->Theme();
  box.background(t.surface)
      .border(1, t.border)
      .radius(pm.R)
      .shadow(popupShadow())
      .padding(2 * pm.s)
      .gap(1.5f * pm.s)
      .maxWidth(150 * pm.s)
      .margin(0, 0, pm.s, 0);
  // Numbers the rows by position, so two diagnostics with equal text still get different keys.
  int64_t k = 0;
  for (const Diagnostic& d : h->Diagnostics()) {
    f.key(k++)
        .row([&] {
          // Stretching makes the bar as tall as the message beside it, even when that wraps over
          // several lines.
          f.key("bar")
              .box()
              .width(3)
              .radius(1.5f)
              .background(th.SeverityColor(d.Severity))
              .alignSelf(kit::Align::Stretch);
          std::string text = d.Message;
          if (!d.Source.empty()) text += " (" + d.Source + ")";
          f.key("message").text(text).fontSize(pm.F - 1).shrink(1).wrap().selectable();
        })
        .gap(1.5f * pm.s);
  }
  if (!h->Text().empty()) {
    const kit::Font& font = h->Font();
    f.key("text").text(h->Text()).font(styleOf(font, font.size)).textColor(th.Text).wrap().selectable();
  }
  h->Content();
}

void buildHover(Editor& e, kit::Frame& f, kit::Element anchor) {
  hover& h = e.hover;
  // The two flags are refreshed only while a card is built, so without this reset a true value
  // from the last card would linger.
  if (!h.shown || (!h.build && h.text.empty() && h.diags.empty())) {
    h.over = h.focused = false;  // no card keeps itself open
    return;
  }
  HoverCard card{f, e};
  // The card's bottom left corner sits on the anchor's top left, so it grows upwards, away from
  // the text it describes.
  f.key("code hover").popup(anchor, kit::Corner::TopLeft, kit::Corner::BottomLeft, [&] {
    f.element([&](kit::Element box) {
      box.role(kit::Role::Tooltip);
      h.over = box.hovered();
      h.focused = box.focusWithin();
      // Focus may sit inside the card that is about to vanish, so the editor is asked to take it
      // back. This pass leaves the box empty, and the redraw brings a frame without the card.
      if (box.shortcut({0, kit::Key::Escape})) {
        e.refocus = true;
        h.close();
        e.services.redraw();
      } else if (e.o.renderHover) {
        e.o.renderHover(f, box, &card);
      } else {
        DefaultHover(f, box, &card);
      }
      box.onInput(shield);
    });
  });
}

}  // namespace kestrava::editor
