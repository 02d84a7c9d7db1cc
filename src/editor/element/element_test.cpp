// The editor element through the kit harness: the buffer a State gets, names, text input,
// pointer shapes, hover timing, focus, sizing and the accessible node with its line boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/state.h"
#include "editor/element/accessibility.h"
#include "editor/element/element.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/language.h"
#include "kit/frame.h"
#include "kit/menu.h"
#include "kit/testing/harness.h"

namespace kestrava::editor {
namespace {

using namespace std::chrono_literals;
using kit::testing::Harness;

// A State shown in a 400 x 300 window under the key "editor", with a button beside it
// that can take the focus.
struct shown {
  // Declared before the harness, so it is built first and destroyed last: the frame callback reads
  // it through `this` for as long as the harness lives.
  State st;
  bool withButton = false;
  std::function<void(options&)> adjust;
  // The callback holds `this`, so a shown must stay where it was made; a copy would go on drawing
  // the original's State.
  Harness h{[this](kit::Frame& f) {
              f.column([&] {
                 if (withButton) f.key("other").plainButton("other");
                 f.key("editor");
                 // With `adjust` the State's options are changed and handed to build() directly,
                 // which is how the tests set a decor or a diff side. Without it the editor goes
                 // through View(), as in a host.
                 if (adjust) {
                   // This path bypasses View(), so the buffer has to be made here before build()
                   // is given it.
                   if (!st.Buffer) st.Buffer = NewBuffer("");
                   options o = st.options();
                   adjust(o);
                   build(st.ed(), f, st.Buffer, o).grow(1).fillWidth();
                 } else {
                   // Growing would stretch the element to the window's height, and the FitContent
                   // test would then measure 300 px instead of the text.
                   kit::Element el = View(f, st).fillWidth();
                   if (!st.FitContent) el.grow(1);
                 }
               })
                  .fillWidth()
                  .fillHeight();
            },
            {400, 300}};

  // An empty text leaves the Buffer null, the case the first test is about; asking for the button
  // makes a buffer even then. The locale is fixed because tests compare English names such as
  // "Code editor".
  explicit shown(std::string_view text = "", bool button = false) : withButton(button) {
    if (!text.empty() || button) st.Buffer = NewBuffer(text);
    h.window.setLocale("en");
  }
  // Two frames, so that what the first one lays out is there for the second to build on.
  void settle() {
    h.frame();
    h.frame();
  }
  Editor& e() { return st.ed(); }
  // Maps a point relative to the start of the text to window coordinates. x counts from textX, so
  // a negative x reaches the area left of the text; y counts from the element's top and ignores
  // scrolling. The element must have been laid out, since its rect is dereferenced.
  kit::Point textPoint(double x, double y) {
    const kit::Rect r = *h.rect("editor");
    return {float(r.x + e().textX + x), float(r.y + y)};
  }
  // The result points into `tree`, so the next call invalidates it; a test that compares two reads
  // copies the tree first. Null when the tree has no text field.
  const kit::AccessibleNode* node() {
    tree = h.window.accessibilityTree();
    for (const auto& n : tree)
      if (n.role == kit::Role::TextField) return &n;
    return nullptr;
  }
  std::vector<kit::AccessibleNode> tree;
};

// One hunk on the second line (index 1) and -1 for all others, enough to tell a changed line from
// unchanged ones.
struct fakeSide final : decor {
  bool old = false;
  int hunkOf(int line) override { return line == 1 ? 0 : -1; }
  bool oldSide() const override { return old; }
};

// The second settle proves that the buffer is made once: a new one for each build would lose
// whatever had been typed.
TEST(Element, AStateWithoutABufferShowsAnEmptyOneAndKeepsIt) {
  shown s;
  s.settle();
  ASSERT_TRUE(s.st.Buffer);
  const auto first = s.st.Buffer;
  s.settle();
  EXPECT_EQ(s.st.Buffer, first);
  EXPECT_EQ(s.st.Buffer->Snapshot().Text().Len(), 0);
}

// A label of the host's is used as it is. Without one the diff side decides: 1 gives "New text", 2
// "Old text", and 0 the general name.
TEST(Element, AccessibleNames) {
  fakeSide side;
  struct Case {
    std::string label;
    int8_t diffSide;
    std::string want;
  };
  for (const Case& c : {Case{"Notes", 0, "Notes"}, Case{"", 1, "New text"}, Case{"", 2, "Old text"},
                        Case{"", 0, "Code editor"}}) {
    shown s("x");
    s.st.Label = c.label;
    // The lambda refers to `c` and `side`, which both outlive `s`: one belongs to the loop, the
    // other stands outside it.
    s.adjust = [&](options& o) {
      o.diffSide = c.diffSide;
      if (c.diffSide) o.decor = &side;
    };
    s.settle();
    const kit::AccessibleNode* n = s.node();
    ASSERT_TRUE(n) << c.want;
    EXPECT_EQ(n->name, c.want);
  }
}

// Both values of the flag run through the same steps, so the missing client in the read-only case
// is due to the flag and not to a click that missed.
TEST(Element, ReadOnlyEditorsTakeNoTextInput) {
  for (bool ro : {false, true}) {
    shown s("abc");
    s.st.ReadOnly = ro;
    s.settle();
    // The click gives the editor the focus; without it a writable editor would have no reason to
    // be the text input client.
    s.h.click(s.textPoint(4, 5));
    s.h.frame();
    EXPECT_EQ(s.h.textInputClient() == nullptr, ro) << ro;
  }
}

TEST(Element, AClickDeepInALongDocumentHitsTheRowUnderIt) {
  // a million lines: content y lies past 2^24, where floats step by 2 px
  shown s(std::string(1'000'000, '\n'));
  s.settle();
  const double lh = s.e().view.lineHeight;
  const int line = 999'000;
  // Puts row 999,000 exactly at the top of the view, so a click at y = lh - 0.5 belongs to it. If
  // scroll and click were added up as floats, a step of 2 px could carry the sum over the
  // remaining half pixel into row 999,001.
  s.e().setScroll(lh * line);
  s.h.frame();
  s.h.click(s.textPoint(4, lh - 0.5));  // half a pixel above the first visible row's bottom
  s.h.frame();
  const Editor& e = s.e();
  EXPECT_EQ(e.view.text.LineOf(e.sels[e.primary()].head), line);
}

TEST(Element, PointerShapes) {
  shown s("hello world");
  // The handler does nothing; it is set so that there is a definition to go to, which Ctrl over a
  // word announces with the hand.
  s.st.OnDefinition = [](int64_t) {};
  s.settle();
  s.h.move(s.textPoint(10, 5)).frame();
  EXPECT_EQ(s.h.window.cursor(), kit::CursorShape::TextBeam);
  s.h.move(s.textPoint(10, 5), kit::ModCtrl).frame();
  s.h.frame();
  EXPECT_EQ(s.h.window.cursor(), kit::CursorShape::PointingHand);
  // The x offset cancels textX and leaves 2 px from the element's left edge, beside the text,
  // where the text beam would be wrong.
  s.h.move(s.textPoint(-s.e().textX + 2, 5)).frame();
  s.h.frame();
  EXPECT_EQ(s.h.window.cursor(), kit::CursorShape::Arrow);
}

// The clock is moved by hand: 300 + 299 = 599 ms must ask nothing, and the last millisecond
// reaches 600. When the pointer leaves after 300 ms, the wait is dropped and the same 600 ms pass
// without a request.
TEST(Element, HoverWaitsForThePointerToRest) {
  for (bool leave : {false, true}) {
    shown s("hello world");
    std::vector<int64_t> asked;
    s.st.OnHover = [&](const HoverRequest& r) { asked.push_back(r.Offset); };
    s.st.HoverDelay = Duration(0);  // below 1 ns: the default 600 ms
    s.settle();
    s.h.move(s.textPoint(20, 5)).frame();
    s.h.advance(300ms);
    if (leave) s.h.leave();
    s.h.frame();
    s.h.advance(299ms);
    s.h.frame();
    EXPECT_TRUE(asked.empty()) << leave;
    s.h.advance(1ms);
    s.h.frame();
    EXPECT_EQ(asked.size(), leave ? 0u : 1u) << leave;
  }
}

// A card that came from the pointer stays 299 ms after the pointer has left and is gone at 300 ms;
// one opened by a command ignores the pointer.
TEST(Element, APointerCardHidesAfterThePointerLeavesACommandCardStays) {
  for (bool byPointer : {true, false}) {
    shown s("hello world");
    s.settle();
    s.st.ShowHover(0, 5, "doc", nullptr);
    // Set after ShowHover, so that both rounds have the same card and differ in its origin alone.
    s.e().hover.byPointer = byPointer;
    s.h.move(s.textPoint(20, 5)).frame();
    s.h.leave().frame();
    s.h.advance(299ms);
    s.h.frame();
    EXPECT_TRUE(s.e().hover.shown) << byPointer;
    s.h.advance(1ms);
    s.h.frame();
    s.h.frame();
    EXPECT_EQ(s.e().hover.shown, !byPointer) << byPointer;
  }
}

TEST(Element, LosingFocusClosesTheCompletionList) {
  shown s("pri", true);
  s.st.OnCompletion = [](const CompletionRequest&) {};
  s.settle();
  // The list belongs to a focused editor, so the focus has to be there before it can be lost.
  s.h.click(s.textPoint(30, 5));
  s.h.frame();
  s.st.ShowCompletions(0, {{.Label = "print"}, {.Label = "println"}});
  s.h.window.services().redraw();  // as a host's posted answer does
  s.h.frame();
  ASSERT_TRUE(s.e().complete.shown) << s.st.Cursor();
  EXPECT_TRUE(s.h.rect("code caret")) << "the list's anchor is built";
  // The focus moves to the button without a key or an edit, so nothing but the lost focus can have
  // closed the list.
  s.h.click(s.h.center("other"));
  s.h.frame();
  EXPECT_FALSE(s.e().complete.shown);
}

TEST(Element, ADiffBaseKeepsTheEditorsOwnChangeMarkers) {
  shown s("a\nb\nc");
  // A buffer of its own with equal text: the comparison has to go by content, since the two are
  // different objects.
  s.st.DiffBase = NewBuffer("a\nb\nc");
  s.settle();
  ASSERT_TRUE(s.e().gitDiff);
  EXPECT_TRUE(s.e().gitDiff->hunks().empty()) << "a base equal to the text marks nothing";
  s.h.click(s.textPoint(2, 25));  // on line 2
  s.h.type("B").frame();
  s.h.frame();
  ASSERT_EQ(s.e().view.text.String(), "a\nBb\nc");
  ASSERT_TRUE(s.e().gitDiff);
  EXPECT_EQ(s.e().gitDiff->status(1), 2);
  EXPECT_EQ(s.e().gitDiff->status(0), 0);
  // The field is written directly, without a call that could ask for a frame, so the redraw is
  // requested by hand. The next build then has to drop the markers along with the base.
  s.st.DiffBase = nullptr;
  s.e().services.redraw();
  s.h.frame();
  EXPECT_FALSE(s.e().gitDiff);
}

TEST(Element, FitContentIsAsTallAsTheText) {
  shown s("a\nb\nc\nd\ne");
  s.st.FitContent = true;
  s.settle();
  s.h.frame();
  // Five lines without a final newline make five rows. With the element that tall nothing is left
  // to scroll, hence the offset of 0.
  EXPECT_FLOAT_EQ(s.h.rect("editor")->h, 5 * s.e().view.lineHeight);
  EXPECT_EQ(s.e().scrollY, 0);

  // Wrapped: the whole text is measured in the build, so every row counts.
  std::string words;
  // 60 words of 5 characters make 300 characters, far wider than the 400 px window. Unwrapped, the
  // two lines would be 2 rows high, so a height above 3 rows shows that the wrapped rows are
  // counted.
  for (int i = 0; i < 60; i++) words += "word ";
  shown w("a\n" + words);
  w.st.FitContent = true;
  w.st.SoftWrap = true;
  w.settle();
  w.h.frame();
  EXPECT_GT(w.h.rect("editor")->h, 3 * w.e().view.lineHeight);
  // The element's height must equal the sum of the rows the view knows; a difference would leave a
  // gap or cut off the last row.
  EXPECT_FLOAT_EQ(w.h.rect("editor")->h, float(w.e().view.heights.total()));
}

// The menu's labels, "-" for a separator, "(x)" for a disabled item, "name>" for a submenu.
std::string outline(const std::vector<kit::MenuItem>& items) {
  std::string out;
  // Separators and submenus are told apart first, so the brackets apply to plain items alone: a
  // disabled submenu would look like an enabled one. Submenus are not opened; call this again with
  // their items.
  for (const kit::MenuItem& it : items) {
    if (!out.empty()) out += ' ';
    if (it.kind == kit::MenuItem::Kind::Separator)
      out += '-';
    else if (it.kind == kit::MenuItem::Kind::Submenu)
      out += it.label + ">";
    else
      out += it.enabled ? it.label : "(" + it.label + ")";
  }
  return out;
}

TEST(Element, TheContextMenuFollowsTheEditorsState) {
  struct Case {
    bool readOnly, definition, folding, extra;
    std::string want;
  };
  // A read-only editor keeps Cut and Paste in place but disabled, and loses Toggle Comment and
  // Transform. Folding appears with its option. The definition item comes first and the host's own
  // items last, each set apart by a separator. Cut and Copy are enabled although nothing is
  // selected.
  const Case cases[] = {
      {false, false, true, false,
       "Cut Copy Paste - Select All Toggle Comment Selection> Transform> Folding>"},
      {true, false, true, false, "(Cut) Copy (Paste) - Select All Selection> Folding>"},
      {false, true, false, true,
       "Go to Definition - Cut Copy Paste - Select All Toggle Comment Selection> Transform> - Mine"},
  };
  for (const Case& c : cases) {
    // The menu is made from the editor and its options, so an initialised Editor is enough and no
    // window is needed.
    Editor e;
    e.locale = "en";
    options o;
    o.readOnly = c.readOnly, o.folding = c.folding;
    if (c.definition) o.onDefinition = [](int64_t) {};
    if (c.extra) o.contextMenu = [](kit::MenuBuilder& m) { m.item("Mine", [] {}); };
    e.init(NewBuffer("abc abc"), nullptr, o);
    kit::MenuBuilder m;
    menu(e, m);
    EXPECT_EQ(outline(m.items()), c.want) << c.want;
  }
  // The selection submenu splits lines only with a selection; choosing runs the command.
  Editor e;
  e.locale = "en";
  e.init(NewBuffer("abc abc"), nullptr, {});
  kit::MenuBuilder m;
  menu(e, m);
  const kit::MenuItem* selection = nullptr;
  for (const auto& it : m.items())
    if (it.kind == kit::MenuItem::Kind::Submenu && it.label == "Selection") selection = &it;
  ASSERT_TRUE(selection);
  EXPECT_EQ(outline(selection->items),
            "Select Next Occurrence Select All Occurrences Expand Selection (Split into Lines)");
  // Runs the item's own action, which shows that it is bound to this editor: the whole text ends
  // up selected.
  for (const auto& it : m.items())
    if (it.label == "Select All") it.action();
  EXPECT_EQ(e.selectedText(), "abc abc");
}

TEST(ElementAccessibility, TheNodeHoldsTextSelectionInCodePointsAndLineBoxes) {
  shown s("é abc\nline two");
  s.st.Placeholder = "type here";
  s.settle();
  // Columns here are bytes while the node counts code points: «é» takes bytes 0 and 1, so byte
  // column 2 is position 1. An empty selection has its start and end there.
  s.st.GoTo({0, 2});  // after «é», two bytes
  s.settle();
  const kit::AccessibleNode* n = s.node();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value, "é abc\nline two");
  EXPECT_EQ(n->selectionStart, 1);
  EXPECT_EQ(n->selectionEnd, 1);
  EXPECT_TRUE(n->states & kit::access::MultiLine);
  EXPECT_EQ(n->placeholder, "type here");
  ASSERT_EQ(n->lines.size(), 2u);
  // Lines count from 0 here. A count of 0 marks an ordinary line; the fold test below has the
  // other kind.
  EXPECT_EQ(n->lines[1].line, 1);
  EXPECT_EQ(n->lines[1].count, 0);
  EXPECT_GT(n->lines[1].bounds.y, n->lines[0].bounds.y);
}

// Line boxes come from painted positions. With build 3 made but only build 2 painted, those
// positions belong to an older layout, so the node gives the text and leaves the boxes out.
TEST(ElementAccessibility, NoBoxesBeforeThePaintOfTheBuild) {
  Editor e;
  e.init(NewBuffer("a\nb"), nullptr, {});
  e.r = {0, 0, 100, 100};
  e.builds = 3, e.paintedBuild = 2;
  kit::AccessibleNode n;
  accessibility(e, n);
  EXPECT_EQ(n.value, "a\nb");
  EXPECT_TRUE(n.lines.empty());
}

TEST(ElementAccessibility, AFoldIsLocatedAtTheLineThatHoldsIt) {
  std::string text;
  for (int i = 0; i < 20; i++) text += "line " + std::to_string(i) + "\n";
  shown s(text);
  s.settle();
  s.e().folds = {{4, 9}};
  // The folds were written directly, so the hidden lines must be derived from them again before
  // the next build uses them.
  s.e().updateHidden();
  s.e().services.redraw();
  s.settle();
  const auto boxes = lineBoxes(s.e(), 0, 19);
  ASSERT_GE(boxes.size(), 6u);
  EXPECT_EQ(boxes[4].line, 4);
  EXPECT_EQ(boxes[4].count, 0);
  EXPECT_EQ(boxes[5].line, 5);
  EXPECT_EQ(boxes[5].count, 5);
  EXPECT_EQ(boxes[5].bounds, boxes[4].bounds);
  EXPECT_EQ(boxes[6].line, 10);

  // a fold that reaches the end of the text: no line follows to place it
  s.e().folds = {{10, 20}};
  s.e().updateHidden();
  s.e().services.redraw();
  s.settle();
  const auto tail = lineBoxes(s.e(), 0, 20);
  ASSERT_EQ(tail.size(), 12u);
  EXPECT_EQ(tail[11].line, 11);
  EXPECT_EQ(tail[11].count, 10);
  EXPECT_EQ(tail[11].bounds, tail[10].bounds);
}

// A text of exactly the limit is still given whole, so the limit is inclusive; the 5 MiB text is
// cut to the lines from the anchor on.
TEST(ElementAccessibility, LargeTextsExposeAWindowOfLines) {
  struct Case {
    int64_t size;
    bool whole;
  };
  for (Case c : {Case{accessWholeLimit, true}, Case{5 << 20, false}}) {
    std::string text;
    const std::string line(63, 'x');
    while (int64_t(text.size()) + 64 <= c.size) text += line + "\n";
    // Fewer than 64 bytes are left after the loop; filling them makes the size exact, which the
    // case at the limit depends on. 5 MiB divides evenly by 64, so nothing is added there.
    text.append(size_t(c.size - int64_t(text.size())), 'y');
    Editor e;
    e.init(NewBuffer(text), nullptr, {});
    // The window of lines starts here, far from the caret at offset 0.
    e.anchorLine = 1000;
    kit::AccessibleNode n;
    accessibility(e, n);
    if (c.whole) {
      EXPECT_EQ(int64_t(n.value.size()), c.size);
      EXPECT_EQ(n.selectionStart, 0);
    } else {
      EXPECT_EQ(n.value.size(), 201u * 64 - 1) << "lines 1000 to 1200";
      EXPECT_EQ(n.selectionStart, -1);
    }
  }
}

// The value of a large text is held once: the editor's cache and every tree read share it,
// until the text changes.
TEST(ElementAccessibility, TheValueIsSharedNotCopied) {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); i++) text += "line " + std::to_string(i) + "\n";
  shown s(text);
  s.settle();
  // The node pointer dies with the next read of the tree, so the address of the characters is kept
  // instead. Equal addresses prove sharing, where equal text would not.
  const char* held = s.node()->value.data();
  EXPECT_EQ(s.e().accessCache.value.data(), held) << "the editor's cache";
  s.settle();
  const kit::AccessibleNode* again = s.node();
  EXPECT_EQ(again->value.data(), held) << "a tree read after another frame";
  EXPECT_EQ(again->value, text);
  // Inserts one byte at the start, so the new value must be exactly one longer than the old text.
  s.st.Buffer->Edit({{0, 0, "x"}});
  s.e().services.redraw();
  s.settle();
  EXPECT_EQ(s.node()->value.size(), text.size() + 1) << "a new text, a new value";
}

TEST(ElementAccessibility, DiffSideLinesKeepTheirIdentities) {
  fakeSide side;
  shown s("same\nchanged\nsame");
  s.adjust = [&](options& o) {
    o.diffSide = 1;
    o.decor = &side;
  };
  s.settle();
  // Called to fill `tree`; the copy is needed because the second call replaces it.
  s.node();
  auto first = s.tree;
  s.node();
  ASSERT_EQ(first.size(), 4u);  // the editor and its three lines
  for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(first[i].id, s.tree[i].id);
  EXPECT_EQ(first[1].role, kit::Role::Text);
  EXPECT_EQ(first[2].role, kit::Role::Insertion);
  EXPECT_EQ(first[2].name, "changed");
  EXPECT_EQ(first[2].description, "Line 2");
  // The same line index with the flag flipped must give another id, or two different nodes would
  // pass for one.
  EXPECT_NE(lineNodeId(first[0].id, 1, false), lineNodeId(first[0].id, 1, true));
}

}  // namespace
}  // namespace kestrava::editor

namespace kestrava::editor {
namespace {

// The colour the text starts in: that of the first glyph of the first piece drawn.
kit::Color firstColour(const kit::testing::Harness& h) {
  auto lines = h.painter.of(kit::testing::PaintOp::Kind::DrawLine);
  // With nothing drawn the default colour comes back, so a test fails in its comparison instead of
  // reading past the end.
  return lines.empty() ? kit::Color{} : lines[0].color;
}

// Frames until the window has nothing left to do (at most 10).
int framesUntilIdle(kit::testing::Harness& h) {
  // The frame that reports None is not counted: a result of 1 means one frame with work and then
  // rest. A result of 10 means that the window never came to rest.
  int n = 0;
  while (n < 10 && h.frame() != kit::FrameKind::None) n++;
  return n;
}

TEST(ElementHighlighting, ALanguageSetBeforeTheFirstFrameColoursItWithoutInput) {
  shown s("func f() {}");
  s.st.Buffer->SetLanguage(syntax::LanguageFor("main.go"));
  framesUntilIdle(s.h);
  const kit::Color keyword = s.e().theme.Tokens[syntax::TokenKeyword].Color;
  // If the theme drew keywords in the plain text colour, the check below would pass without any
  // highlighting.
  ASSERT_NE(keyword, s.e().theme.Text);
  EXPECT_EQ(firstColour(s.h), keyword);
}

// Tokens that a worker finishes after the first frame: plain and not final until then.
class backgroundHighlighter final : public syntax::Highlighter {
 public:
  bool done = false;
  void Edit(const Snapshot&, const Snapshot&, const std::vector<Change>&) override {}
  bool Highlight(int64_t, Duration) override { return done; }
  bool Tokens(int64_t, std::string_view text, std::vector<syntax::Token>& toks) override {
    // Tokens are given by their ends: "func f() {}" has the ends 4 and 11, so the keyword covers
    // bytes 0 to 3. The length check keeps a shorter line from getting an end past its text.
    if (done && text.size() >= 4) toks.push_back({4, syntax::TokenKeyword});
    toks.push_back({int64_t(text.size()), syntax::TokenPlain});
    return done;
  }
};

TEST(ElementHighlighting, AHighlighterFinishingAfterTheFirstFrameCausesExactlyOneMoreFrame) {
  auto hl = std::make_shared<backgroundHighlighter>();
  std::function<void()> wake;
  // The buffer is handed a pointer to this language, and its factory refers to `wake` and `hl`;
  // all of them are declared before `s` so that they outlive it.
  syntax::Language lang;
  lang.Name = "background";
  lang.Highlighter = [&](const Snapshot&, std::function<void()> w) -> std::shared_ptr<syntax::Highlighter> {
    wake = std::move(w);
    return hl;
  };
  shown s("func f() {}");
  s.st.Buffer->SetLanguage(&lang);
  for (int i = 0; i < 3; i++) s.h.frame();  // the view keeps asking while the tokens are not final
  const kit::Color keyword = s.e().theme.Tokens[syntax::TokenKeyword].Color;
  EXPECT_EQ(firstColour(s.h), s.e().theme.Text);
  // The factory has run and handed over its callback; calling an empty function would throw.
  ASSERT_TRUE(wake);

  // Set before the wake, so that the frame it causes already finds the final tokens.
  hl->done = true;
  wake();  // from the worker; any thread may call it
  // No frame would leave the text plain until the next input; a second one would mean that the
  // view keeps asking although the tokens are final.
  EXPECT_EQ(framesUntilIdle(s.h), 1);
  EXPECT_EQ(firstColour(s.h), keyword);
}

}  // namespace
}  // namespace kestrava::editor
