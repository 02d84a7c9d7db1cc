// The problems page: the workspace check (go vet on a worker), the open documents' rows
// merged with the check's, and the list whose click opens the file at the problem.
#include "app/run/problems.h"

#include <cmath>
#include <unordered_set>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "sys/path.h"
#include "task/task.h"
#include "task/trim.h"
#include "task/vet_output.h"

namespace kestrava::app {

namespace {

// go vet's merged output and whether it failed (could not start, or a non-zero exit).
std::pair<std::string, bool> goVet(const std::string& root) {
  auto t = task::StartWith(root, {}, "go", {"vet", "./..."});
  if (!t) return {"", true};
  std::string text;
  while (auto line = (*t)->Lines.Pop()) {
    text += *line;
    text += '\n';
  }
  (*t)->Wait();
  return {std::move(text), (*t)->ExitCode() != 0};
}

}  // namespace

void App::resetWorkspaceCheck() {
  // A running check keeps on: it still runs, and its result is dropped when it arrives.
  wsState.items.clear();
  wsState.err.clear();
}

void App::RunWorkspaceCheck() {
  if (root.empty() || wsState.on) return;
  wsState.on = true;
  wsState.err.clear();
  panel = true;
  panelTab = 1;
  refresh();
  Go([this, folder = root] {
    auto [text, failed] = goVet(folder);
    auto rows = task::parseVetOutput(folder, text);
    post([this, folder, text = std::move(text), failed, rows = std::move(rows)]() mutable {
      wsState.on = false;
      if (folder != root) return;
      const bool none = rows.empty();
      wsState.items = std::move(rows);
      if (failed && none) {
        wsState.err = task::trimSpace(text);
        panelTab = 0;
        appendOut("go vet 失败：" + wsState.err);
      }
      refresh();
    });
  });
}

std::vector<Problem> App::allProblems() {
  std::vector<Problem> rows;
  std::unordered_set<std::string> keys;
  auto key = [](const Problem& p) { return Sprintf("%s:%d:%s", p.Path, p.Line, p.Text); };
  for (const auto& d : docs)
    for (const Problem& p : d->problems) {
      keys.insert(key(p));
      rows.push_back(p);
    }
  for (const Problem& p : wsState.items)
    if (keys.insert(key(p)).second) rows.push_back(p);
  return rows;
}

std::string problemLineText(const task::Problem& p) {
  const std::string source = p.Source.empty() ? "" : "[" + p.Source + "] ";
  return Sprintf("%s%s:%d  %s", source, sys::BaseName(p.Path), p.Line, p.Text);
}

void App::problemView(kit::Frame& f) {
  const std::vector<Problem> rows = allProblems();
  const auto checked = std::count_if(rows.begin(), rows.end(), [](const Problem& p) { return !p.Source.empty(); });
  auto muted = [&](std::string_view s) { f.text(s).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine(); };
  f.key("probHeader")
      .row([&] {
        muted(Sprintf(i18n::T("panel.srcCount"), int64_t(rows.size()) - checked, checked));
        f.box().grow();
        muted(i18n::T(wsState.on ? "panel.checking" : "panel.checkAll"));
      })
      .fillWidth()
      .noShrink()
      .padding(2, 6)
      .gap(8)
      .alignItems(kit::Align::Center);
  if (rows.empty()) {
    panelEmpty(f, i18n::T("panel.noProblems"));
    return;
  }
  probState.selected = int(probSel);
  bool menu = false;
  int clicked = -1;
  auto list = f.key("problems")
                  .list(int(rows.size()), std::round(look::uiText(18)), probState,
                        [&](int i) {
                          if (panelListRow(problemRow(f, rows[size_t(i)]), probState, i, menu)) clicked = i;
                        })
                  .grow()
                  .fillWidth()
                  .padding(0, 10)
                  .role(kit::Role::List);
  probSel = probState.selected;
  // Every click opens the row's place, the selected row's too: after a check the row that
  // took the selected index is another problem.
  if (clicked >= 0) {
    const Problem& p = rows[size_t(clicked)];
    jumpTo(task::SourceLoc{p.Path, int(p.Line), int(p.Col)});
  }
  if (menu) openListPop(f, list, problemMenuEntries(rows));
}

kit::Element App::problemRow(kit::Frame& f, const Problem& p) {
  const kit::Color colour = p.Severity == 1 ? th.warning : p.Severity == 2 || p.Severity == 3 ? th.textMuted : th.danger;
  return f.row([&] { f.text(problemLineText(p)).fontSize(look::uiText(12)).textColor(colour).singleLine(); })
      .fillWidth()
      .fillHeight()
      .alignItems(kit::Align::Center)
      .role(kit::Role::ListItem);
}

}  // namespace kestrava::app
