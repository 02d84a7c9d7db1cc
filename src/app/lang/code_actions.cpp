// Code actions of the active document: the query at the caret or selection and over the
// whole file on one worker, the ranked list in the palette, and the chosen action carried
// out by its edit, else by its command on the server (resolved first when it has neither).
#include "app/lang/code_actions.h"

#include <algorithm>
#include <set>
#include <thread>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "lsp/client.h"
#include "lsp/diff_change.h"
#include "lsp/hidden_commands.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;

// One context carries this limit through a whole job: both queries share the ten seconds, and so
// do a resolve and the command after it.
constexpr Duration kActionsDeadline = 10s;
constexpr Duration kRedrawAfterCommand = 200ms;

constexpr std::string_view kTitle = "代码动作";

struct kindLabel {
  std::string_view prefix, label;
};

// First match wins, so the longer prefixes come first.
constexpr kindLabel kKindLabels[] = {
    {"quickfix", "快速修复"},       {"refactor.extract", "提取"}, {"refactor.inline", "内联"},
    {"refactor.rewrite", "重写"},   {"refactor", "重构"},         {"source.addTest", "生成测试"},
    {"source.organizeImports", "整理 import"}, {"source.fixAll", "全部修复"}, {"source", "源码"},
};

// The command alone decides, so an action that also carries an edit is dropped when its command is
// on the list.
bool hidden(const lsp::CodeAction& a) { return a.Command && lsp::HiddenCommands().contains(a.Command->Command); }

// The action's edits by file, or none when it carries no edit for any file.
std::optional<workspaceEdits> editOfAction(const lsp::CodeAction& a) {
  if (!a.Edit) return std::nullopt;
  workspaceEdits w = editsOf(*a.Edit);
  // An edit that names no file counts as none, which lets applyAction go on to the command or to
  // resolving.
  if (w.empty()) return std::nullopt;
  return w;
}

}  // namespace

lsp::Range cursorOrSelectionRange(Doc& d) {
  const editor::Selection sel = d.st.Selection();
  const editor::Snapshot snap = d.buf->Snapshot();
  if (sel.Empty()) {
    const int64_t line = snap.Pos(sel.Head).Line;
    // The end column is in UTF-16 units, not bytes: "// é end" is 9 bytes long but ends at column
    // 8.
    return {{line, 0}, {line, lsp::UTF16Len(snap.Line(line))}};
  }
  // A selection made backwards has its anchor after its head; the range must still run from the
  // lower to the upper end.
  const int64_t lo = std::min(sel.Anchor, sel.Head), hi = std::max(sel.Anchor, sel.Head);
  return {lsp::PositionAt(snap.Text(), lo), lsp::PositionAt(snap.Text(), hi)};
}

lsp::Range wholeFileRange(Doc& d) {
  const editor::Snapshot snap = d.buf->Snapshot();
  // The index of the last line, kept at 0 or above should the line count be 0.
  const int64_t last = std::max<int64_t>(0, snap.LineCount() - 1);
  return {{0, 0}, {last, lsp::UTF16Len(snap.Line(last))}};
}

std::vector<lsp::Diagnostic> diagsIn(const std::vector<lsp::Diagnostic>& diags, const lsp::Range& r) {
  std::vector<lsp::Diagnostic> out;
  for (const lsp::Diagnostic& g : diags)
    if (g.Range.Start.Line <= r.End.Line && g.Range.End.Line >= r.Start.Line) out.push_back(g);
  return out;
}

std::vector<actionRequest> codeActionRequests(Doc& d) {
  const lsp::Range here = cursorOrSelectionRange(d);
  // The empty kind list in the first request asks for any action; the second asks the whole file
  // for rewrites only and sends no diagnostics.
  return {{here, diagsIn(d.diags, here), {}}, {wholeFileRange(d), {}, {"refactor.rewrite"}}};
}

actionAnswer queryCodeActions(const lsp::Context& ctx, lsp::Client& c, std::string_view uri,
                              const std::vector<actionRequest>& requests) {
  actionAnswer out;
  std::vector<std::vector<lsp::CodeAction>> answers;
  for (const actionRequest& r : requests) {
    auto got = c.CodeActionsOnly(ctx, uri, r.rng.Start, r.rng.End, r.diags, r.only);
    if (!got) {
      // Keeps the first error and goes on, so one failed request costs only its own actions.
      if (!out.err) out.err = got.error();
      continue;
    }
    // Counted before the list is moved away and before merging, so hidden actions and repeats are
    // included.
    out.total += int64_t(got->size());
    answers.push_back(std::move(*got));
  }
  out.actions = mergeActions(answers);
  rankActions(out.actions);
  return out;
}

std::vector<lsp::CodeAction> mergeActions(const std::vector<std::vector<lsp::CodeAction>>& answers) {
  std::vector<lsp::CodeAction> out;
  // The views point into the answers, which stay put, and not into out, whose strings may move as
  // it grows.
  std::set<std::string_view> titles;
  for (const auto& list : answers)
    for (const lsp::CodeAction& a : list)
      if (!hidden(a) && titles.insert(a.Title).second) out.push_back(a);
  return out;
}

int actionRank(const lsp::CodeAction& a) {
  if (a.IsPreferred) return 0;
  if (a.Kind.starts_with("quickfix")) return 1;
  if (a.Kind.starts_with("refactor")) return 2;
  if (a.Kind.starts_with("source")) return 3;
  return 4;
}

void rankActions(std::vector<lsp::CodeAction>& actions) {
  // Stability keeps the server's order among actions of equal rank.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const lsp::CodeAction& a, const lsp::CodeAction& b) { return actionRank(a) < actionRank(b); });
}

std::string_view actionKindLabel(std::string_view kind) {
  for (const kindLabel& k : kKindLabels)
    if (kind.starts_with(k.prefix)) return k.label;
  return {};
}

std::vector<paletteItem> actionRows(const std::vector<lsp::CodeAction>& actions) {
  std::vector<paletteItem> rows;
  rows.reserve(actions.size());
  for (size_t i = 0; i < actions.size(); i++) {
    const lsp::CodeAction& a = actions[i];
    paletteItem& it = rows.emplace_back();
    it.Label = a.Title;
    const std::string_view label = actionKindLabel(a.Kind);
    if (a.IsPreferred && !label.empty()) it.Hint = "推荐 · ";
    it.Hint += label;
    // The position in this list; applyAction uses it as an index into App's actions, so both must
    // keep the same order.
    it.Idx = int64_t(i);
  }
  return rows;
}

void App::CodeActions() {
  Doc* d = doc();
  auto c = d && d->buf ? lspFor(*d) : nullptr;
  if (!c) return alert(std::string(i18n::T("menu.edit.codeAction")), std::string(i18n::T("lsp.noLang")));
  // The ranges are measured on the text the server is to answer for.
  lspSync(*d);
  // The ranges, diagnostics and URI are copied out here, so the worker does not have to touch the
  // document.
  Go([this, c, uri = d->uri, requests = codeActionRequests(*d)] {
    actionAnswer got = queryCodeActions(lsp::Context::WithTimeout(kActionsDeadline), *c, uri, requests);
    if (got.actions.empty()) {
      std::string text = "这里没有可用的动作";
      // The error is shown only when no action is left to list. Otherwise a total above 0 with an
      // empty list means that all were hidden, since merging repeats always leaves one.
      if (got.err)
        text = got.err->Text();
      else if (got.total > 0)
        text = Sprintf("这里有 %d 项，但都只是打开文档/汇编之类的浏览命令，已隐藏", got.total);
      return alert(std::string(kTitle), text);
    }
    post([this, list = std::move(got.actions)]() mutable {
      // The rows are built before the list is moved into the member they index.
      std::vector<paletteItem> rows = actionRows(list);
      actions = std::move(list);
      // Starting from a fresh state drops what an earlier use of the palette left behind.
      pal = paletteState{};
      pal.open = true;
      pal.action = true;
      // A copy for the full list; the move into items must come after it.
      pal.refsAll = rows;
      pal.items = std::move(rows);
    });
  });
}

void App::applyAction(int64_t index) {
  if (index < 0 || index >= int64_t(actions.size())) return;
  // A copy, because the worker may still need the action after a new query has replaced the list.
  const lsp::CodeAction a = actions[size_t(index)];
  if (auto edits = editOfAction(a)) {
    applyWorkspaceEdits(*edits);
    return;
  }
  Doc* d = doc();
  auto c = d && d->buf ? lspFor(*d) : nullptr;
  if (!c) return;
  // With no edit, no command and no raw form to send back for resolving, there is nothing to carry
  // out.
  if (!a.Command && a.Raw.empty()) return;
  Go([this, c, a] {
    const lsp::Context ctx = lsp::Context::WithTimeout(kActionsDeadline);
    lsp::CodeAction act = a;
    if (!act.Command) {
      // Announced as resolvable: the server fills the edit (or the command) in on request.
      auto r = c->ResolveCodeAction(ctx, act.Raw);
      if (!r) return alert(std::string(kTitle), r.error().Text());
      // From here on the resolved form replaces the listed one, so a command filled in by the
      // server is the one run below.
      act = std::move(*r);
      if (auto edits = editOfAction(act)) {
        // Edits are applied on the UI thread, so the worker posts them instead of applying them
        // itself.
        post([this, edits = std::move(*edits)] { applyWorkspaceEdits(edits); });
        return;
      }
      if (!act.Command) return;
    }
    if (auto r = c->ExecuteCommand(ctx, act.Command->Command, act.Command->Arguments); !r)
      return alert("执行命令失败", r.error().Text());
    // The wait happens on the worker and does not hold up the window. A failed command has
    // returned by now and gets no refresh.
    std::this_thread::sleep_for(kRedrawAfterCommand);
    refresh();
  });
}

}  // namespace kestrava::app
