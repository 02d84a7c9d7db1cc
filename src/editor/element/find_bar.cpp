/*
 * Draws an editor's find bar and turns its clicks and keys into calls on the finder. buildFindBar
 * brings the search up to date, places the container and hands a FindBar to the host's hook or to
 * DefaultFindBar, which lays out rows according to the available width. FindBar keeps no state:
 * its references lead straight into the editor's finder, so fields and toggles change the search
 * while they are being built. That is why the search is updated again after the content, before F3
 * steps through it.
 */
#include "editor/element/find_bar.h"

#include "editor/core/find.h"
#include "editor/element/popup_style.h"

namespace kestrava::editor {

namespace {

// The width the bar is laid out for: the last layout's, else the element's, else a guess.
double barWidth(const Editor& e) {
  if (e.laidW > 0) return e.laidW;
  if (e.r.w > 0) return e.r.w;
  return 600;
}

std::string msg(const Editor& e, std::string_view key) { return editorMessages().Format(e.locale, key); }

// A glyph that flips one search option; it leaves the focus in the query field.
void optionToggle(kit::Frame& f, const Editor& e, const char* glyph, std::string_view key, bool& on) {
  const kit::Theme& t = f.theme();
  const popupMetrics m = metricsOf(t);
  // The state before this build's click, held by value for the accessible callback, which must not
  // depend on the caller's reference. Look and exposed state thus agree within a build; a click
  // shows in the next one.
  const bool was = on;
  kit::Element b = f.key(glyph)
                       .button([&] { f.text(glyph).fontSize(m.F - 2); })
                       .padding(0.5f * m.s, m.s)
                       .radius(m.R - 2)
                       .tooltip(msg(e, key))
                       .keepFocusOnClick()
                       .role(kit::Role::Toggle)
                       .accessibleName(msg(e, key))
                       .accessible([was](kit::AccessibleNode& n) {
                         n.states |= kit::access::Checkable | (was ? kit::access::Checked : 0);
                       });
  if (was) b.background(t.accent.withAlpha(0.2)).textColor(t.accent);
  // Flips the finder's own flag through the reference, and the update at the end of buildFindBar
  // then searches with it.
  if (b.clicked()) on = !on;
}

// "↑", "↓", "⇄" and "✕": true when clicked.
bool glyphButton(kit::Frame& f, const Editor& e, const char* glyph, std::string_view key) {
  const popupMetrics m = metricsOf(f.theme());
  // The glyph is the key too, so two buttons in one row must not share a glyph.
  return f.key(glyph)
      .button([&] { f.text(glyph).fontSize(m.F - 1); })
      .padding(0.5f * m.s, 1.5f * m.s)
      .radius(m.R - 2)
      .tooltip(msg(e, key))
      .keepFocusOnClick()
      .accessibleName(msg(e, key))
      .clicked();
}

// The query or replacement field inside its bordered row; `extra` adds to the row.
void fieldRow(kit::Frame& f, std::string_view key, std::string& value, const std::string& name, bool invalid,
              bool focus, FnRef<kit::Element(kit::Element)> attach, FnRef<void()> extra) {
  const kit::Theme& t = f.theme();
  const popupMetrics m = metricsOf(t);
  // Set while the row's children are built and read afterwards for the border, so it relies on
  // row() running its callback before it returns.
  bool focused = false;
  kit::Element row = f.key(key).row([&] {
    kit::Element field =
        f.key(std::string(key) + " field")
            .textField(value, {.placeholder = name, .invalid = invalid, .focus = focus, .selectAll = focus})
            .grow()
            .padding(m.s, 2 * m.s)
            .fontSize(m.F - 1)
            .focusRing(false)
            .accessibleName(name);
    // The hook may ask for the focus and bind keys, and it returns the element to go on with; the
    // focus is read from that one.
    field = attach(field);
    focused = field.focused();
    extra();
  });
  // The row's border stands in for the field's own focus ring, which is off. Danger comes before
  // the accent, so an invalid query is marked even while it is being typed.
  row.alignItems(kit::Align::Center)
      .maxWidth(75 * m.s)
      .padding(0, 0.5f * m.s, 0, 0)
      .background(t.background)
      .radius(m.R - 2)
      .border(1, invalid   ? t.danger
                 : focused ? t.accent
                           : t.border);
}

void queryRow(kit::Frame& f, FindBar& bar, int cls) {
  Editor& e = bar.editor;
  // Taken before QueryInput clears it: the field takes the focus and selects its text.
  const bool focus = e.find.focusQuery;
  fieldRow(
      f, "query", bar.Query(), msg(e, "find"), bar.Err() != nullptr, focus,
      [&](kit::Element field) { return bar.QueryInput(field); },
      [&] {
        // The narrow bar leaves out the toggles but not their effect: an option set earlier stays
        // in the finder and still applies.
        if (cls < 1) return;
        optionToggle(f, e, "Aa", "matchCase", bar.CaseSensitive());
        optionToggle(f, e, "ab", "matchWholeWord", bar.WholeWord());
        optionToggle(f, e, ".*", "useRegularExpression", bar.Regexp());
        optionToggle(f, e, "[ ]", "findInSelection", bar.InSelection());
      });
}

void buttonRow(kit::Frame& f, FindBar& bar, int cls) {
  const kit::Theme& t = f.theme();
  const popupMetrics m = metricsOf(t);
  Editor& e = bar.editor;
  f.key("buttons")
      .row([&] {
        // Digits of equal width and a minimum width keep the buttons beside the status in place
        // while the numbers change.
        if (cls == 2) {
          f.key("status")
              .text(bar.Status())
              .font({.family = t.fontFamily, .size = m.F - 2, .features = {"tnum"}})
              .textColor(t.textMuted)
              .minWidth(16 * m.s)
              .role(kit::Role::Status);
        }
        // Without these buttons the narrow bar still steps with Enter in the field and with F3.
        if (cls >= 1) {
          if (glyphButton(f, e, "\xE2\x86\x91", "previousMatch")) bar.Previous();  // ↑
          if (glyphButton(f, e, "\xE2\x86\x93", "nextMatch")) bar.Next();          // ↓
        }
        // The check comes first, so in a read-only editor the button is not even built.
        if (bar.CanReplace() && glyphButton(f, e, "\xE2\x87\x84", "replace"))  // ⇄
          bar.SetReplacing(!bar.Replacing());
        // Close() only sets flags, so the rest of this build can go on using the bar.
        if (glyphButton(f, e, "\xE2\x9C\x95", "close")) bar.Close();  // ✕
      })
      .gap(m.s)
      .alignItems(kit::Align::Center);
}

void replaceRow(kit::Frame& f, FindBar& bar, int cls) {
  const popupMetrics m = metricsOf(f.theme());
  Editor& e = bar.editor;
  // The replacement is plain text that cannot be invalid, and it does not take the focus on
  // opening; that belongs to the query.
  fieldRow(
      f, "replacement", bar.Replacement(), msg(e, "replace"), false, false,
      [&](kit::Element field) { return bar.ReplacementInput(field); }, [] {});
  f.key("replace buttons")
      .row([&] {
        // The narrow bar leaves the row empty; Enter and the primary modifier with Enter still
        // replace from the field.
        if (cls < 1) return;
        // Builds the button and reports its click in one call, so each must be called in every
        // build, or the button would be missing from it.
        auto styled = [&](std::string_view key) {
          return f.key(key).plainButton(msg(e, key)).padding(0.5f * m.s, 2 * m.s).fontSize(m.F - 1).clicked();
        };
        if (styled("replace")) bar.Replace();
        if (styled("replaceAll")) bar.ReplaceAll();
      })
      .gap(m.s);
}

}  // namespace

// Each limit belongs to the wider class: 359 gives 0, 360 and 519 give 1, 520 gives 2.
int findBarClass(double w) { return w < 360 ? 0 : w < 520 ? 1 : 2; }
int findBarClass(const Editor& e) { return findBarClass(barWidth(e)); }

// ---- FindBar ----

std::string& FindBar::Query() { return editor.find.query; }
// The reference leads into the editor's finder, so it outlives this FindBar and what is written
// through it needs no copying back.
std::string& FindBar::Replacement() { return editor.find.replace; }
bool& FindBar::CaseSensitive() { return editor.find.caseSens; }
bool& FindBar::WholeWord() { return editor.find.wholeWord; }
bool& FindBar::Regexp() { return editor.find.regex; }
bool& FindBar::InSelection() { return editor.find.inSelection; }
// The wish to replace is stored on its own and checked against the editor on each read. An editor
// that turns read-only thus loses the row at once, and gets it back when it is writable again.
bool FindBar::Replacing() const { return editor.find.replacing && CanReplace(); }
void FindBar::SetReplacing(bool on) { editor.find.replacing = on; }
bool FindBar::CanReplace() const { return !editor.o.readOnly; }

std::pair<int, int> FindBar::Matches() {
  // Searches first, so that the count and the index fit the query and options as they are now,
  // even when a hook has just changed them.
  search(editor.find, editor);
  if (editor.find.matches.empty()) return {0, -1};
  return {int(editor.find.matches.size()), editor.find.current};
}

std::string FindBar::Status() const { return status(editor.find, editor.locale); }
// Points into the finder's optional error, so it holds only until the next search may replace or
// clear it.
const Error* FindBar::Err() const { return editor.find.err ? &*editor.find.err : nullptr; }
void FindBar::Next() { step(editor.find, editor, +1); }
void FindBar::Previous() { step(editor.find, editor, -1); }
void FindBar::SelectAll() { selectAll(editor.find, editor); }
void FindBar::Replace() { replaceOne(editor.find, editor); }
void FindBar::ReplaceAll() { replaceAll(editor.find, editor); }

// Nothing is torn down here: the flags give the focus back to the editor and ask for a build
// without the bar. Query and options are left as they are.
void FindBar::Close() {
  editor.find.open = false;
  editor.refocus = true;
  editor.needsBuild = true;
}

kit::Element FindBar::QueryInput(kit::Element field) {
  // The request is used up by the first build that sees it. Left set, it would pull the focus back
  // into the query in every build.
  if (editor.find.focusQuery) {
    editor.find.focusQuery = false;
    field.requestFocus();
  }
  // A single-line field submits on Enter with or without Shift; the modifiers tell them apart.
  if (field.submitted()) (frame.modifiers() & kit::ModShift) ? Previous() : Next();
  if (field.shortcut({kit::ModShift, kit::Key::Enter})) Previous();
  if (field.shortcut({kit::ModAlt, kit::Key::Enter})) SelectAll();
  if (field.shortcut({0, kit::Key::Escape})) Close();
  return field;
}

kit::Element FindBar::ReplacementInput(kit::Element field) {
  // Replacing all takes the platform's primary modifier, so that a plain Enter replaces one match
  // at a time.
  if (field.shortcut({kit::PrimaryModifier(), kit::Key::Enter})) ReplaceAll();
  if (field.submitted()) Replace();
  if (field.shortcut({0, kit::Key::Escape})) Close();
  return field;
}

// ---- building ----

void DefaultFindBar(kit::Frame& f, kit::Element& box, FindBar* bar) {
  const kit::Theme& t = f.theme();
  const popupMetrics m = metricsOf(t);
  // The look of the box is set here and not in buildFindBar, so a hook starts with a container
  // that is placed but bare.
  box.gap(m.s).padding(1.5f * m.s).background(t.surface).border(1, t.border).radius(m.R).shadow(barShadow());
  // Taken once for all rows, so that they cannot disagree about the width.
  const int cls = findBarClass(bar->editor);
  // The kit makes a grid only with its children, so the grid fills the container.
  f.key("grid")
      .grid([&] {
        queryRow(f, *bar, cls);
        buttonRow(f, *bar, cls);
        // Asked after the buttons, so a click on the swap glyph opens or closes this row in the
        // same build.
        if (bar->Replacing()) replaceRow(f, *bar, cls);
      })
      .gap(m.s);
}

void buildFindBar(Editor& e, kit::Frame& f) {
  finder& fd = e.find;
  // The text may have changed since the last build; the status and the matches shown below have to
  // fit it.
  update(fd, e);
  const popupMetrics m = metricsOf(f.theme());
  f.key("code find").element([&](kit::Element box) {
    box.absolute({.top = m.s, .right = 0})
        .margin(0, 4 * m.s, 0, m.s)
        .role(kit::Role::Toolbar)
        .accessibleName(msg(e, "find"))
        .cursor(kit::CursorShape::Arrow);
    fd.builtW = float(barWidth(e));
    // Lives for this build alone, so a hook must not keep the pointer it is given.
    FindBar bar{f, e};
    if (e.o.renderFindBar)
      e.o.renderFindBar(f, box, &bar);
    else
      DefaultFindBar(f, box, &bar);
    // After the children, so that they see the keys first.
    box.onInput(shield);
  });
  // Typing and toggles have just changed the finder while the content was built. Without this
  // second update F3 would step through the matches of the previous query.
  update(fd, e);
  // Asked of the frame and not of the field, so it works while the editor has the focus.
  if (f.shortcut({0, kit::Key::F3})) step(fd, e, +1);
  if (f.shortcut({kit::ModShift, kit::Key::F3})) step(fd, e, -1);
}

}  // namespace kestrava::editor
