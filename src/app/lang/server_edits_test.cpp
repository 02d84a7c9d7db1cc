// A server's workspace/applyEdit while it executes a command: applied on the UI thread and
// answered with the outcome, refused for files that cannot be opened or have moved on, and
// answered false when the UI thread does not take it in time. Against the scripted fake.
#include <gtest/gtest.h>

#include "app/lang/edits_fixture.h"
#include "base/format.h"
#include "editor/document/buffer.h"
#include "lsp/uri.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::appliedOf;
using testing::lspSession;

const char kA[] = "package a\n\nvar x = T{}\n";
const char kB[] = "package a\n\ntype T struct{ A, B int }\n";

std::string edit(int line, int from, int to, const char* text) {
  return Sprintf(R"([{"range": {"start": {"line": %d, "character": %d}, "end": {"line": %d, "character": %d}},
      "newText": "%s"}])", line, from, line, to, text);
}

// a.go open, b.go only on disk; the server's command asks for the edit the case gives.
struct editSession {
  lspSession s{{"go.mod"}, {"gopls"}};
  std::shared_ptr<Doc> a;
  std::string bPath = s.root + "/b.go";

  editSession() {
    s->setRoot(s.root);
    testing::writeFile(bPath, kB);
    a = s.loadOpened("a.go", kA);
    s.fake.control("textDocument_codeAction.json",
                   R"({"result": [{"title": "Fill T", "kind": "refactor.rewrite", "command": {"title": "Fill T",
                       "command": "gopls.apply_fix", "arguments": [{"Fix": "fill_struct"}]}}]})");
  }
  // The command's edit request carries this workspace edit.
  void serverAsks(const std::string& workspaceEdit) {
    s.fake.control("workspace_executeCommand.json",
                   Sprintf(R"({"result": null, "applyEdit": {"label": "Fill T", "edit": %s}})", workspaceEdit));
    s->CodeActions();
    ASSERT_TRUE(s.h.settle());
    ASSERT_TRUE(s->pal.open && s->pal.action);
    s->applyAction(s->pal.items.at(0).Idx);
  }
  std::string aVersioned(int64_t version) {
    return Sprintf(R"({"textDocument": {"uri": "%s", "version": %d}, "edits": %s})", a->uri, version,
                   edit(2, 10, 10, "A: 0, B: 0"));
  }
};

TEST(ServerEditsFake, AppliedAndAnswered) {
  struct Case {
    const char* name;
    int64_t versionAhead;  // the a.go change's version beyond the buffer's
    bool missing;          // a third file that cannot be opened
    std::string answer;    // %s: the path of a.go, then of the missing file
    bool aEdited;
  } cases[] = {
      {"every file edited", 0, false, R"({"applied":true})", true},
      {"a file that cannot be opened", 0, true, R"({"applied":false,"failureReason":"%s"})", true},
      {"an open document typed into since", 1, false, R"({"applied":false,"failureReason":"%s"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editSession e;
    ASSERT_TRUE(e.a);
    const std::string missing = e.s.root + "/gone/x.go";
    std::string changes = Sprintf(R"("%s": %s)", lsp::PathToURI(e.bPath), edit(2, 25, 25, " // filled"));
    if (c.missing) changes += Sprintf(R"(, "%s": %s)", lsp::PathToURI(missing), edit(0, 0, 0, "x"));
    e.serverAsks(Sprintf(R"({"changes": {%s}, "documentChanges": [%s]})", changes,
                         e.aVersioned(int64_t(e.a->buf->Version()) + c.versionAhead)));
    ASSERT_TRUE(e.s.waitFor([&] { return !appliedOf(e.s.fake).empty(); }));
    ASSERT_TRUE(e.s.h.settle());
    const std::string failed = c.missing ? missing : e.a->path;
    EXPECT_EQ(appliedOf(e.s.fake).at(0), c.answer.find("%s") == std::string::npos ? c.answer : Sprintf(c.answer, failed));
    EXPECT_EQ(e.a->buf->String(), c.aEdited ? "package a\n\nvar x = T{A: 0, B: 0}\n" : kA);
    auto b = e.s->find(e.bPath);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->buf->String(), "package a\n\ntype T struct{ A, B int } // filled\n");
  }
}

TEST(ServerEditsFake, NotTakenInTimeIsAnsweredFalse) {
  editSession e;
  ASSERT_TRUE(e.a);
  e.s->serverEditBound = 50ms;
  e.serverAsks(Sprintf(R"({"documentChanges": [%s]})", e.aVersioned(int64_t(e.a->buf->Version()))));
  // Nothing posted runs meanwhile, so the edit waits in the queue past the bound.
  ASSERT_TRUE(testing::waitWithoutDraining([&] { return !appliedOf(e.s.fake).empty(); }));
  EXPECT_EQ(appliedOf(e.s.fake).at(0), R"({"applied":false,"failureReason":"等待应用编辑超时"})");
  ASSERT_TRUE(e.s.h.settle());
  EXPECT_EQ(e.a->buf->String(), kA) << "a late edit is not applied after the refusal";
}

TEST(ServerEditsFake, ShuttingDownRefusesAtOnce) {
  editSession e;
  ASSERT_TRUE(e.a);
  e.s->editsStop.request_stop();
  e.serverAsks(Sprintf(R"({"documentChanges": [%s]})", e.aVersioned(int64_t(e.a->buf->Version()))));
  ASSERT_TRUE(testing::waitWithoutDraining([&] { return !appliedOf(e.s.fake).empty(); }));
  EXPECT_EQ(appliedOf(e.s.fake).at(0), R"({"applied":false,"failureReason":"工作台正在关闭"})");
  ASSERT_TRUE(e.s.h.settle());
  EXPECT_EQ(e.a->buf->String(), kA);
}

}  // namespace
}  // namespace kestrava::app
