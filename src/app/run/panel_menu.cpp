// The context menus of the output and problems lists: copying what they show, clearing the
// output. The texts are taken when the menu opens.
#include "app/app.h"
#include "app/run/problems.h"
#include "i18n/catalog.h"

namespace kestrava::app {

namespace {

// Builds the menu entries from the current selection and list. Each copy action owns its string,
// so lines that arrive while the menu is open do not change what is copied, whereas the clear
// action works on the output as it is when chosen.
menuEntry entry(std::string_view key, bool disabled, std::function<void()> action) {
  return {.label = std::string(i18n::T(key)), .disabled = disabled, .action = std::move(action)};
}

}  // namespace

// A right click leaves st.selected alone. The flag is set but never reset here, so one variable
// can collect the answer of all rows in a frame.
bool panelListRow(kit::Element row, kit::ListState& st, int i, bool& secondary) {
  const bool clicked = row.clicked();
  if (clicked && st.selected != i) {
    st.selected = i;
    st.changed = true;
  }
  if (row.rightClicked()) secondary = true;
  return clicked;
}

std::string outLinesText(const std::deque<task::OutLine>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); i++) {
    // The separator goes before each line but the first, so empty lines survive: "one", "" and
    // "three" give "one\n\nthree".
    if (i > 0) text += '\n';
    text += lines[i].Text;
  }
  return text;
}

std::string problemLinesText(const std::vector<task::Problem>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); i++) {
    if (i > 0) text += '\n';
    text += problemLineText(rows[i]);
  }
  return text;
}

std::vector<menuEntry> App::outputMenuEntries() {
  // The index is checked against both ends before it is used, and a selected empty line counts as
  // no line.
  const bool line = outSel >= 0 && outSel < int64_t(out.size()) && !out[size_t(outSel)].Text.empty();
  const std::string selected = line ? out[size_t(outSel)].Text : std::string();
  const std::string all = outLinesText(out);
  return {entry("ctx.panel.copyLine", !line, [this, selected] { copyToClipboard(selected); }),
          entry("ctx.panel.copyOutput", out.empty(), [this, all] { copyToClipboard(all); }),
          {.divider = true},
          entry("ctx.panel.clear", out.empty(), [this] { ClearOutput(); })};
}

std::vector<menuEntry> App::problemMenuEntries(const std::vector<Problem>& rows) {
  // No test for empty text is needed here: a problem's line holds at least the colon and the line
  // number.
  const bool line = probSel >= 0 && probSel < int64_t(rows.size());
  const std::string selected = line ? problemLineText(rows[size_t(probSel)]) : std::string();
  const std::string all = problemLinesText(rows);
  return {entry("ctx.panel.copyLine", !line, [this, selected] { copyToClipboard(selected); }),
          entry("ctx.panel.copyProblems", rows.empty(), [this, all] { copyToClipboard(all); })};
}

void App::openListPop(kit::Frame& f, kit::Element list, std::vector<menuEntry> entries) {
  // The menu opens at the pointer when there is one, otherwise it is anchored to the list.
  if (const auto at = f.pointer()) return openPopAt(std::move(entries), at->x, at->y, 0, 0);
  openPop(list, std::move(entries));
}

}  // namespace kestrava::app
