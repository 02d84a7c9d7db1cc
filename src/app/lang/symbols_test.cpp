// Go to symbol against scripted fake servers on the fake clock: the debounce, which answers
// the palette takes, the rows built from an answer and a failing server among others.
#include <gtest/gtest.h>

#include "app/lang/symbols.h"
#include "app/lang/symbols_fixture.h"
#include "base/log.h"
#include "lsp/uri.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::symbolsBench;

// A workspace/symbol entry in file at line.
std::string wsym(std::string_view name, int kind, const std::string& file, int line, std::string_view container = "") {
  return Sprintf(R"({"name": %q, "kind": %d, "containerName": %q, "location": {"uri": %q, "range": {"start": {"line": %d, "character": 0}, "end": {"line": %d, "character": 3}}}})",
                 name, kind, container, lsp::PathToURI(file), line, line);
}

// Defaults to a Go workspace with one server. Tests that need other clients pass their own marker
// files and server programs, and both lists must fit together for ready() to succeed.
struct symbolPalette : symbolsBench {
  explicit symbolPalette(std::initializer_list<const char*> markers = {"go.mod"},
                         std::initializer_list<const char*> servers = {"gopls"})
      : symbolsBench(markers, servers) {}
  // The queries each server was asked, in order ("" for the empty one).
  std::vector<std::string> queries(const char* server) const {
    std::vector<std::string> out;
    // The fake records searches of all servers in one log, with the query in hex, so the entries
    // are picked by server and decoded.
    for (const auto& l : fake.lines("wsymbol"))
      if (l[1] == server) out.push_back(testing::unhex(l[2]));
    return out;
  }
  // Reads the palette's state and not the drawn window, so no frame is needed between an answer
  // and this check.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const paletteItem& it : w.h.app().pal.items) out.push_back(it.Text + " | " + it.Label);
    return out;
  }
};

// Keys come 100 ms apart, shorter than the 180 ms pause, so each one has to restart it. Were the
// pause counted from "a", a search would already go out before "c" is typed.
TEST(Symbols, QuickKeystrokesSendOneSearchAfterThePause) {
  symbolPalette p;
  ASSERT_TRUE(p.ready({"go"}));
  p.fake.control("gopls.wsymbols", "[" + wsym("abc", 12, p.root + "/a.go", 2) + "]");
  p->OpenSymbols();
  p.w.redraw();
  p.settle();
  EXPECT_EQ(p.queries("gopls"), std::vector<std::string>{""});  // opening asks at once
  for (const char* k : {"a", "b", "c"}) {
    p.w.frames.type(k).frame();
    p.advance(100ms);
  }
  p.settle();
  EXPECT_EQ(p.queries("gopls").size(), 1u);
  // Waiting covers the pause too: it is set although no request for the new query has been sent
  // yet.
  EXPECT_TRUE(p->pal.waiting);
  // The loop already advanced 100 ms after "c", so 79 more make 179 and the search must still be
  // held back. The next single millisecond completes 180.
  p.advance(79ms);  // 179 ms after the last key
  p.settle();
  EXPECT_EQ(p.queries("gopls").size(), 1u);
  p.advance(1ms);
  p.settle();
  EXPECT_EQ(p.queries("gopls"), (std::vector<std::string>{"", "abc"}));
  EXPECT_FALSE(p->pal.waiting);
  EXPECT_EQ(p.shown(), std::vector<std::string>{"abc | 函数 · a.go"});
  EXPECT_EQ(p->pal.items[0].Line, 3);
}

// Each round stops at the moment when the answer is computed but not delivered, acts on the
// palette, then lets the delivery run. takeSymbols must then decide by the palette's current
// state.
TEST(Symbols, AnAnswerIsDroppedOnceThePaletteClosedOrChangedMode) {
  enum class then { nothing, escape, quickOpen };
  for (then t : {then::nothing, then::escape, then::quickOpen}) {
    SCOPED_TRACE(int(t));
    symbolPalette p;
    ASSERT_TRUE(p.ready({"go"}));
    p.fake.control("gopls.wsymbols", "[" + wsym("Run", 12, p.root + "/a.go", 0) + "]");
    p->OpenSymbols();
    p.w.redraw();
    // settle() here would deliver the answer and leave nothing to drop, so only the workers are
    // awaited.
    ASSERT_TRUE(p.workersDone());  // answered, not yet taken
    if (t == then::escape) p.w.frames.key(kit::Key::Escape).frame();
    if (t == then::quickOpen) p->OpenQuick();
    p.settle();
    // Only rows named "Run" are counted, since quick open may list rows of its own. Inside this
    // loop the name hides the symbolRows function.
    size_t symbolRows = 0;
    for (const paletteItem& it : p->pal.items) symbolRows += it.Text == "Run";
    EXPECT_EQ(symbolRows, t == then::nothing ? 1u : 0u);
    EXPECT_EQ(p->pal.open, t != then::escape);
  }
}

// Both servers are asked at once and their rows joined in client order. A failure is logged under
// its client's id and must leave the other server's rows in place.
TEST(Symbols, OneFailingServerHidesOnlyItsOwnRows) {
  struct Case {
    std::string goAnswer;
    std::vector<std::string> want;
    bool logged;
  } cases[] = {
      {"", {"Go | 函数 · a.go", "Ts | 类 · web/b.ts"}, false},  // in client order
      {"\"error\"", {"Ts | 类 · web/b.ts"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goAnswer);
    symbolPalette p({"go.mod", "package.json"}, {"gopls", "typescript-language-server"});
    ASSERT_TRUE(p.ready({"go", "typescript"}));
    // An empty goAnswer stands for the ordinary one-symbol answer, which can only be built here
    // because it needs this round's root.
    p.fake.control("gopls.wsymbols", c.goAnswer.empty() ? "[" + wsym("Go", 12, p.root + "/a.go", 0) + "]" : c.goAnswer);
    p.fake.control("typescript-language-server.wsymbols", "[" + wsym("Ts", 5, p.root + "/web/b.ts", 4) + "]");
    // The capture has to exist before the search starts, or the failure's log line would be
    // missed.
    LogCapture log;
    p->OpenSymbols();
    p.settle();
    EXPECT_EQ(p.shown(), c.want);
    EXPECT_EQ(log.Text().find("symbols: go 失败: ") != std::string::npos, c.logged) << log.Text();
  }
}

// Nothing is settled before the checks: with no client to wait for, the state must be final when
// OpenSymbols returns.
TEST(Symbols, WithoutAServerTheSearchEndsAtOnce) {
  symbolPalette p({}, {});
  p->OpenSymbols();
  EXPECT_TRUE(p->pal.open && p->pal.symbol);
  EXPECT_FALSE(p->pal.waiting);
  EXPECT_TRUE(p->pal.items.empty());
}

// Kinds 2 and 4 share one label, as do 7 and 8. Kind 0 lies below the protocol's range and must
// still get the general label.
TEST(SymbolSteps, KindNames) {
  struct Case {
    int64_t kind;
    std::string_view want;
  } cases[] = {{1, "符号"},          {2, "模块/包/命名空间"}, {4, "模块/包/命名空间"}, {5, "类"},
               {6, "方法"},          {7, "属性/字段"},        {8, "属性/字段"},        {9, "构造函数"},
               {10, "枚举"},         {11, "接口"},            {12, "函数"},            {13, "变量"},
               {14, "常量"},         {15, "符号"},            {22, "符号"},            {23, "结构体"},
               {24, "符号"},         {26, "类型参数"},        {0, "符号"}};
  for (const Case& c : cases) EXPECT_EQ(kindName(c.kind), c.want) << c.kind;
}

TEST(SymbolSteps, RowsOfTheSymbolsInsideTheRoot) {
  const std::string root = "/w/proj";
  std::vector<lsp::SymbolInformation> in(6);
  in[0] = {"Open", 12, "pkg", {lsp::PathToURI("/w/proj/sub/f.go"), {{9, 0}, {9, 4}}}, ""};
  in[1] = {"Println", 12, "fmt", {lsp::PathToURI("/usr/lib/go/src/fmt/print.go"), {{1, 0}, {1, 1}}}, ""};
  in[2] = {"Linked", 23, "", {"", {{3, 0}, {3, 1}}}, lsp::PathToURI("/w/proj/a b.go")};  // no location URI
  in[3] = {"Sibling", 12, "", {lsp::PathToURI("/w/proj2/x.go"), {}}, ""};  // shares the prefix only
  in[4] = {"Remote", 12, "", {"https://example.com/x.go", {}}, ""};
  in[5] = {"Dotted", 14, "", {"file:///w/proj/x/../sub//c.go", {{0, 0}, {0, 1}}}, ""};  // cleaned first
  // The root is passed with a trailing slash, which must not change the relative paths in the
  // rows.
  const std::vector<paletteItem> rows = symbolRows(in, root + "/");
  // Entries 1, 3 and 4 drop out, so rows 0, 1 and 2 come from entries 0, 2 and 5.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].Label, "常量 · sub/c.go");
  EXPECT_EQ(rows[0].Kind, 1);
  EXPECT_EQ(rows[0].Path, "/w/proj/sub/f.go");
  EXPECT_EQ(rows[0].Line, 10);
  EXPECT_EQ(rows[0].Label, "函数 · sub/f.go");
  EXPECT_EQ(rows[0].Hint, "sub/f.go pkg");
  EXPECT_EQ(rows[0].Text, "Open");
  EXPECT_EQ(rows[1].Path, "/w/proj/a b.go");
  EXPECT_EQ(rows[1].Label, "结构体 · a b.go");
  // The hint is the path, a space and the container, so an empty container leaves the space at the
  // end.
  EXPECT_EQ(rows[1].Hint, "a b.go ");
  EXPECT_EQ(rows[1].Line, 4);
}

}  // namespace
}  // namespace kestrava::app
