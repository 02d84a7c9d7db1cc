/*
 * Runs the completion list and the hover card in popupHost and checks the accessibility tree, the
 * laid out rectangles, the painted text and the editor's state. Tests fill e.complete or e.hover
 * directly, then run a frame. Changes made after the first frame mostly go in through p.frame(),
 * which requests a redraw before running one. Clicks and keys pass through the harness, so they
 * also test who receives the input: presses counts the pointer downs that reach the editor's own
 * handler.
 */
#include "editor/element/popups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/core/assist.h"
#include "editor/element/testing/popup_host.h"
#include "kit/testing/fake_clipboard.h"

namespace kestrava::editor {
namespace {

using testing::popupHost;

// "item000" ... with documentation "doc 0" ...; equal lengths keep the host's order.
std::vector<Completion> items(int n, CompletionKind kind = CompletionVariable) {
  std::vector<Completion> out;
  for (int i = 0; i < n; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "item%03d", i);
    out.push_back({.Label = label, .Kind = kind, .Documentation = "doc " + std::to_string(i)});
  }
  return out;
}

// The accessible box of the list row with that label.
kit::AccessibleRect rowBox(const popupHost& p, std::string_view label) {
  for (const kit::AccessibleNode& n : p.h.window.accessibilityTree())
    if (n.role == kit::Role::ListItem && n.name == label) return n.bounds;
  // A label without a drawn row gives an empty box, which is why the click test asserts a positive
  // height before aiming at it.
  return {};
}

TEST(CompletionList, DrawsAtMost200RowsInAtMostNineLines) {
  popupHost p("it^", 600);
  showCompletions(p.e, -1, items(350));
  p.h.frame();
  EXPECT_EQ(p.count(kit::Role::ListItem), 200);
  const kit::Rect list = *p.h.rect("code completions");
  EXPECT_EQ(list.y, p.h.rect("code caret")->bottom());  // opens below the word
  EXPECT_EQ(list.x, p.h.rect("code caret")->x);
  // Padding of 4 on both sides plus nine lines of 20 makes 188, far less than the 4400 that 200
  // rows of 22 would take.
  EXPECT_LE(list.h, 2 * 4 + 9 * 20);
  EXPECT_EQ(p.node(kit::Role::List)->name, "Completions");
  // A row past the drawn ones may be selected; its documentation still shows.
  p.e.complete.selected = 250;
  p.frame();
  EXPECT_TRUE(p.hasText("doc 250"));
  EXPECT_EQ(p.count(kit::Role::ListItem), 200);
}

TEST(CompletionList, AClickInsertsThatRowAndTheEditorKeepsTheFocus) {
  popupHost p("it^", 600);
  p.h.frame();
  // Made before the list opens, this click focuses the editor and is the one press counted. If
  // presses is still 1 at the end, the later click on the row didn't reach the editor's handler.
  p.h.click({300, 280});
  ASSERT_TRUE(p.h.focused("editor"));
  showCompletions(p.e, -1, items(10));
  p.frame();
  const kit::AccessibleRect row = rowBox(p, "item002");
  ASSERT_GT(row.h, 0);
  p.h.click({float(row.x + 10), float(row.y + row.h / 2)});
  EXPECT_EQ(p.text(), "item002");
  EXPECT_FALSE(p.e.complete.shown);
  EXPECT_TRUE(p.h.focused("editor"));
  EXPECT_EQ(p.presses, 1);
}

TEST(CompletionList, HookChoicesAndClosing) {
  struct Case {
    // Passed to Choose as it is: -1 is out of range and so means no choice, and 3 is the first
    // index past the three items.
    int choose;
    bool close;
    std::string wantText;
    bool wantShown;
  };
  const Case cases[] = {
      {1, true, "item001", false},  // a choice wins over Close
      {2, false, "item002", false}, {-1, true, "it", false},
      {-1, false, "it", true},      {3, false, "it", true},  // past the last row
  };
  for (const Case& c : cases) {
    options o;
    // The hook draws no rows, so the outcome depends on Choose and Close alone.
    o.renderCompletions = [&](kit::Frame&, kit::Element&, CompletionMenu* m) {
      EXPECT_EQ(m->Items().size(), 3u);
      EXPECT_EQ(m->Prefix(), "it");
      m->Choose(c.choose);
      if (c.close) m->Close();
    };
    popupHost p("it^", 600, o);
    showCompletions(p.e, -1, items(3));
    // One frame is enough, because the build applies the recorded choice right after the hook's
    // pop-up is done.
    p.h.frame();
    EXPECT_EQ(p.text(), c.wantText) << c.choose << " " << c.close;
    EXPECT_EQ(p.e.complete.shown, c.wantShown) << c.choose << " " << c.close;
  }
}

TEST(CompletionList, IconInTheTokenColourUnlessItIsTransparent) {
  // The second colour has alpha 0 and so isn't visible; the icon must then take the theme's text
  // colour.
  for (kit::Color token : {kit::Color{200, 0, 0, 255}, kit::Color{10, 20, 30, 0}}) {
    Theme th;
    th.Text = {1, 2, 3, 255};
    th.Tokens[size_t(Token(CompletionFunction))].Color = token;
    options o;
    o.theme = &th;
    popupHost p("^", 600, o);
    showCompletions(p.e, -1, items(1, CompletionFunction));
    p.h.frame();
    const kit::Rect icon = *p.h.rect("icon");
    std::vector<kit::Color> drawn;
    // Keeps the lines whose probe point, one unit above the operation's y, falls in the icon's
    // box. Exactly one must match, so the label's text can't be mistaken for the icon.
    for (const kit::testing::PaintOp& op : p.h.painter.of(kit::testing::PaintOp::Kind::DrawLine))
      if (icon.contains({op.rect.x, op.rect.y - 1})) drawn.push_back(op.color);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], token.visible() ? token : th.Text);
  }
}

TEST(CompletionList, TheSelectedRowScrollsIntoViewOnlyAfterItMoved) {
  popupHost p("^", 600);
  showCompletions(p.e, -1, items(50));
  p.e.complete.selected = 30;
  // Requests the scroll by hand, since assigning selected alone doesn't ask for it.
  p.e.complete.scrollTo = true;
  p.h.frame();
  p.h.frame();
  const kit::Rect rows = *p.h.rect("rows");
  auto inView = [&](std::string_view label) {
    const kit::AccessibleRect r = rowBox(p, label);
    // A row counts as in view only when its full height lies inside the scrolling area.
    return r.y >= rows.y && r.y + r.h <= rows.bottom();
  };
  EXPECT_TRUE(inView("item030"));
  // The 50 rows of 22 take 1100 units, so a delta this large brings the list to its top. The
  // selection stays at 30, now out of view.
  p.h.wheel({rows.x + 20, rows.y + 20}, 0, -10000).frame();
  p.h.frame();
  EXPECT_FALSE(inView("item030"));  // no pull back to the selection
  EXPECT_TRUE(inView("item000"));
  // Moves the selection from 30 to 31. The test leaves scrollTo alone here, so the step itself has
  // to request the scroll.
  stepCompletion(p.e, +1);
  p.frame();
  EXPECT_TRUE(inView("item031"));
}

TEST(HoverCard, DiagnosticsWithTheirSource) {
  popupHost p("a\nb\nc\nd\ne\n^f", 600);
  p.e.hover.shown = true;
  // Five letters and five line breaks come before "f", so it is at offset 10. Being on the sixth
  // line it has 100 units above it, where the card can open.
  p.e.hover.start = 10;
  p.e.hover.diags = {{10, 11, SeverityError, "message", "compiler"}, {10, 11, SeverityWarning, "alone", ""}};
  p.h.frame();
  EXPECT_TRUE(p.hasText("message (compiler)"));
  EXPECT_TRUE(p.hasText("alone"));
  EXPECT_EQ(p.count(kit::Role::Tooltip), 1);
  EXPECT_LE(p.h.rect("code hover")->bottom(), p.h.rect("code hover anchor")->y);  // above the text
}

TEST(HoverCard, BuiltOnlyWithSomethingToShow) {
  struct Case {
    const char* name;
    std::string text;
    bool content, diag, want;
  };
  const Case cases[] = {
      {"nothing", "", false, false, false},
      {"text", "func f()", false, false, true},
      {"content", "", true, false, true},
      {"diagnostic", "", false, true, true},
  };
  for (const Case& c : cases) {
    popupHost p("a\nb\n^c", 600);
    hover& h = p.e.hover;
    // Set in every case, so that only the text, the content or the diagnostic decides whether a
    // card is built.
    h.shown = true;
    h.start = 4;
    h.text = c.text;
    if (c.content) h.build = [](kit::Frame& f) { f.key("extra").text("more"); };
    if (c.diag) h.diags = {{4, 5, SeverityInfo, "note", ""}};
    p.h.frame();
    EXPECT_EQ(bool(p.h.rect("code hover")), c.want) << c.name;
    if (c.content) EXPECT_TRUE(p.h.rect("extra")) << c.name;
    if (!c.text.empty()) EXPECT_TRUE(p.hasText(c.text)) << c.name;
  }
}

TEST(HoverCard, ItsTextsAreSelectedByThePointerAndCopied) {
  kit::testing::FakeClipboard board;
  popupHost p("a\nb\n^c", 600);
  p.e.hover.shown = true;
  p.e.hover.start = 4;
  p.e.hover.text = "func f()";
  p.e.hover.diags = {{4, 5, SeverityError, "bad", "vet"}};
  p.h.frame();
  for (const char* key : {"text", "message"}) {
    const kit::Rect r = *p.h.rect(key);
    // The drag runs at half height from 1 inside the left edge to 1 inside the right, so it covers
    // the whole line without leaving the text.
    const kit::Point from{r.x + 1, r.y + r.h / 2}, to{r.right() - 1, r.y + r.h / 2};
    p.h.press(from).frame();
    p.h.move(to).frame();
    p.h.release(to).frame();
    EXPECT_TRUE(p.h.focused(key)) << key;
    p.h.key(kit::Key::C, kit::PrimaryModifier()).frame();
    // The source is part of the message's text, so copying "bad" from "vet" gives "bad (vet)".
    EXPECT_EQ(board.text, std::string(key) == "text" ? "func f()" : "bad (vet)") << key;
  }
  EXPECT_EQ(p.presses, 0);
  EXPECT_TRUE(p.e.hover.focused);  // focus inside keeps the card open
  EXPECT_TRUE(p.e.hover.over);     // and so does the pointer over its text
}

TEST(HoverCard, EscapeInsideClosesItAndRefocusesTheEditor) {
  popupHost p("a\nb\n^c", 600);
  p.e.hover.shown = true;
  p.e.hover.start = 4;
  p.e.hover.build = [](kit::Frame& f) { f.key("inside").button([&] { f.text("link"); }); };
  p.h.frame();
  p.h.click(p.h.center("inside"));
  ASSERT_TRUE(p.h.focused("inside"));
  // hover.focused is read while the card is built, so another frame runs after the click before it
  // is checked.
  p.h.frame();
  EXPECT_TRUE(p.e.hover.focused);
  EXPECT_EQ(p.presses, 0);
  p.h.key(kit::Key::Escape).frame();
  // The frame before handled Escape, which closes the card and sets refocus for the host to act
  // on; this one is built without the card.
  p.h.frame();
  EXPECT_FALSE(p.e.hover.shown);
  EXPECT_FALSE(p.h.rect("code hover"));
  EXPECT_TRUE(p.h.focused("editor"));
}

}  // namespace
}  // namespace kestrava::editor
