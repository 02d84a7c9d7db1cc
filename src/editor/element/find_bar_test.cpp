/*
 * Runs the find bar in a popup host and checks it from outside: which elements exist, where the
 * focus is, what the accessible nodes say and how text and selections change. A test opens the bar
 * with show(), draws a frame so that the bar exists, then sends keys or clicks and draws again. In
 * the texts "^" marks the caret, and shown() prints each selection in brackets.
 */
#include "editor/element/find_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/core/find.h"
#include "editor/element/testing/popup_host.h"

namespace kestrava::editor {
namespace {

using testing::popupHost;

// The buttons use their glyphs as keys, so these strings find them by rect().
const char *const up = "\xE2\x86\x91", *const down = "\xE2\x86\x93", *const swap = "\xE2\x87\x84",
                  *const cross = "\xE2\x9C\x95";

TEST(FindBar, ChildrenByWidth) {
  struct Case {
    float width;
    bool toggles, steps, status;
  };
  // One width from each class: 300 is below 360, 400 lies between the limits, and 520 is the first
  // width of the widest class, so it also tests that limit.
  const Case cases[] = {{300, false, false, false}, {400, true, true, false}, {520, true, true, true}};
  for (const Case& c : cases) {
    popupHost p("^a b a", c.width);
    show(p.e.find, p.e, false);
    p.h.frame();
    for (const char* t : {"Aa", "ab", ".*", "[ ]"})
      EXPECT_EQ(bool(p.h.rect(t)), c.toggles) << c.width << " " << t;
    EXPECT_EQ(bool(p.h.rect(up)), c.steps) << c.width;
    EXPECT_EQ(bool(p.h.rect(down)), c.steps) << c.width;
    EXPECT_EQ(bool(p.h.rect("status")), c.status) << c.width;
    // The query, the swap button and the close button stay at every width.
    EXPECT_TRUE(p.h.rect("query field") && p.h.rect(swap) && p.h.rect(cross)) << c.width;
    EXPECT_EQ(p.e.find.builtW, c.width);
    const kit::Rect bar = *p.h.rect("code find");
    EXPECT_EQ(bar.y, 4);                              // top s
    EXPECT_LE(bar.right(), c.width - 16) << c.width;  // right margin 4s
  }
}

TEST(FindBar, ReadOnlyHasNoReplacing) {
  for (bool readOnly : {false, true}) {
    bool replacing = false, canReplace = false;
    options o;
    o.readOnly = readOnly;
    // A hook that asks for the replace row before drawing the default bar.
    o.renderFindBar = [&](kit::Frame& f, kit::Element& box, FindBar* bar) {
      // The wish is always stored; Replacing() reports it only for a writable editor, so the
      // read-only round must read false straight after this call.
      bar->SetReplacing(true);
      replacing = bar->Replacing();
      canReplace = bar->CanReplace();
      DefaultFindBar(f, box, bar);
    };
    popupHost p("^a", 600, o);
    show(p.e.find, p.e, false);
    p.h.frame();
    EXPECT_EQ(replacing, !readOnly);
    EXPECT_EQ(canReplace, !readOnly);
    EXPECT_EQ(bool(p.h.rect(swap)), !readOnly);
    EXPECT_EQ(bool(p.h.rect("replacement field")), !readOnly);
    EXPECT_EQ(bool(p.h.rect("replaceAll")), !readOnly);
  }
}

TEST(FindBar, QueryKeys) {
  popupHost p("^a a a a", 600);
  show(p.e.find, p.e, false);
  p.h.frame();
  ASSERT_TRUE(p.h.focused("query field"));
  EXPECT_EQ(p.m.shown(), "[a] a a a");
  // The steps go from the first match to the second, then on to the third and with Shift back to
  // the second, which is why the same text is expected twice.
  p.h.key(kit::Key::Enter).frame();
  EXPECT_EQ(p.m.shown(), "a [a] a a");
  p.h.key(kit::Key::Enter).frame();
  p.h.key(kit::Key::Enter, kit::ModShift).frame();
  EXPECT_EQ(p.m.shown(), "a [a] a a");
  // Selecting every match also ends the search: the bar closes and the editor has the focus, ready
  // to type at all four places.
  p.h.key(kit::Key::Enter, kit::ModAlt).frame();
  p.h.frame();
  EXPECT_EQ(p.m.shown(), "[a] [a] [a] [a]");
  EXPECT_FALSE(p.e.find.open);
  EXPECT_TRUE(p.h.focused("editor"));

  show(p.e.find, p.e, false);
  p.frame();
  ASSERT_TRUE(p.h.focused("query field"));
  p.h.key(kit::Key::Escape).frame();
  // The key's frame may still have built the bar, since Close() only asks for a new build; this
  // one is without it.
  p.h.frame();
  EXPECT_FALSE(p.e.find.open);
  EXPECT_FALSE(p.h.rect("code find"));
  EXPECT_TRUE(p.h.focused("editor"));
}

TEST(FindBar, ReplacementKeys) {
  popupHost p("^a a a a", 600);
  show(p.e.find, p.e, true);
  p.e.find.replace = "b";
  p.h.frame();
  // Opening puts the focus in the query, so the replacement field needs a click of its own.
  p.h.click(p.h.center("replacement field"));
  ASSERT_TRUE(p.h.focused("replacement field"));
  // Enter replaces the current match alone and leaves three; Ctrl+Enter then replaces those.
  p.h.key(kit::Key::Enter).frame();
  EXPECT_EQ(p.text(), "b a a a");
  p.h.key(kit::Key::Enter, kit::ModCtrl).frame();
  EXPECT_EQ(p.text(), "b b b b");
  p.h.key(kit::Key::Escape).frame();
  EXPECT_FALSE(p.e.find.open);
}

TEST(FindBar, F3StepsFromAnywhere) {
  popupHost p("^a a a", 600);
  show(p.e.find, p.e, false);
  p.h.frame();
  p.h.click({20, 250});  // into the editor: the field loses the focus
  ASSERT_TRUE(p.h.focused("editor"));
  // Shows that the click went to the editor and was not caught by the bar.
  EXPECT_EQ(p.presses, 1);
  p.h.key(kit::Key::F3).frame();
  EXPECT_EQ(p.m.shown(), "a [a] a");
  // From the second match one step back leads to the first, and the next wraps round to the third.
  p.h.key(kit::Key::F3, kit::ModShift).frame();
  p.h.key(kit::Key::F3, kit::ModShift).frame();
  EXPECT_EQ(p.m.shown(), "a a [a]");
}

TEST(FindBar, StatusAtTheMatchLimit) {
  struct Case {
    size_t n;
    std::string want;
  };
  // From 100,000 matches on the status adds a plus sign, since the count may be incomplete; one
  // fewer is still exact. Each line of the text holds one match.
  for (const Case& c : {Case{99999, "1 of 99999"}, Case{100000, "1 of 100000+"}}) {
    std::string text;
    for (size_t i = 0; i < c.n; ++i) text += "a\n";
    popupHost p("^" + text, 600);
    show(p.e.find, p.e, false);
    p.h.frame();
    auto status = p.node(kit::Role::Status);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->name, c.want);
  }
}

TEST(FindBar, OptionTogglesFlipTheirFlagAndExposeIt) {
  popupHost p("^a A a", 600);
  show(p.e.find, p.e, false);
  p.h.frame();
  auto toggle = [&](std::string_view name) {
    for (const kit::AccessibleNode& n : p.h.window.accessibilityTree())
      if (n.role == kit::Role::Toggle && n.name == name) return n.states;
    // A missing toggle yields no flags, so it fails the Checkable test below instead of passing as
    // unchecked.
    return uint32_t(0);
  };
  for (const char* name : {"Match case", "Match whole word", "Use regular expression", "Find in selection"})
    EXPECT_EQ(toggle(name) & (kit::access::Checkable | kit::access::Checked), kit::access::Checkable) << name;
  EXPECT_EQ(p.node(kit::Role::Status)->name, "1 of 3");
  // With case ignored, "a A a" has three matches; with case respected the capital drops out and
  // two remain. The second click must restore the three.
  for (bool on : {true, false}) {
    p.h.click(p.h.center("Aa"));
    p.h.frame();
    EXPECT_EQ(p.e.find.caseSens, on);
    EXPECT_EQ(bool(toggle("Match case") & kit::access::Checked), on);
    EXPECT_TRUE(p.h.focused("query field"));  // the click leaves the focus in the query
    EXPECT_EQ(p.node(kit::Role::Status)->name, on ? "1 of 2" : "1 of 3");
  }
}

TEST(FindBar, FocusSelectsTheQuery) {
  popupHost p("^word", 600);
  show(p.e.find, p.e, false);
  // show() has taken the word at the caret as the query.
  EXPECT_EQ(p.e.find.query, "word");
  p.h.frame();
  // The build has used up the request, so later frames leave the focus alone.
  EXPECT_FALSE(p.e.find.focusQuery);
  EXPECT_TRUE(p.h.focused("query field"));
  p.h.type("x").frame();
  EXPECT_EQ(p.e.find.query, "x");  // typed over the selected text
}

TEST(FindBar, InvalidExpressionMarksTheQuery) {
  const kit::Color danger = kit::DarkTheme().danger;
  for (bool invalid : {false, true}) {
    popupHost p("^a(b", 600);
    show(p.e.find, p.e, false);
    p.e.find.regex = true;
    // An opening bracket alone is an unfinished group. The other round keeps the regex option on
    // with a valid query, so the mark cannot come from the option.
    p.e.find.query = invalid ? "(" : "a";
    p.h.frame();
    p.h.frame();
    const kit::Rect row = *p.h.rect("query");
    bool marked = false;
    // Counts danger strokes within the row's width alone, so one drawn elsewhere in the window
    // does not pass for the border.
    for (const kit::testing::PaintOp& op : p.h.painter.of(kit::testing::PaintOp::Kind::StrokeRect))
      marked |= op.color == danger && op.rect.x >= row.x && op.rect.right() <= row.right();
    EXPECT_EQ(marked, invalid);
    EXPECT_EQ(p.node(kit::Role::Status)->name, invalid ? "Invalid" : "1 of 1");
  }
}

TEST(FindBar, PressesOnTheBarStayOffTheEditor) {
  popupHost p("^a a", 600);
  show(p.e.find, p.e, false);
  p.h.frame();
  const kit::Rect bar = *p.h.rect("code find");
  // The bar has no button here, so the container's own shield has to stop the press.
  p.h.click({bar.x + 3, bar.y + 3});  // the bar's padding
  p.h.click({bar.right() - 2, bar.bottom() - 2});
  EXPECT_EQ(p.presses, 0);
  EXPECT_TRUE(p.e.find.open);
  // A press just outside the bar does arrive, which proves that the zero above was not a counter
  // that never moves.
  p.h.click({bar.x - 10, bar.bottom() + 10});
  EXPECT_EQ(p.presses, 1);
}

}  // namespace
}  // namespace kestrava::editor
