/*
 * Runs the workbench in test frames and judges the bottom card by its rectangles, its accessible
 * texts and the colours painted. The splitter tests send pointer events and then compare panelH,
 * the laid-out panel and the height read back from the session file. The status bar tests write a
 * file into the workspace, open it, and set document or git state directly. What they read comes
 * from the last frame drawn, so each change needs a redraw before the next check.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/shell/session.h"
#include "app/testing/test_files.h"
#include "app/views/bottom_card.h"
#include "app/views/workbench_fixture.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

git::Info gitInfo(bool ok, std::string branch, int dirty = 0) {
  git::Info i;
  i.OK = ok, i.Branch = std::move(branch), i.Dirty = dirty;
  return i;
}

task::Problem problemOf(int severity) {
  task::Problem p;
  p.Severity = severity;
  return p;
}

using testing::Workbench;
using kit::testing::PaintOp;
using Texts = std::vector<std::string>;

// Looks only for a file whose name starts with "session-", not at its content.
bool sessionWritten(const Workbench& w) {
  for (const auto& e : std::filesystem::directory_iterator(w.h.configDir()))
    if (e.path().filename().string().starts_with("session-")) return true;
  return false;
}
// Clears earlier saves, so that a session file found afterwards must come from the action under
// test.
void forgetSession(const Workbench& w) {
  for (const auto& e : std::filesystem::directory_iterator(w.h.configDir()))
    if (e.path().filename().string().starts_with("session-")) std::filesystem::remove(e.path());
}

// Presses on the splitter, moves it by dy in steps, and releases; answers panelH before
// the release, by when the session must not have been written.
float dragSplitter(Workbench& w, float dy) {
  const kit::Point at = w.frames.center("panelSplitter");
  w.frames.press(at).frame();
  // Four moves with a frame after each, as the splitter updates panelH only while a frame is
  // built. For a dy of -40 the pointer passes -10, -20 and -30 on its way.
  for (int i = 1; i <= 4; i++) w.frames.move({at.x, at.y + dy * float(i) / 4}).frame();
  // Read while the button is still down, which shows that the panel follows the pointer live and
  // not just on release.
  const float held = w->panelH;
  // Proves that the press landed on the splitter and a drag began; without it the check for a
  // missing session file would mean little.
  EXPECT_TRUE(w->panelHeld);
  EXPECT_FALSE(sessionWritten(w)) << "saved before the drag's end";
  w.frames.release({at.x, at.y + dy}).frame();
  w.frames.settle();
  return held;
}

TEST(PanelSplitter, DragLimitsFollowTheWindowHeight) {
  // The panel starts at 168. Far up it stops at the window's height less 300, so 560 for 860 and
  // 180 for 480; far down it stops at 96. The short drags stay inside the limits: 168 + 40 = 208
  // and 168 - 30 = 138.
  struct Case {
    float windowH, dy, want;
  } cases[] = {
      {860, -1000, 560}, {480, -1000, 180}, {860, 1000, 96}, {480, 1000, 96}, {860, -40, 208}, {860, 30, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.windowH) + " " + ::testing::PrintToString(c.dy));
    Workbench w({1320, c.windowH});
    w.openWorkspace();
    w->panel = true;
    w.redraw();
    // Done after the setup, so that a save made while opening the workspace cannot pass for the
    // drag's own.
    forgetSession(w);
    EXPECT_EQ(dragSplitter(w, c.dy), c.want);
    w.frames.frame();
    EXPECT_FALSE(w->panelHeld);
    // A leftover offset would show up in the next drag's first height.
    EXPECT_EQ(w->panelDrag, kit::Point{});
    EXPECT_EQ(w->panelH, c.want);
    // The laid-out panel must agree with the field, not just the field with the case.
    EXPECT_EQ(w.frames.rect("panelBody")->h, c.want);
    // Asserted, because the next line dereferences the loaded session.
    ASSERT_TRUE(sessionWritten(w));
    EXPECT_EQ(loadSession(w->root)->panelH, c.want);
  }
}

TEST(PanelSplitter, ADoubleClickRestores168AndSaves) {
  Workbench w({1320, 860});
  w.openWorkspace();
  w->panel = true;
  // Any height other than 168 would do; it makes the reset visible.
  w->panelH = 400;
  w.redraw();
  forgetSession(w);
  const kit::Point at = w.frames.center("panelSplitter");
  // A double click arrives as a plain click followed by one with a click count of 2.
  w.frames.click(at);
  w.frames.click(at, kit::PrimaryButton, 2);
  w.frames.settle();
  EXPECT_EQ(w->panelH, 168);
  ASSERT_TRUE(sessionWritten(w));
  EXPECT_EQ(loadSession(w->root)->panelH, 168);
}

TEST(PanelSplitter, MaxHeightWithAndWithoutAFrame) {
  float seen = 0;
  kit::testing::Harness h([&](kit::Frame& f) { seen = panelMaxH(f); }, {800, 1000});
  h.frame();
  // 1000 - 300.
  EXPECT_EQ(seen, 700);
  h.resize({800, 350});
  h.frame();
  // 350 - 300 is 50, below the minimum, so 96 is returned.
  EXPECT_EQ(seen, 96);
  // An empty window would give -300; the minimum holds here too.
  h.resize({0, 0});
  h.frame();
  EXPECT_EQ(seen, 96);
}

// The bottom card's texts from left to right, and the colour each is painted in.
struct StatusBar {
  // The test workbench finds no server: a Go document's segment stays at its start's text.
  Workbench w{{1320, 860}};
  // Must stay declared after w: members are initialised in order, and this one calls into w.
  std::string root = w.openWorkspace("ws");

  // Picks the text nodes whose top edge lies within the card's height. With the panel open its
  // texts would be included as well, so these tests read the bar with the panel closed.
  std::vector<kit::AccessibleNode> nodes() const {
    std::vector<kit::AccessibleNode> out;
    const auto bar = w.frames.rect("bottomCard");
    // Without a card the list is empty, and a comparison of texts fails instead of a dereference.
    if (!bar) return out;
    for (const auto& n : w.frames.window.accessibilityTree())
      if (n.role == kit::Role::Text && n.bounds.y >= bar->y && n.bounds.y < bar->bottom()) out.push_back(n);
    return out;
  }
  Texts texts() const {
    Texts out;
    for (const auto& n : nodes()) out.push_back(n.name);
    return out;
  }
  // Finds a node by its whole text, then the painted line that starts inside the node's bounds.
  // "1" therefore does not match "行 1，列 1". Of several equal texts the first with a painted line
  // wins, and a default colour comes back when there is none.
  kit::Color colour(std::string_view text) const {
    for (const auto& n : nodes()) {
      if (n.name != text) continue;
      for (const PaintOp& op : w.frames.painter.of(PaintOp::Kind::DrawLine))
        if (op.rect.x >= n.bounds.x && op.rect.x < n.bounds.x + n.bounds.w && op.rect.y >= n.bounds.y &&
            op.rect.y <= n.bounds.y + n.bounds.h)
          return op.color;
    }
    return {};
  }
  // The file is written before it is loaded, so its encoding and line endings are detected from
  // real bytes. A failed load is reported here and gives a null pointer.
  std::shared_ptr<Doc> open(const std::string& name, std::string_view bytes) {
    testing::writeFile(root + "/" + name, bytes);
    auto d = w->loadDoc(root + "/" + name);
    EXPECT_TRUE(d.has_value()) << name;
    return d.value_or(nullptr);
  }
};

TEST(StatusBar, SegmentsOfDocuments) {
  const Texts tail = {"0", "0"};
  // The texts are compared in full and in order, so a segment that is missing, added or moved
  // fails the case. A final newline opens one more line: "package a\n" counts as 2, an empty file
  // as 1.
  struct Case {
    const char* name;
    std::string file, bytes;
    std::function<void(App&, Doc&)> setup;
    Texts want;
  } cases[] = {
      {"start", "a.go", "package a\n", {}, {"行 1，列 1", "2 行", "UTF-8", "LF", "0", "0", "gopls 启动中…", "Go"}},
      {"after é", "é.txt", "é\n", [](App&, Doc& d) { d.st.GoTo({0, 2}); },
       {"行 1，列 3", "2 行", "UTF-8", "LF", "0", "0", "纯文本"}},
      {"CRLF", "crlf.txt", "a\r\nb\r\n", {}, {"行 1，列 1", "3 行", "UTF-8", "CRLF", "0", "0", "纯文本"}},
      {"lone CR", "cr.txt", "a\rb\rc", {}, {"行 1，列 1", "3 行", "UTF-8", "CRLF", "0", "0", "纯文本"}},
      {"empty", "empty.txt", "", {}, {"行 1，列 1", "1 行", "UTF-8", "LF", "0", "0", "纯文本"}},
      {"BOM", "bom.txt", "\xEF\xBB\xBFx", {}, {"行 1，列 1", "1 行", "UTF-8 BOM", "LF", "0", "0", "纯文本"}},
      {"UTF-16 LE", "le.txt", std::string("\xFF\xFEx\0", 4), {},
       {"行 1，列 1", "1 行", "UTF-16 LE", "LF", "0", "0", "纯文本"}},
      {"UTF-16 BE", "be.txt", std::string("\xFE\xFF\0x", 4), {},
       {"行 1，列 1", "1 行", "UTF-16 BE", "LF", "0", "0", "纯文本"}},
      {"GB18030", "gb.txt", "\xD6\xD0\xCE\xC4\r\n", {},  // 中文
       {"行 1，列 1", "2 行", "GBK", "CRLF", "0", "0", "纯文本"}},
      {"truncated", "big.txt", "x", [](App&, Doc& d) { d.truncated = true; },
       {"行 1，列 1", "1 行", "UTF-8", "LF", "只读·已截断", "0", "0", "纯文本"}},
      {"problems", "p.go", "package p\n",
       [](App&, Doc& d) { d.problems = {problemOf(0), problemOf(1), problemOf(1), problemOf(3)}; },
       {"行 1，列 1", "2 行", "UTF-8", "LF", "1", "2", "gopls 启动中…", "Go"}},
      {"clean work tree", "g.go", "package g\n",
       [](App& a, Doc&) { a.gst.info = gitInfo(true, "main"); },
       {"行 1，列 1", "2 行", "UTF-8", "LF", "0", "0", "⎇ main", "gopls 启动中…", "Go"}},
      {"3 changes", "h.go", "package h\n",
       [](App& a, Doc&) { a.gst.info = gitInfo(true, "功能", 3); },
       {"行 1，列 1", "2 行", "UTF-8", "LF", "0", "0", "⎇ 功能", "3 处改动", "gopls 启动中…", "Go"}},
      {"outside git", "o.go", "package o\n", [](App& a, Doc&) { a.gst.info = gitInfo(false, "main", 3); },
       {"行 1，列 1", "2 行", "UTF-8", "LF", "0", "0", "gopls 启动中…", "Go"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workbench for each case, so that git state or problems set by one cannot reach the
    // next.
    StatusBar s;
    auto d = s.open(c.file, c.bytes);
    ASSERT_TRUE(d);
    // Runs after loading and before the redraw, so the frame shows the state it sets. Cases
    // without a setup hold an empty function, which must not be called.
    if (c.setup) c.setup(s.w.h.app(), *d);
    s.w.redraw();
    EXPECT_EQ(s.texts(), c.want);
  }
}

TEST(StatusBar, Colours) {
  StatusBar s;
  auto d = s.open("a.go", "package a\n");
  d->truncated = true;
  s.w->gst.info = gitInfo(true, "main", 2);
  s.w.redraw();
  const kit::Theme& th = s.w->th;
  EXPECT_EQ(s.colour("0"), th.textMuted);  // no errors, no warnings
  EXPECT_EQ(s.colour("只读·已截断"), th.warning);
  EXPECT_EQ(s.colour("2 处改动"), th.warning);
  EXPECT_EQ(s.colour("⎇ main"), th.textMuted);
  // One error and no warning: the text "1" can then only be the error count.
  d->problems = {problemOf(0)};
  s.w.redraw();
  EXPECT_EQ(s.colour("1"), th.danger);
  // Now the single problem is a warning, so "1" is the other count and must change colour with it.
  d->problems = {problemOf(1)};
  s.w.redraw();
  EXPECT_EQ(s.colour("1"), th.warning);
}

TEST(StatusBar, EnglishTexts) {
  StatusBar s;
  i18n::SetLang("en");  // after New, which sets the settings' language
  auto d = s.open("a.txt", "é\nb\n");
  d->st.GoTo({1, 1});
  d->truncated = true;
  s.w->gst.info = gitInfo(true, "main", 1);
  s.w.redraw();
  EXPECT_EQ(s.texts(), (Texts{"Ln 2, Col 2", "3 lines", "UTF-8", "LF", "Read-only · truncated", "0", "0", "⎇ main",
                              "1 changes", "Plain text"}));
  // The language is shared by the whole process, and the other tests expect Chinese texts.
  i18n::SetLang("zh-CN");
}

TEST(StatusBar, AViewerDocumentGetsTheViewersBar) {
  StatusBar s;
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first one, after 8 of the 16.
  auto d = s.open("p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  ASSERT_EQ(d->kind, files::fileKind::Image);
  s.w.redraw();
  // Neither of the two bars may appear: the document has a bar of its own kind, and the empty bar
  // is for no document at all.
  EXPECT_FALSE(s.w.frames.rect("statusBar").has_value());
  EXPECT_FALSE(s.w.frames.rect("emptyStatusBar").has_value());
  // Markdown in its rendered form too, and back as source.
  auto md = s.open("r.md", "# t\n");
  // The same document changes bars with this flag alone, without being loaded again.
  md->preview = true;
  s.w.redraw();
  EXPECT_FALSE(s.w.frames.rect("statusBar").has_value());
  md->preview = false;
  s.w.redraw();
  EXPECT_TRUE(s.w.frames.rect("statusBar").has_value());
}

TEST(StatusBar, WithoutADocument) {
  StatusBar s;
  // No document is open yet, so the workspace folder's name is the only text.
  EXPECT_EQ(s.texts(), (Texts{"ws"}));
  s.w->gst.info = gitInfo(true, "main", 4);
  s.w.redraw();
  // Dividers are plain boxes and do not show up among the texts.
  EXPECT_EQ(s.texts(), (Texts{"ws", "⎇ main", "4 处改动"}));
  EXPECT_EQ(s.colour("4 处改动"), s.w->th.warning);
  const auto bar = *s.w.frames.rect("emptyStatusBar");
  EXPECT_EQ(bar.h, 24);
  // Without a workspace the bar holds only the spacer and what follows it.
  testing::HeadlessApp h;
  // Draws the bar directly from an app that has neither a workspace nor git state, with no card
  // around it.
  kit::testing::Harness frames([&](kit::Frame& f) { h->emptyStatusBar(f); }, {600, 24});
  frames.frame();
  std::vector<std::string> names;
  for (const auto& n : frames.window.accessibilityTree())
    if (n.role == kit::Role::Text) names.push_back(n.name);
  EXPECT_TRUE(names.empty());
  // The row itself is still laid out even though it holds no text.
  EXPECT_TRUE(frames.rect("emptyStatusBar").has_value());
}

TEST(BottomCard, PanelAboveARuleAboveTheStatusBar) {
  Workbench w({1320, 860});
  w.openWorkspace();
  w->panel = true;
  w->panelH = 200;
  w.redraw();
  const kit::Rect card = *w.frames.rect("bottomCard"), body = *w.frames.rect("panelBody");
  const kit::Rect bar = *w.frames.rect("emptyStatusBar"), split = *w.frames.rect("panelSplitter");
  EXPECT_EQ(split.h, 6);
  // From here down the parts must touch: splitter, panel, a rule 1 high, status bar. With a panel
  // of 200 and a bar of 24 the card is 225 high.
  EXPECT_EQ(card.y, split.bottom());
  EXPECT_EQ(body.y, card.y);
  EXPECT_EQ(body.h, 200);
  EXPECT_EQ(bar.y, body.bottom() + 1);
  EXPECT_EQ(card.bottom(), bar.bottom());
  // The card ends 8 above the window's lower edge.
  EXPECT_EQ(card.bottom(), 860 - 8);
  w->panel = false;
  w.redraw();
  EXPECT_FALSE(w.frames.rect("panelBody").has_value());
  // Closing the panel takes its rule away too; had the rule stayed, this would be 25.
  EXPECT_EQ(w.frames.rect("bottomCard")->h, 24);
}

}  // namespace
}  // namespace kestrava::app
