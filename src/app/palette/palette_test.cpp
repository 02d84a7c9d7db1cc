/*
 * Tests the palette through a workbench window driven by keys, clicks and frames, and in places by
 * calling its functions or setting its state directly. The fixture writes files, opens them as a
 * workspace and waits for the index; a test then opens a mode, redraws and compares the drawn
 * buttons or the state in pal. Choosing a row only posts the opening of its file, so a test has to
 * drain or settle the harness before it looks at documents or messages. Focus returning to the
 * editor likewise needs the fake clock advanced.
 */
#include "app/palette/palette.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "i18n/catalog.h"
#include "settings/recent.h"

namespace kestrava::app {
namespace {

using testing::Workbench;
using testing::writeFile;

constexpr kit::Mods kCtrl = kit::ModCtrl;

// A workbench on a workspace of the given files, its index built.
struct Palette {
  Workbench w;
  std::string root;

  explicit Palette(std::vector<std::string> files = {"a.go", "b.go", "c.go"}) {
    // The files must be on disk before the workspace opens, so that the first walk finds them. The
    // settle below waits for that walk.
    for (const auto& f : files) writeFile(w.h.home() + "/proj/" + f, "package p\n");
    root = w.openWorkspace();
    EXPECT_TRUE(w.h.settle());
  }
  App* operator->() { return &w.h.app(); }
  void frame() { w.frames.frame(); }
  void type(const std::string& s) { w.frames.type(s).frame(); }
  void key(kit::Key k, kit::Mods m = 0) { w.frames.key(k, m).frame(); }
  // The rows as the palette shows them: each button's texts.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    // The tree holds the whole window's buttons, so one counts as a row when the point a pixel
    // inside its top left corner lies in the palette. A closed palette has no rect and gives no
    // rows.
    for (const auto& n : w.frames.window.accessibilityTree())
      if (n.role == kit::Role::Button && w.frames.rect("palette") && w.frames.rect("palette")->contains({float(n.bounds.x) + 1, float(n.bounds.y) + 1}))
        out.push_back(n.name);
    return out;
  }
  // A list mode over fixed rows, opened as the modes' owners open it.
  void openList(std::vector<paletteItem> all, bool paletteState::*mode) {
    paletteState p;
    p.open = true;
    // The mode is a pointer to one of paletteState's flags, which lets one helper open each list
    // mode.
    p.*mode = true;
    // Copied first, as the next line moves the rows away. Both lists start equal, as they are with
    // an empty query.
    p.refsAll = all;
    p.items = std::move(all);
    w.h->pal = std::move(p);
    w.redraw();
  }
};

paletteItem plain(std::string label, std::string hint = {}, int64_t idx = 0) {
  paletteItem it;
  it.Label = std::move(label);
  it.Hint = std::move(hint);
  it.Idx = idx;
  return it;
}

TEST(QuickOpen, BeforeTheIndexIsReadyTheListStaysEmptyUntilTheQueryChanges) {
  Palette p;
  // The opening's own walk ends first: a walk of the same root that ends after a reset still
  // stores its list.
  ASSERT_TRUE(p.w.h.settle());
  // The reset empties the index without starting a walk, so OpenQuick has to start one itself.
  p->index.resetIndex(p.root);  // as right after the workspace opened
  p->OpenQuick();
  p.w.redraw();
  EXPECT_TRUE(p->pal.items.empty());
  EXPECT_TRUE(p.w.shows("输入关键字开始搜索"));
  ASSERT_TRUE(p.w.h.settle());
  EXPECT_TRUE(p->index.indexSnapshot().ready);  // the walk was started again
  p.w.redraw();
  // The finished walk does not refresh an open palette. Only the typed "g" below makes it ask the
  // index again, and it matches all three names through their extension.
  EXPECT_TRUE(p->pal.items.empty());
  p.type("g");
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"a.go", "b.go", "c.go"}));
  EXPECT_TRUE(p.w.shows("3 项"));
  // An index that is ready lists the first paths at once.
  p->OpenQuick();
  EXPECT_EQ(p->pal.items.size(), 3u);
}

TEST(QuickOpen, ABlankIsMatchedAndATopLevelFileShowsOnlyItsName) {
  Palette p({"a b.go", "ab.go", "sub/in.go"});
  p->OpenQuick();
  p.w.redraw();
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"a b.go", "ab.go", "in.go sub"}));
  // Quick open does not trim the query. The blank in "in.go sub" only joins the row's two texts
  // and is not matched.
  p.type(" ");
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"a b.go"}));
  p.type("zz");
  EXPECT_TRUE(p.w.shows("没有匹配的文件"));
}

TEST(QuickOpen, NothingWithoutAWorkspaceWhileRecentWorkspacesStillList) {
  Workbench w;
  // Without a root both openings return before touching the state, so the palette stays closed.
  w->OpenQuick();
  EXPECT_FALSE(w->pal.open);
  w->OpenSearch();
  EXPECT_FALSE(w->pal.open);
  std::filesystem::create_directories(w.h.home() + "/old");
  settings::addRecent(w.h.home() + "/old");
  w->OpenRecent();
  w.redraw();
  ASSERT_TRUE(w->pal.open);
  EXPECT_TRUE(w.button("old " + w.h.home() + "/old"));
}

TEST(Palette, SelectionWrapsOnCtrlNAndCtrlPAndTheArrowsDoNothing) {
  Palette p;
  p->OpenQuick();
  p.w.redraw();
  // With three rows, one step up from 0 wraps to 2, and one step down from there wraps back to 0.
  p->moveSel(-1);
  EXPECT_EQ(p->pal.sel, 2);
  p->moveSel(1);
  EXPECT_EQ(p->pal.sel, 0);
  p.key(kit::Key::N, kCtrl);
  EXPECT_EQ(p->pal.sel, 1);
  // From row 1 the first press reaches 0 and the second wraps to 2.
  p.key(kit::Key::P, kCtrl);
  p.key(kit::Key::P, kCtrl);
  EXPECT_EQ(p->pal.sel, 2);
  p.key(kit::Key::Down);
  p.key(kit::Key::Up);
  EXPECT_EQ(p->pal.sel, 2);
  EXPECT_TRUE(p->pal.open);
  p.type("zz");  // no rows: nothing moves, Enter keeps the palette
  // With no rows moveSel returns at once, and Enter finds selection 0 outside the empty list, so
  // the palette stays open.
  p->moveSel(1);
  EXPECT_EQ(p->pal.sel, 0);
  p.key(kit::Key::Enter);
  EXPECT_TRUE(p->pal.open);
  // Runs whatever Enter might have posted, so the check below would notice a file being opened.
  p.w.h.drain();
  EXPECT_TRUE(p->docs.empty());
}

TEST(Palette, TheSelectedRowHasTheAccentAtAQuarterAndMovesIntoView) {
  std::vector<std::string> files;
  // Forty rows are more than the list can show, and numbers from 100 on keep the names equally
  // long.
  for (int i = 0; i < 40; i++) files.push_back("f" + std::to_string(100 + i) + ".go");
  Palette p(files);
  p->OpenQuick();
  p.w.redraw();
  const kit::Color mark = p->th.accent.withAlpha(0.24);
  // Finds the selected row by its fill colour among the recorded paint operations. A row that was
  // not painted gives no rect.
  auto marked = [&] {
    std::vector<kit::Rect> out;
    for (const auto& op : p.w.frames.painter.of(kit::testing::PaintOp::Kind::FillRect))
      if (op.color == mark) out.push_back(op.rect);
    return out;
  };
  ASSERT_EQ(marked().size(), 1u);
  const kit::Rect first = marked()[0], list = *p.w.frames.rect("rows");
  EXPECT_EQ(list.h, 700 - 200);  // the window's height less 200
  // One step up from the first row wraps to the fortieth, which has to be scrolled into view.
  p.key(kit::Key::P, kCtrl);  // the last row, far below the fold
  p.w.frames.settle();
  ASSERT_EQ(marked().size(), 1u);
  EXPECT_GT(marked()[0].y, first.y);
  EXPECT_LE(marked()[0].bottom(), list.bottom());
  // Not moved by the selection: the list keeps its offset.
  p.w.frames.wheel(p.w.frames.center("rows"), 0, -10000).frame();
  p.w.redraw();
  // After the wheel the selected row is either not painted or lies below the list. A reveal on
  // every frame, and not just after a selection move, would pull it back into view.
  EXPECT_TRUE(marked().empty() || marked()[0].y >= list.bottom());
}

TEST(Palette, EscapeAndTheBackdropCloseAndLeaveTheRecord) {
  Palette p;
  // The first round closes with Escape, the second with a click near the window's lower left
  // corner, outside the palette.
  for (int how = 0; how < 2; how++) {
    p->OpenQuick();
    p.w.redraw();
    p.type("b");
    ASSERT_EQ(p->pal.items.size(), 1u);
    if (how == 0)
      p.key(kit::Key::Escape);
    else
      p.w.frames.click({5, 690});
    EXPECT_FALSE(p->pal.open);
    // Closing only clears the open flag. Query and rows stay until the next opening writes a fresh
    // state, which is why the second round starts with an empty query again.
    EXPECT_EQ(p->pal.query, "b");
    EXPECT_EQ(p->pal.items.size(), 1u);
    EXPECT_FALSE(p.w.frames.rect("palette").has_value());
    p.w.h.drain();
    EXPECT_TRUE(p->docs.empty());
  }
}

TEST(Palette, EscapeAndTheBackdropGiveTheKeyboardBackToTheEditor) {
  Palette p;
  auto d = p->loadDoc(p.root + "/a.go");
  ASSERT_TRUE(d);
  p.w.redraw();
  p.w.frames.settle();
  ASSERT_TRUE((*d)->st.ed().focused);
  for (int how = 0; how < 2; how++) {
    SCOPED_TRACE(how);
    p->OpenQuick();
    p.w.redraw();
    ASSERT_FALSE((*d)->st.ed().focused);  // the query field has the keyboard
    if (how == 0)
      p.key(kit::Key::Escape);
    else
      p.w.frames.click({5, 690});
    ASSERT_FALSE(p->pal.open);
    // The focus comes back after a delay on the fake clock, so frames alone would not restore it.
    p.w.h.advance(std::chrono::milliseconds(120));
    p.w.redraw();
    p.w.redraw();  // the editor sees its focus when next built
    EXPECT_TRUE((*d)->st.ed().focused);
  }
  // The caret still stands at the start of the file, so the letter lands before "package". This
  // shows that real typing reaches the editor, beyond its focused flag.
  p.type("x");
  EXPECT_EQ((*d)->buf->String(), "xpackage p\n");
}

TEST(Palette, ACodeActionIsAppliedByItsIndexWhateverTheFilterLeft) {
  Palette p;
  std::vector<int64_t> applied;
  // The seam records the index it is given, so no real action is applied.
  p->actionSeam = [&](int64_t i) { applied.push_back(i); };
  p.openList({plain("Fill struct", "quickfix", 0), plain("Organize imports", "source", 1), plain("Extract", "refactor", 2)},
             &paletteState::action);
  // "ORG" is lowered and matched against labels only. The remaining row is first in the list but
  // keeps index 1, which is what Enter must pass on.
  p.type("ORG");
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"Organize imports source"}));
  p.key(kit::Key::Enter);
  EXPECT_EQ(applied, (std::vector<int64_t>{1}));
  EXPECT_FALSE(p->pal.open);
  p.w.h.advance(std::chrono::milliseconds(120));  // the editor's focus comes back
}

TEST(Palette, RecentWorkspacesFilterOnNameAndPathInUnicodeLowerCase) {
  Palette p;
  // The last two rows tell the fields apart: "über" is in the label and path of one, but only in
  // the path of the other. Their capital Ü takes more than one byte, so lowering ASCII alone would
  // miss it.
  p.openList({plain("proj", "/home/u/work/proj"), plain("Über", "/srv/Über"), plain("notes", "/srv/ÜBERSICHT")},
             &paletteState::recent);
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  for (const Case& c : {Case{"  ", {"proj /home/u/work/proj", "Über /srv/Über", "notes /srv/ÜBERSICHT"}},
                        Case{" über ", {"Über /srv/Über", "notes /srv/ÜBERSICHT"}},
                        Case{"WORK", {"proj /home/u/work/proj"}}, Case{"übersicht", {"notes /srv/ÜBERSICHT"}}}) {
    SCOPED_TRACE(c.query);
    // The query is set behind the field's back, so the frame itself must notice that it differs
    // from the last one used and filter again.
    p->pal.query = c.query;
    p.w.redraw();
    EXPECT_EQ(p.rows(), c.rows);
  }
}

TEST(Palette, ALocationRowOpensItsFileAtTheLineAfterTheFrame) {
  Palette p;
  std::string text;
  for (int i = 1; i <= 300; i++) text += "line " + std::to_string(i) + "\n";
  writeFile(p.root + "/long.go", text);
  paletteItem at;
  at.Kind = 1;
  at.Path = p.root + "/long.go";
  at.Label = "long.go";
  for (const auto& [line, caret] : {std::pair{200, 199}, std::pair{999, 199}, std::pair{0, 199}}) {
    SCOPED_TRACE(line);
    at.Line = line;
    at.Text = "line " + std::to_string(line);
    p.openList({at}, &paletteState::refs);
    EXPECT_TRUE(p.w.button(std::to_string(line) + " long.go " + at.Text));
    p.key(kit::Key::Enter);
    EXPECT_FALSE(p->pal.open);
    // Only the first round can see that nothing is open yet, since the document stays open for the
    // later ones.
    EXPECT_TRUE(p->docs.empty() || line != 200);  // opened only after the frame
    p.w.h.drain();
    ASSERT_NE(p->doc(), nullptr);
    EXPECT_EQ(p->doc()->st.CursorPos(), (editor::Pos{caret, 0}));
    if (line == 200) {
      EXPECT_GT(p->doc()->st.ScrollY(), 0);
    }
    p.w.redraw();
  }
  // A file the loader refuses: its error in the box, the palette already closed.
  at.Path = p.root + "/gone.go";
  at.Line = 3;
  p.openList({at}, &paletteState::refs);
  p.key(kit::Key::Enter);
  p.w.h.drain();
  const auto rec = p.w.h.window().record();
  ASSERT_FALSE(rec.messages.empty());
  EXPECT_EQ(rec.messages.back().title, "打开失败");
  // Loading the missing file once more yields the expected error text, so the test does not repeat
  // its wording.
  EXPECT_EQ(rec.messages.back().message, p->loadDoc(at.Path).error().Text());
  EXPECT_FALSE(p->pal.open);
}

TEST(QuickOpen, TheIndexFollowsTheWorkbenchsFileOperationsAndTheTreesRefresh) {
  Palette p({"a.go", "old.go", "dir/in.go"});
  // Works on the state without drawing a frame. A top-level file has "." as its hint, so it comes
  // out as "./a.go".
  auto found = [&](const std::string& query) {
    p->OpenQuick();
    p->pal.query = query;
    p->refreshPalette();
    std::vector<std::string> out;
    for (const paletteItem& it : p->pal.items) out.push_back(it.Hint + "/" + it.Label);
    p->pal.open = false;
    return out;
  };
  using rows = std::vector<std::string>;
  // The cases share one workspace and build on each other: made.go is created and later deleted,
  // and the case with an empty action looks up the new name left by the rename before it.
  const struct {
    const char* name;
    std::function<void()> act;
    const char* query;
    rows want;
  } cases[] = {
      {"a new file",
       [&] {
         p->beginNew(p.root, false);
         p->newName = "made.go";
         p->createEntry();
       },
       "made", {"./made.go"}},
      {"a file renamed: the old name",
       [&] {
         p->BeginRename(p.root + "/old.go", false);
         p->renEntry.name = "renamed.go";
         p->confirmRenameEntry();
       },
       "old.go", {}},
      {"a file renamed: the new name", [] {}, "renamed", {"./renamed.go"}},
      {"a folder moved",
       [&] {
         p->BeginRename(p.root + "/dir", true);
         p->renEntry.name = "moved";
         p->confirmRenameEntry();
       },
       "in.go", {"moved/in.go"}},
      {"a file deleted", [&] { p->removePaths({p.root + "/made.go"}); }, "made", {}},
      {"made outside, then the tree's refresh",
       [&] {
         writeFile(p.root + "/outside.go", "package p\n");
         p->Refresh();
       },
       "outside", {"./outside.go"}},
  };
  for (const auto& c : cases) {
    c.act();
    // An operation may leave index work running in the background, so the lookup waits for it.
    ASSERT_TRUE(p.w.h.settle()) << c.name;
    EXPECT_EQ(found(c.query), c.want) << c.name;
  }

  // Deleted outside: chosen, it fails to open as any file does and leaves the index.
  std::filesystem::remove(p.root + "/outside.go");
  // The index has not heard of the deletion, so the file is still found. Opening does not walk
  // again either, as the index is ready and not empty.
  ASSERT_EQ(found("outside"), rows{"./outside.go"});
  p->OpenQuick();
  p->pal.query = "outside";
  p->refreshPalette();
  // Choosing the row posts the work. It first drops the vanished path from the index, then tries
  // to open it, which shows the usual error.
  p->activatePalette();
  ASSERT_TRUE(p.w.h.settle());
  const auto rec = p.w.h.window().record();
  ASSERT_FALSE(rec.messages.empty());
  EXPECT_EQ(rec.messages.back().title, "打开失败");
  EXPECT_EQ(found("outside"), rows{});
  EXPECT_EQ(found(""), (rows{"./a.go", "moved/in.go", "./renamed.go"}));
}

TEST(Palette, ASymbolResultOfAnotherGenerationOrModeIsDropped) {
  Palette p;
  p->pal = paletteState{};
  p->pal.open = p->pal.symbol = p->pal.waiting = true;
  p->pal.gen = 2;
  // A selection other than 0 shows that taking an answer resets it.
  p->pal.sel = 4;
  p->takeSymbols(1, {plain("old")});
  EXPECT_TRUE(p->pal.items.empty());
  EXPECT_TRUE(p->pal.waiting);
  p->takeSymbols(2, {plain("main"), plain("run")});
  EXPECT_EQ(p->pal.items.size(), 2u);
  EXPECT_FALSE(p->pal.waiting);
  EXPECT_EQ(p->pal.sel, 0);
  p->OpenQuick();  // another mode: a late answer is dropped
  // Quick open's fresh state has generation 0, so the number matches here and the mode check alone
  // must reject the answer. The three rows are the workspace's files.
  p->takeSymbols(0, {plain("late")});
  EXPECT_EQ(p->pal.items.size(), 3u);
}

TEST(Palette, TheTextWhenThereAreNoRows) {
  struct Case {
    const char* name;
    bool paletteState::*mode;  // null: quick open
    bool waiting;
    std::string query;
    bool rows;  // references: some exist but none is listed
    const char* want;
  };
  const Case cases[] = {
      {"quick open", nullptr, false, "", false, "输入关键字开始搜索"},
      {"quick open, a query", nullptr, false, "x", false, "没有匹配的文件"},
      {"references, none", &paletteState::refs, false, "", false, "没有找到引用"},
      {"references, filtered away", &paletteState::refs, false, "zz", true, "没有匹配的文件"},
      {"symbols, waiting", &paletteState::symbol, true, "", false, "搜索中…"},
      {"symbols, answered", &paletteState::symbol, false, "", false, "输入关键字搜索符号"},
      {"symbols, a query", &paletteState::symbol, false, "zz", false, "没有匹配的文件"},
      {"search, empty", &paletteState::search, false, "", false, "输入关键字开始搜索"},
      {"search, blanks", &paletteState::search, false, "  ", false, "输入关键字开始搜索"},
      {"search, waiting", &paletteState::search, true, "x", false, "搜索中…"},
      {"search, a query", &paletteState::search, false, "x", false, "没有匹配"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paletteState s;
    // A null pointer leaves all mode flags off, which is quick open.
    if (c.mode) s.*c.mode = true;
    s.waiting = c.waiting;
    s.query = c.query;
    if (c.rows) s.refsAll = {plain("a.go")};
    EXPECT_EQ(emptyListText(s), c.want);
  }
  i18n::SetLang("en");
  EXPECT_EQ(emptyListText(paletteState{}), "Type to start searching");
  // The language is shared by the whole process, so it is set back for the tests that compare
  // Chinese texts.
  i18n::SetLang("zh-CN");
}

}  // namespace
}  // namespace kestrava::app
