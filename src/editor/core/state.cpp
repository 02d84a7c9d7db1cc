/*
 * Carries the option fields and calls of one tab over to the editor object in ed_. The methods
 * here that touch ed_ go through ensure() first, so they work on a default-constructed object, and
 * a swapped Buffer takes effect at the next call. Diagnostics and hover ranges may belong to
 * another state of the text, so they are mapped or clamped to ed_.view.text before they are
 * stored.
 */
#include "editor/core/state.h"

#include <algorithm>

#include "editor/core/assist.h"
#include "editor/view/replacements.h"

namespace kestrava::editor {

namespace {

// Diagnostics always lie inside the text and never end before they start.
void clampInto(std::vector<Diagnostic>& list, int64_t len) {
  for (Diagnostic& d : list) {
    // Start goes first because it is the lower bound for End: {7, 2} in a text of 40 becomes {7,
    // 7}, and a Start past the end pulls both to len.
    d.Start = std::clamp<int64_t>(d.Start, 0, len);
    d.End = std::clamp<int64_t>(d.End, d.Start, len);
  }
}

}  // namespace

void State::ensure() {
  if (!Buffer) Buffer = NewBuffer("");
  // Another buffer, or an editor without selections, is initialised from scratch. The options are
  // passed only on this path, so changed fields on the same buffer are not carried over here.
  if (ed_.view.buf != Buffer || ed_.sels.empty()) ed_.init(Buffer, nullptr, options());
  ed_.sync();
}

options State::options() const {
  editor::options o;
  o.minDigits = 3;
  o.readOnly = ReadOnly;
  o.font = Font;
  o.lineHeight = LineHeight;
  o.tabSize = TabSize;
  o.indent = Indent;
  o.wrapColumn = WrapColumn;
  o.lineNumbers = LineNumbers;
  o.whitespace = Whitespace;
  o.wrapGuides = WrapGuides;
  o.cursorShape = CursorShape;
  o.fitContent = FitContent;
  o.placeholder = Placeholder;
  o.label = Label;
  o.theme = Theme;
  o.bindings = Bindings;
  o.gutterMarks = GutterMarks;
  o.diffBase = DiffBase;
  o.onCompletion = OnCompletion;
  o.onHover = OnHover;
  o.hoverDelay = HoverDelay;
  o.noPointerHover = NoPointerHover;
  o.onDefinition = OnDefinition;
  o.noDefinitionClick = NoDefinitionClick;
  o.noDefinitionLink = NoDefinitionLink;
  o.onGutterClick = OnGutterClick;
  o.contextMenu = ContextMenu;
  o.onInput = OnInput;
  o.noInputMethod = NoInputMethod;
  o.renderFindBar = RenderFindBar;
  o.renderGoToLine = RenderGoToLine;
  o.renderCompletions = RenderCompletions;
  o.renderHover = RenderHover;
  o.keepScrollbars = KeepScrollbars;
  o.scrollbar = Scrollbar;
  o.wrap = SoftWrap;
  o.backgrounds = LineBackgrounds;
  o.textBgs = TextBackgrounds;
  o.hideScrollbars = NoScrollbars;
  o.indentGuides = !NoIndentGuides;
  o.autoClose = !NoAutoClose;
  o.folding = !NoFolding;
  o.activeLine = !NoActiveLine;
  o.scrollPastEnd = !NoScrollPastEnd && !FitContent;
  // Zero counts as unset and gives 3, a negative value gives 0, and a positive one such as 5 is
  // kept.
  o.scrollMargin = ScrollMargin > 0 ? ScrollMargin : ScrollMargin == 0 ? 3 : 0;
  return o;
}

Selection State::Selection() {
  ensure();
  const sel& p = ed_.sels[ed_.primary()];
  return {p.anchor, p.head};
}

int64_t State::Cursor() { return Selection().Head; }

Pos State::CursorPos() {
  // Selection() brings the editor up to date, so it must run before ed_.view.text is read; head
  // and text then match.
  int64_t head = Selection().Head;
  return posOf(ed_.view.text, head);
}

bool State::Run(Command c) {
  ensure();
  return ed_.retry([&] { return ed_.run(c); });
}

void State::GoTo(Pos p) {
  ensure();
  int64_t at = offsetOf(ed_.view.text, p);
  ed_.setSels({ed_.newSel(at, at)}, revealCentre);
}

void State::ScrollTo(int line) {
  ensure();
  ed_.setScroll(ed_.view.heights.top(line));
}

void State::SetScrollY(double y) {
  ensure();
  ed_.setScroll(y);
}

double State::LineTop(int line) {
  ensure();
  return ed_.view.heights.top(line);
}

void State::SetDiagnostics(uint64_t version, std::vector<Diagnostic> list) {
  ensure();
  ed_.sync();
  // A list for a version the view has not reached yet: catch up once more, else keep the
  // previous diagnostics rather than store offsets of a text not shown.
  if (version > ed_.view.version) ed_.sync();
  if (version > ed_.view.version) return;
  if (version != ed_.view.version) {
    Buffer::entries e = Buffer->entriesSince(version);
    if (!e.ok || version > e.version) return;
    for (const logEntry& entry : e.list) {
      // The log may run ahead of the text shown; later entries would shift offsets into a text the
      // view does not have yet.
      if (entry.version > ed_.view.version) break;
      for (Diagnostic& d : list) {
        d.Start = mapOffset(d.Start, entry.changes, Stick::After);
        // Text inserted at either edge stays outside the range. For an empty range {10, 10} and 3
        // bytes inserted at 10, Start moves to 13 while End stays at 10, so max lifts End to 13.
        d.End = std::max(d.Start, mapOffset(d.End, entry.changes, Stick::Before));
      }
    }
  }
  // Clamping waits until after the mapping, because before it the offsets refer to the older text.
  clampInto(list, ed_.view.text.Len());
  std::stable_sort(list.begin(), list.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.Start < b.Start; });
  ed_.diags = std::move(list);
}

void State::ShowCompletions(int64_t start, std::vector<Completion> items) {
  ensure();
  ed_.sync();
  showCompletions(ed_, start, std::move(items));
}

void State::ShowHover(int64_t start, int64_t end, std::string text, hoverBuilder build) {
  ensure();
  // Hover answers are not checked against the version, so they may lie past the text.
  const int64_t len = ed_.view.text.Len();
  start = std::clamp<int64_t>(start, 0, len);
  end = std::clamp<int64_t>(end, start, len);
  hover& h = ed_.hover;
  h.shown = true;
  h.start = start;
  h.end = end;
  h.text = std::move(text);
  h.build = std::move(build);
  if (!h.diags.empty()) return;
  for (const Diagnostic& d : ed_.diags) {
    // Both ends count, and an empty diagnostic reaches one byte on: {7, 7} matches a start of 7 or
    // 8. The hover's end plays no part.
    if (d.Start <= start && start <= std::max(d.End, d.Start + 1)) h.diags.push_back(d);
  }
}

void State::SetInlays(std::vector<Inlay> list) {
  ensure();
  setInlays(ed_, std::move(list));
}

void State::SetReplacements(std::vector<Replacement> list) {
  ensure();
  setReplacements(ed_.view, std::move(list));
}

void State::SetLineStyles(std::vector<LineStyle> list) {
  ensure();
  ed_.view.setLineStyles(list);
}

}  // namespace kestrava::editor
