// The outline page against the scripted fake server on the fake clock: when symbols are
// asked for, what the page shows meanwhile, which answers it takes, the caret it follows
// and the caret a row moves; and the pure steps behind it.
#include <gtest/gtest.h>

#include "app/lang/outline.h"
#include "app/lang/symbols_fixture.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::symbolsBench;

// A symbol as the server sends it, its selection range starting at line:col.
std::string sym(std::string_view name, int kind, int line, int col = 0, std::string children = "[]") {
  return Sprintf(R"({"name": %q, "kind": %d, "range": {"start": {"line": %d, "character": 0}, "end": {"line": %d, "character": 1}},
    "selectionRange": {"start": {"line": %d, "character": %d}, "end": {"line": %d, "character": %d}}, "children": %s})",
                 name, kind, line, line, line, col, line, col + 1, children);
}

struct outlinePage : symbolsBench {
  outlinePage() : symbolsBench({"go.mod"}, {"gopls"}) {
    w.h->sidebarOn = true;
    w.h->panelKind = 1;
    EXPECT_TRUE(ready({"go"}));
  }
  void answer(const std::string& json) { fake.control("symbols.json", json); }
  size_t requests() const { return fake.count("symbols", "gopls"); }
  void frame() { w.redraw(); }
  // Lets the request under way end and its answer be drawn.
  void answered() {
    settle();
    frame();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& it : w.h.app().outline) out.push_back(it.Name);
    return out;
  }
};

TEST(Outline, TypingSteadilyAsksAtMostEvery400ms) {
  outlinePage p;
  p.answer("[" + sym("main", 12, 0) + "]");
  auto d = p.open("a.go", "package a\n");
  ASSERT_TRUE(d);
  p.frame();
  p.answered();
  EXPECT_EQ(p.requests(), 1u);
  EXPECT_TRUE(p.w.button("main"));
  // A keystroke every 100 ms for a second: requests at 400 ms and 800 ms only.
  for (int i = 0; i < 10; i++) {
    d->buf->Edit({{0, 0, "x"}});
    p.advance(100ms);
    p.frame();
  }
  p.answered();
  EXPECT_EQ(p.requests(), 3u);
  // The keystrokes after the last request are asked for once; then, unchanged, nothing more.
  for (int i = 0; i < 3; i++) {
    p.advance(1s);
    p.frame();
    p.answered();
  }
  EXPECT_EQ(p.requests(), 4u);
}

TEST(Outline, NothingIsAskedWhileThePageIsHidden) {
  struct Case {
    bool sidebarOn;
    int64_t page;
  } cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    outlinePage p;
    p.w.h->sidebarOn = c.sidebarOn;
    p.w.h->panelKind = c.page;
    auto d = p.open("a.go", "package a\n");
    ASSERT_TRUE(d);
    for (int i = 0; i < 3; i++) {
      d->buf->Edit({{0, 0, "x"}});
      p.advance(500ms);
      p.frame();
    }
    p.answered();
    EXPECT_EQ(p.requests(), 0u);
    p.w.h->sidebarOn = true;
    p.w.h->panelKind = 1;
    p.frame();
    p.answered();
    EXPECT_EQ(p.requests(), 1u);  // shown, it asks at once
  }
}

TEST(Outline, AnotherDocumentEmptiesTheListUntilItsAnswer) {
  outlinePage p;
  p.answer("[" + sym("Alpha", 23, 0) + "]");
  ASSERT_TRUE(p.open("a.go", "package a\n"));
  p.frame();
  p.answered();
  EXPECT_EQ(p.names(), std::vector<std::string>{"Alpha"});
  p.answer("[" + sym("Beta", 12, 0) + "]");
  ASSERT_TRUE(p.open("b.go", "package a\n"));
  p.frame();
  EXPECT_TRUE(p.names().empty());
  EXPECT_TRUE(p.w.shows("正在分析…"));
  EXPECT_TRUE(p.w.shows("0"));
  p.answered();  // within 400 ms of a.go's request: not asked yet
  EXPECT_TRUE(p.w.shows("正在分析…"));
  p.advance(400ms);
  p.frame();
  p.answered();
  EXPECT_EQ(p.names(), std::vector<std::string>{"Beta"});
  EXPECT_TRUE(p.w.button("Beta"));
  EXPECT_EQ(p.requests(), 2u);
}

TEST(Outline, AnAnswerIsTakenOnlyForTheActiveDocument) {
  for (bool switched : {false, true}) {
    SCOPED_TRACE(switched);
    outlinePage p;
    p.answer("[" + sym("Alpha", 23, 0) + "]");
    ASSERT_TRUE(p.open("b.go", "package a\n"));
    ASSERT_TRUE(p.open("a.go", "package a\n"));
    p.frame();
    ASSERT_TRUE(p.workersDone());  // answered, not yet applied
    EXPECT_EQ(p.requests(), 1u);
    if (switched) p.w.h->active = p.root + "/b.go";
    p.settle();
    EXPECT_EQ(p.names(), switched ? std::vector<std::string>{} : std::vector<std::string>{"Alpha"});
  }
}

TEST(Outline, BackToADocumentWhoseAnswerWasDroppedAsksAgain) {
  outlinePage p;
  p.answer("[" + sym("Alpha", 23, 0) + "]");
  ASSERT_TRUE(p.open("b.go", "package a\n"));
  ASSERT_TRUE(p.open("a.go", "package a\n"));
  p.frame();
  p.w.h->active = p.root + "/b.go";
  p.frame();
  p.settle();  // a.go's answer arrives while b.go is shown
  p.w.h->active = p.root + "/a.go";
  p.advance(400ms);
  p.frame();
  p.answered();
  EXPECT_EQ(p.names(), std::vector<std::string>{"Alpha"});
}

TEST(Outline, AServerErrorLeavesTheLastState) {
  outlinePage p;
  p.answer("[" + sym("Alpha", 23, 0) + "]");
  auto d = p.open("a.go", "package a\n");
  ASSERT_TRUE(d);
  p.frame();
  p.answered();
  p.answer("\"error\"");
  d->buf->Edit({{0, 0, "x"}});
  p.advance(400ms);
  p.frame();
  p.answered();
  EXPECT_EQ(p.requests(), 2u);
  EXPECT_EQ(p.names(), std::vector<std::string>{"Alpha"});
  EXPECT_TRUE(p.w.button("Alpha"));
}

TEST(Outline, PlaceholdersForNoFileNoServerAndAServerNotReady) {
  struct Case {
    std::string file;  // empty: none open
    const char* key;
  } cases[] = {
      {"", "view.noFile"},
      {"notes.txt", "outline.noLang"},
      {"tool.py", "outline.notReady"},  // no pyright on the PATH
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    outlinePage p;
    if (!c.file.empty()) {
      testing::writeFile(p.root + "/" + c.file, "x = 1\n");
      ASSERT_TRUE(p.w.h->loadDoc(p.root + "/" + c.file));
    }
    p.frame();
    p.answered();
    EXPECT_TRUE(p.w.shows("大纲"));
    EXPECT_TRUE(p.w.shows(i18n::T(c.key)));
    EXPECT_EQ(p.requests(), 0u);
  }
}

TEST(Outline, TheRowOfTheCaretIsHighlightedAndAClickMovesTheCaret) {
  outlinePage p;
  p.answer("[" + sym("T", 23, 0, 5, "[" + sym("Get", 6, 2, 1) + "]") + "," + sym("main", 12, 4, 5) + "]");
  auto d = p.open("a.go", "type T struct {\n\n\tGet()\n}\nfunc main() {}\n");
  ASSERT_TRUE(d);
  p.frame();
  p.answered();
  EXPECT_EQ(p->selectedOutline, 0);  // the caret on line 0, in T
  std::optional<kit::Rect> row;
  for (const auto& n : p.w.frames.window.accessibilityTree())
    if (n.role == kit::Role::Button && n.name == "main")
      row = kit::Rect{float(n.bounds.x), float(n.bounds.y), float(n.bounds.w), float(n.bounds.h)};
  ASSERT_TRUE(row);
  p.w.frames.click({row->x + row->w / 2, row->y + row->h / 2});
  p.w.frames.frame();
  EXPECT_EQ(d->st.CursorPos().Line, 4);
  EXPECT_EQ(d->st.CursorPos().Col, 5);
  EXPECT_EQ(p->selectedOutline, 2);
}

TEST(OutlineSteps, FlattenIsDepthFirstWithDepths) {
  const std::string json =
      "[" + sym("T", 23, 0, 5, "[" + sym("a", 8, 1, 1) + "," + sym("M", 6, 2, 1, "[" + sym("x", 13, 3, 2) + "]") + "]") +
      "," + sym("f", 12, 6, 5) + "]";
  auto symbols = lsp::Decode<std::vector<lsp::DocumentSymbol>>(json);
  ASSERT_TRUE(symbols);
  std::vector<outlineItem> items;
  flattenSymbols(*symbols, 0, items);
  const std::vector<outlineItem> want = {
      {"T", 23, 0, 5, 0}, {"a", 8, 1, 1, 1}, {"M", 6, 2, 1, 1}, {"x", 13, 3, 2, 2}, {"f", 12, 6, 5, 0}};
  EXPECT_EQ(items, want);
}

TEST(OutlineSteps, TheRowOfTheCaret) {
  // type T at line 2, its method M at line 4 (nested), a var and a func sharing line 9.
  const std::vector<outlineItem> items = {
      {"T", 23, 2, 5, 0}, {"M", 6, 4, 1, 1}, {"v", 13, 9, 0, 0}, {"f", 12, 9, 8, 0}, {"g", 12, 12, 5, 0}};
  struct Case {
    int64_t caret;
    int64_t want;
  } cases[] = {
      {-1, -1},  // no document
      {0, -1},   // above the first symbol
      {2, 0},    {3, 0},
      {6, 1},    // inside the method: the method, not its type
      {9, 3},    // two symbols start on the line: the later in the list
      {11, 3},   {12, 4},
      {40, 4},   // the last line
  };
  for (const Case& c : cases) EXPECT_EQ(outlineRowIndex(items, c.caret), c.want) << "caret " << c.caret;
  EXPECT_EQ(outlineRowIndex({}, 3), -1);
}

TEST(OutlineSteps, GotoConvertsTheUTF16Column) {
  outlinePage p;
  auto d = p.open("a.go", "package a\nvar s = \"a😀b\"\n");
  ASSERT_TRUE(d);
  // In UTF-16 the emoji takes columns 10 and 11; in bytes 10 to 13.
  struct Case {
    int64_t col;
    int64_t want;
  } cases[] = {{-3, 0}, {0, 0}, {9, 9}, {10, 10}, {11, 10}, {12, 14}, {13, 15}, {99, 16}};
  for (const Case& c : cases) {
    p->gotoOutline(*d, {"s", 13, 1, c.col, 0});
    EXPECT_EQ(d->st.CursorPos().Line, 1) << c.col;
    EXPECT_EQ(d->st.CursorPos().Col, c.want) << c.col;
  }
  p->gotoOutline(*d, {"gone", 13, 7, 0, 0});  // past the buffer: nothing moves
  EXPECT_EQ(d->st.CursorPos().Col, 16);
  p->active.clear();
  p.settle();
  EXPECT_EQ(p->active, d->path);  // the row's document is the active one again
}

}  // namespace
}  // namespace kestrava::app
