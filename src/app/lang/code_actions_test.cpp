// Code actions: the two requests and their context, the merged and ranked list in the
// palette, the alerts when nothing is left, and carrying out an action by its edit, its
// resolved form or its command, against the scripted fake server.
#include "app/lang/code_actions.h"

#include <gtest/gtest.h>

#include "app/lang/edits_fixture.h"
#include "base/format.h"
#include "editor/document/buffer.h"

namespace kestrava::app {
namespace {

using testing::alerts;
using testing::has;
using testing::lspSession;
using testing::paramsOf;

// Lines from 0: the selection's lines 3 to 5 lie inside f, the last line holds an "é".
const char kText[] = "package a\n\nfunc f() {\n\tx := 1\n\ty := 2\n\t_ = x + y\n}\nvar z = 3\n// \xC3\xA9 end";

// Both are byte offsets. Equal ones make a caret, and an anchor after the head makes a backward
// selection.
void select(Doc& d, int64_t anchor, int64_t head) {
  d.st.ensure();
  d.st.ed().setSels({d.st.ed().newSel(anchor, head)}, 0);
}

lsp::Diagnostic diagOn(int64_t from, int64_t to, std::string message) {
  lsp::Diagnostic g;
  // Ends at column 1 so that a diagnostic on a single line still has a non-empty range. The tests
  // choose by line, not by column.
  g.Range = {{from, 0}, {to, 1}};
  g.Severity = 1;
  g.Message = std::move(message);
  return g;
}

// The text with every "%s" replaced by the URI.
std::string withURI(std::string text, const std::string& uri) {
  // The search resumes behind the inserted URI, so a "%s" that happened to be inside the URI would
  // not be replaced again.
  for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + uri.size()))
    text.replace(at, 2, uri);
  return text;
}

lsp::CodeAction action(std::string title, std::string kind, bool preferred = false, std::string command = {}) {
  lsp::CodeAction a;
  a.Title = std::move(title);
  a.Kind = std::move(kind);
  a.IsPreferred = preferred;
  // Reads the title from a because the parameter has been moved from. With an empty name Command
  // stays unset, as in an action that has none.
  if (!command.empty()) a.Command = lsp::Command{a.Title, command, ""};
  return a;
}

TEST(CodeActions, RangesOfTheCaretTheSelectionAndTheFile) {
  testing::HeadlessApp h;
  auto d = h->newDoc(h.home() + "/a.go", editor::NewBuffer(kText));
  const int64_t last = int64_t(std::string_view(kText).rfind('\n')) + 1;
  struct Case {
    const char* name;
    int64_t anchor, head;
    lsp::Range want;
  } cases[] = {
      {"a caret: its whole line in UTF-16 units", last + 4, last + 4, {{8, 0}, {8, 8}}},
      {"a selection made backwards", d->buf->Offset({5, 2}), d->buf->Offset({3, 1}), {{3, 1}, {5, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(*d, c.anchor, c.head);
    EXPECT_EQ(cursorOrSelectionRange(*d), c.want);
  }
  // Nine lines make 8 the last one, with the same UTF-16 length as in the caret case.
  EXPECT_EQ(wholeFileRange(*d), (lsp::Range{{0, 0}, {8, 8}}));
  auto empty = h->newDoc(h.home() + "/b.go", editor::NewBuffer(""));
  // With no text the last line is 0 and its length 0, which equals a default range.
  EXPECT_EQ(wholeFileRange(*empty), lsp::Range{});
}

TEST(CodeActions, MergedWithoutHiddenCommandsOrRepeatedTitlesAndRanked) {
  // "Docs" goes for its hidden command and the second "Fix it" for its title. That leaves Fix it,
  // Other, Extract, Rewrite and Imports with ranks 1, 4, 0, 2 and 3, which sort into the order
  // expected below.
  const std::vector<lsp::CodeAction> first = {action("Fix it", "quickfix"), action("Docs", "", false, "gopls.doc"),
                                              action("Other", ""), action("Extract", "refactor.extract", true)};
  const std::vector<lsp::CodeAction> second = {action("Fix it", "refactor.rewrite"), action("Rewrite", "refactor.rewrite"),
                                               action("Imports", "source.organizeImports")};
  std::vector<lsp::CodeAction> got = mergeActions({first, second});
  rankActions(got);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const paletteItem& r : actionRows(got)) rows.emplace_back(r.Label, r.Hint);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Extract", "推荐 · 提取"}, {"Fix it", "快速修复"}, {"Rewrite", "重写"}, {"Imports", "整理 import"}, {"Other", ""}};
  EXPECT_EQ(rows, want);
  // Row 1 is "Fix it", which was at 0 before ranking; the index must point into the ranked list.
  EXPECT_EQ(actionRows(got)[1].Idx, 1);
}

TEST(CodeActions, KindLabelsByPrefix) {
  // Covers exact kinds, longer kinds under a known prefix, kinds that fall back to the general
  // "refactor" and "source", and two that have no label.
  const std::pair<const char*, const char*> cases[] = {
      {"quickfix", "快速修复"},   {"refactor.extract.function", "提取"}, {"refactor.inline", "内联"},
      {"refactor.move", "重构"},  {"source.addTest", "生成测试"},       {"source.fixAll.eslint", "全部修复"},
      {"source.doc", "源码"},     {"", ""},                              {"empty", ""},
  };
  for (const auto& [kind, label] : cases) EXPECT_EQ(actionKindLabel(kind), label) << kind;
  lsp::CodeAction unlabelled = action("x", "other", true);
  EXPECT_EQ(actionRows({unlabelled})[0].Hint, "") << "a preferred action without a label gets no mark";
}

TEST(CodeActionsFake, TheSelectionsDiagnosticsAndTheWholeFileAreAskedFor) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  // The answer must be in place before CodeActions runs, since the worker asks for it at once.
  s.fake.control("textDocument_codeAction.json", R"js({"result": []})js");
  auto d = s.loadOpened("a.go", kText);
  ASSERT_TRUE(d);
  d->diags = {diagOn(4, 4, "on line 4"), diagOn(7, 7, "on line 7"), diagOn(1, 3, "from line 1"),
              diagOn(6, 6, "on line 6")};
  select(*d, d->buf->Offset({3, 1}), d->buf->Offset({5, 2}));
  s->CodeActions();
  // CodeActions returns before its worker is done; settling waits for the requests to be sent and
  // answered.
  ASSERT_TRUE(s.h.settle());
  const auto sent = paramsOf(s.fake, "textDocument/codeAction");
  ASSERT_EQ(sent.size(), 2u);
  // The match is on serialized text, where the keys come in alphabetical order, so "end" stands
  // before "start".
  EXPECT_TRUE(has(sent[0], R"("range":{"end":{"character":2,"line":5},"start":{"character":1,"line":3}})")) << sent[0];
  EXPECT_TRUE(has(sent[0], "on line 4") && has(sent[0], "from line 1")) << sent[0];
  // An empty kind list must leave the "only" key out altogether.
  EXPECT_FALSE(has(sent[0], "on line 7") || has(sent[0], "on line 6") || has(sent[0], "only")) << sent[0];
  // The second request carries no diagnostics, although the document has four.
  EXPECT_TRUE(has(sent[1], R"("context":{"diagnostics":[],"only":["refactor.rewrite"]})")) << sent[1];
  EXPECT_TRUE(has(sent[1], R"("range":{"end":{"character":8,"line":8},"start":{"character":0,"line":0}})")) << sent[1];
}

TEST(CodeActionsFake, RankedRowsInThePalette) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  // Both requests get this answer, so every title comes twice.
  s.fake.control("textDocument_codeAction.json", R"js({"result": [
      {"title": "Fix it", "kind": "quickfix"},
      {"title": "Docs", "command": {"title": "Docs", "command": "gopls.doc"}},
      {"title": "Extract", "kind": "refactor.extract", "isPreferred": true}]})js");
  auto d = s.loadOpened("a.go", kText);
  ASSERT_TRUE(d);
  s->CodeActions();
  ASSERT_TRUE(s.h.settle());
  ASSERT_TRUE(s->pal.open && s->pal.action);
  // The server sends six actions in all. The two "Docs" are hidden and one copy each of "Fix it"
  // and "Extract" is dropped, which leaves two.
  ASSERT_EQ(s->pal.items.size(), 2u);
  EXPECT_EQ(s->pal.items[0].Label, "Extract");
  EXPECT_EQ(s->pal.items[0].Hint, "推荐 · 提取");
  EXPECT_EQ(s->pal.items[1].Label, "Fix it");
  EXPECT_EQ(s->pal.refsAll.size(), 2u);
  ASSERT_EQ(s->actions.size(), 2u);
  // Follows the row back to its action as applyAction does.
  EXPECT_EQ(s->actions[size_t(s->pal.items[1].Idx)].Title, "Fix it");
}

TEST(CodeActionsFake, NothingToListIsAlerted) {
  // The browsing case expects 2 because its single action is counted once for each of the two
  // requests. In the error case both requests fail, and one error is shown.
  struct Case {
    const char* name;
    const char* answer;
    std::string alert;
  } cases[] = {
      {"no actions", R"js({"result": []})js", "代码动作: 这里没有可用的动作"},
      {"only browsing commands", R"js({"result": [{"title": "Asm", "command": {"title": "Asm", "command":
          "gopls.assembly"}}]})js",
       "代码动作: 这里有 2 项，但都只是打开文档/汇编之类的浏览命令，已隐藏"},
      {"a request error", R"js({"error": "busy"})js", "代码动作: lsp: -32603 busy"},
  };
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", kText);
  ASSERT_TRUE(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.fake.control("textDocument_codeAction.json", c.answer);
    s->CodeActions();
    ASSERT_TRUE(s.h.settle());
    EXPECT_FALSE(s->pal.open);
    // The session and its alerts are shared by the cases, so only the newest one belongs to this
    // case.
    EXPECT_EQ(alerts(s.h).back(), c.alert);
  }
  // A document whose language has no server.
  testing::writeFile(s.root + "/notes.txt", "x");
  ASSERT_TRUE(s->loadDoc(s.root + "/notes.txt"));
  s->CodeActions();
  // No settling is needed: without a client the alert is raised before any worker starts.
  EXPECT_EQ(alerts(s.h).back(), "代码动作（Alt+Enter）: 这个文件没有接语言服务器");
}

TEST(CodeActionsFake, CarryingOutAnAction) {
  // The cases take the four ways through applyAction: an edit at hand, an edit got by resolving, a
  // command that succeeds and one that fails.
  struct Case {
    const char* name;
    std::string action;    // %s: the document's URI
    std::string resolved;  // the codeAction/resolve answer, "" for none
    std::string command;   // the workspace/executeCommand answer
    bool edited;
    std::string commandSent;  // the executeCommand params, "" for none sent
    std::string alert;        // the last error box, "" for none
  } cases[] = {
      {"an edit and a command: only the edit",
       R"({"title": "Both", "kind": "quickfix", "edit": {"changes": {"%s": [{"range": {"start": {"line": 0,
          "character": 0}, "end": {"line": 0, "character": 9}}, "newText": "// done"}]}}, "command": {"title": "c",
          "command": "x.run"}})",
       "", R"({"result": null})", true, "", ""},
      {"resolved first",
       R"({"title": "Lazy", "kind": "refactor", "data": {"id": 7}})",
       R"({"result": {"title": "Lazy", "edit": {"documentChanges": [{"textDocument": {"uri": "%s", "version": null},
          "edits": [{"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 9}},
          "newText": "// done"}]}]}}})",
       R"({"result": null})", true, "", ""},
      {"a command", R"({"title": "Run", "command": {"title": "Run", "command": "x.run", "arguments": [1, "a"]}})", "",
       R"({"result": null})", false, R"({"arguments":[1,"a"],"command":"x.run"})", ""},
      {"a failing command", R"({"title": "Fail", "command": {"title": "Fail", "command": "x.fail"}})", "",
       R"({"error": "nope"})", false, R"({"arguments":null,"command":"x.fail"})", "执行命令失败: lsp: -32603 nope"},
  };
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file per case, because a case that edits would otherwise leave its text to the next
    // one.
    auto d = s.loadOpened("c" + std::to_string(n++) + ".go", kText);
    ASSERT_TRUE(d);
    s.fake.control("textDocument_codeAction.json", R"({"result": [)" + withURI(c.action, d->uri) + "]}");
    // Where no resolve is expected the server is set to answer with an error, so an unwanted
    // request would show up as an extra alert.
    s.fake.control("codeAction_resolve.json", c.resolved.empty() ? R"({"error": "unasked"})" : withURI(c.resolved, d->uri));
    s.fake.control("workspace_executeCommand.json", c.command);
    // The fake's record grows over all the cases, so the checks compare with the counts taken
    // before this one.
    const size_t commandsBefore = paramsOf(s.fake, "workspace/executeCommand").size();
    const size_t alertsBefore = alerts(s.h).size();
    s->CodeActions();
    ASSERT_TRUE(s.h.settle());
    ASSERT_TRUE(s->pal.open && s->pal.action);
    s->applyAction(s->pal.items.at(0).Idx);
    ASSERT_TRUE(s.h.settle());
    EXPECT_EQ(d->buf->String().starts_with("// done\n"), c.edited) << d->buf->String();
    const auto commands = paramsOf(s.fake, "workspace/executeCommand");
    EXPECT_EQ(commands.size() - commandsBefore, c.commandSent.empty() ? 0u : 1u);
    // The count check above does not stop the test, so back() is guarded against an empty list.
    if (!c.commandSent.empty() && !commands.empty()) {
      EXPECT_EQ(commands.back(), c.commandSent);
    }
    const auto shown = alerts(s.h);
    // Checks the number as well as the text, so a successful case must raise no alert at all.
    EXPECT_EQ(shown.size() - alertsBefore, c.alert.empty() ? 0u : 1u) << (shown.empty() ? "" : shown.back());
    if (!c.alert.empty() && !shown.empty()) {
      EXPECT_EQ(shown.back(), c.alert);
    }
  }
  const auto resolves = paramsOf(s.fake, "codeAction/resolve");
  // Only the lazy action has neither edit nor command, so four cases make one resolve request.
  ASSERT_EQ(resolves.size(), 1u);
  // The action goes back with its "data" member intact; the server put it there to recognise the
  // action again.
  EXPECT_EQ(resolves[0], R"({"data":{"id":7},"kind":"refactor","title":"Lazy"})");
}

}  // namespace
}  // namespace kestrava::app
