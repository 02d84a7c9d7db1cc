/*
 * Runs commands on small marked documents, where ^ is a caret and [ ] encloses a selection, and
 * compares the resulting marks, state or clipboard with what is expected. Simple cases sit in
 * tables with a fresh editor for each row; cases that depend on earlier steps keep one editor and
 * check it after each command. Two sweeps close the set: one tries every command number on a few
 * documents, the other mixes random edits through two editors of one buffer and checks undo and
 * redo byte for byte.
 */
#include "editor/core/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "editor/core/testing/marked_editor.h"
#include "editor/core/typing.h"
#include "editor/document/testing/test_util.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"
#include "kit/testing/fake_clipboard.h"

namespace kestrava::editor {
namespace {

using testing::annotate;

using Fx = testing::markedEditor;

// Each line ends in a break, so n numbered lines are followed by one empty line.
std::string numbered(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

struct Case {
  const char* name;
  Command c;
  const char* before;
  const char* want;
};

// A new editor for each row keeps selections and undo history from leaking between cases. The name
// is printed because a failure does not stop the rest of the table.
void runCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    Fx f(c.before);
    f.run(c.c);
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

TEST(Motions, HorizontalCollapseAndExtend) {
  Fx back("0123456789ab");
  // The marks do not show which end is the head, so a backward selection is set directly: anchor
  // 10, head 4, no goal, id 5. A plain left collapses to 4 without going on to 3, while the
  // extending one moves the head to 3 and keeps the anchor.
  back.e.setSels({{10, 4, -1, 5}}, 0);
  back.run(Command::MoveLeft);
  EXPECT_EQ(back.e.sels, (std::vector<sel>{{4, 4, -1, 5}}));
  back.e.setSels({{10, 4, -1, 5}}, 0);
  back.run(Command::SelectLeft);
  EXPECT_EQ(back.e.sels, (std::vector<sel>{{10, 3, -1, 5}}));
  runCases({
      {"moveLeft on a forward selection", Command::MoveLeft, "0123[456789]ab", "0123^456789ab"},
      {"moveRight collapses to the end", Command::MoveRight, "0[12]3", "012^3"},
      {"moveRight steps a cluster", Command::MoveRight, "^e\xcc\x81x", "e\xcc\x81^x"},
      {"word right", Command::MoveWordRight, "^foo.bar", "foo^.bar"},
      {"subword right", Command::MoveSubwordRight, "^fooBar", "foo^Bar"},
      {"select word left", Command::SelectWordLeft, "foo bar^", "foo [bar]"},
      {"document end", Command::MoveDocEnd, "^ab\ncd", "ab\ncd^"},
      {"select to the document start", Command::SelectDocStart, "ab\nc^d", "[ab\nc]d"},
  });
}

// In the first row the selection ends at column 2 of the second line, so moving down lands at
// column 2 of the third. Starting from its other end would give column 1 of the second line.
TEST(Motions, VerticalCollapseRules) {
  runCases({
      {"down from the larger end", Command::MoveDown, "a[bc\nde]f\nghi", "abc\ndef\ngh^i"},
      {"up from the smaller end", Command::MoveUp, "abc\nd[ef\ngh]i", "a^bc\ndef\nghi"},
      {"select down keeps the anchor", Command::SelectDown, "a^bc\ndef", "a[bc\nd]ef"},
  });
}

TEST(Motions, PageSize) {
  struct PageCase {
    double viewH;
    float lineHeight;
    int64_t wantLine;
  };
  // A view of exactly one line gives 1 - 2 = -1, raised to 1, and half a line ends the same way.
  // The last two have an infinite and a NaN row count.
  for (PageCase c : {PageCase{10.9 * 20, 20, 8}, PageCase{20, 20, 1}, PageCase{10, 20, 1},
                     PageCase{200, 0, 1}, PageCase{200, std::nanf(""), 1}}) {
    Fx f("^" + numbered(100));
    f.e.viewH = c.viewH;
    f.e.view.lineHeight = c.lineHeight;
    EXPECT_TRUE(f.run(Command::MovePageDown));
    f.e.view.lineHeight = 20;
    EXPECT_EQ(f.e.view.text.LineOf(f.e.sels[0].head), c.wantLine) << c.viewH << " " << c.lineHeight;
  }
}

TEST(Motions, CompletionListTakesUpAndDown) {
  Fx f("ab^\ncd");
  // The list is opened by hand, with its caret at the editor's caret offset 2 and three items of
  // which the last is selected.
  f.e.complete.shown = true;
  f.e.complete.caret = 2;
  f.e.complete.items.resize(3);
  f.e.complete.filtered = {0, 1, 2};
  f.e.complete.selected = 2;
  EXPECT_TRUE(f.run(Command::MoveDown));
  // Stepping past the last item wraps to the first, and the step up below wraps back. The text and
  // caret stay as they were throughout.
  EXPECT_EQ(f.e.complete.selected, 0);
  EXPECT_EQ(f.shown(), "ab^\ncd");
  f.run(Command::MoveUp);
  EXPECT_EQ(f.e.complete.selected, 2);
  f.run(Command::SelectDown);  // extending never steers the list
  EXPECT_EQ(f.shown(), "ab[\ncd]");
}

TEST(Motions, SmartHomeAndRowEnd) {
  Fx f("    foo^");
  f.run(Command::MoveLineStart);
  EXPECT_EQ(f.shown(), "    ^foo");
  f.run(Command::MoveLineStart);
  EXPECT_EQ(f.shown(), "^    foo");
  // From the line start the same key goes forward to the indentation, because only the indentation
  // itself leads back to the start.
  f.run(Command::MoveLineStart);
  EXPECT_EQ(f.shown(), "    ^foo");
  f.run(Command::MoveLineEnd);
  EXPECT_EQ(f.shown(), "    foo^");
}

TEST(Motions, Paragraphs) {
  const std::string text = "a\nb\n\nc\nd";
  Fx f("a\nb\n\nc^\nd");
  // The caret is on the line "c" and only "d" follows, so the search runs out and yields the text
  // length, 8. Going up from there, "c" is passed and the blank line at 4 is found; from that line
  // "b" is passed and the start is reached.
  f.run(Command::MoveParagraphDown);
  EXPECT_EQ(f.e.sels[0].head, int64_t(text.size()));  // no blank line after the last paragraph
  f.run(Command::MoveParagraphUp);
  EXPECT_EQ(f.e.sels[0].head, 4);  // the blank line
  f.run(Command::MoveParagraphUp);
  EXPECT_EQ(f.e.sels[0].head, 0);
}

TEST(Motions, CarriedOutOfFolds) {
  Fx f(numbered(12));
  const rope::Text& t = f.e.view.text;
  f.e.folds = {{4, 9}};
  f.e.setSels({f.e.newSel(t.LineEnd(4), t.LineEnd(4))}, 0);
  f.run(Command::MoveRight);
  EXPECT_EQ(f.e.sels[0].head, t.LineStart(10));
  f.run(Command::MoveLeft);
  EXPECT_EQ(f.e.sels[0].head, t.LineEnd(4));

  Fx g("a\nb\nc\nd");
  g.e.folds = {{1, 3}};  // reaches the last line
  g.e.setSels({g.e.newSel(3, 3)}, 0);
  g.run(Command::MoveRight);
  // Offset 3 is the end of the fold's head line. With the fold reaching the last line there is no
  // visible place further on, so the caret stays.
  EXPECT_EQ(g.e.sels[0].head, 3);
}

TEST(Motions, ToTheOtherBracket) {
  Fx f("f(^a, b)", "x.go");
  f.run(Command::MoveToBracket);
  EXPECT_EQ(f.shown(), "f(a, b^)");
  f.run(Command::MoveToBracket);
  EXPECT_EQ(f.shown(), "f(^a, b)");
  // From just outside the opening bracket the target is just outside the closing one, not the
  // inner end.
  Fx outer("f^(a, b)", "x.go");
  outer.run(Command::MoveToBracket);
  EXPECT_EQ(outer.shown(), "f(a, b)^");
  // In an empty pair both inner ends are the same offset, so the motion has nowhere to go.
  Fx empty("(^)", "x.go");
  empty.run(Command::MoveToBracket);
  EXPECT_EQ(empty.shown(), "(^)");
  Fx select("f(^a, b)", "x.go");
  select.run(Command::SelectToBracket);
  EXPECT_EQ(select.shown(), "f([a, b])");
}

TEST(Selections, LinesAndSplitting) {
  Fx f("l0\nl1\nl^2\nl3\nl4");
  f.run(Command::SelectLine);
  EXPECT_EQ(f.shown(), "l0\nl1\n[l2\n]l3\nl4");
  // The end already sits at the start of "l3", which makes that line the next one to be taken in.
  // The third call reaches the last line, which has no break, and stops at the text's end.
  f.run(Command::SelectLine);
  EXPECT_EQ(f.shown(), "l0\nl1\n[l2\nl3\n]l4");
  f.run(Command::SelectLine);
  EXPECT_EQ(f.shown(), "l0\nl1\n[l2\nl3\nl4]");

  // The selection ends at the very start of the line "ij", and that line gets no piece of its own.
  Fx s("ab\nc[d\nef\ngh\n]ij");
  s.run(Command::SplitSelectionIntoLines);
  EXPECT_EQ(s.shown(), "ab\nc[d]\n[ef]\n[gh]\nij");
  Fx caret("a^b");
  caret.run(Command::SplitSelectionIntoLines);
  EXPECT_EQ(caret.shown(), "a^b");
}

TEST(Selections, SplitIsCapped) {
  // That many breaks make 150001 lines under a single selection, so the limit has to take effect
  // inside one selection.
  std::string text(150000, '\n');
  Fx f(text);
  f.run(Command::SelectAll);
  f.run(Command::SplitSelectionIntoLines);
  EXPECT_EQ(f.e.sels.size(), 100000u);
}

TEST(Selections, HistoryClampsToTheText) {
  Fx f("abcdef^");
  f.e.selUndo.push_back({{2, 50, -1, 9}});  // recorded before the text was shortened
  EXPECT_TRUE(f.run(Command::UndoSelection));
  EXPECT_EQ(f.shown(), "ab[cdef]");
  // The undo above stored the selection it replaced, so one redo succeeds and the second finds its
  // stack empty.
  EXPECT_TRUE(f.run(Command::RedoSelection));
  EXPECT_FALSE(f.run(Command::RedoSelection));
  // The redo put an entry back on the undo stack, so it has to be emptied before the refusal can
  // be tested.
  f.e.selUndo.clear();
  EXPECT_FALSE(f.run(Command::UndoSelection));
}

TEST(Folding, SelectionAndUnfoldAll) {
  Fx f("a\n[b\nc\nd]\ne^");
  EXPECT_TRUE(f.run(Command::FoldSelection));
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{1, 3}}));
  EXPECT_TRUE(f.run(Command::UnfoldAll));
  EXPECT_TRUE(f.e.folds.empty());
}

TEST(Cancel, InnermostFirst) {
  // Hover, go-to-line and find are all marked open at once, on top of several selections, so each
  // call can be seen to remove one layer and leave the next.
  Fx f("a^b^c[de]");
  f.e.hover.shown = true;
  f.e.goTo.open = true;
  f.e.find.open = true;
  EXPECT_TRUE(f.run(Command::Cancel));
  EXPECT_FALSE(f.e.hover.shown);
  EXPECT_TRUE(f.e.goTo.open);
  EXPECT_TRUE(f.run(Command::Cancel));
  EXPECT_FALSE(f.e.goTo.open);
  EXPECT_TRUE(f.e.find.open);
  EXPECT_TRUE(f.run(Command::Cancel));
  EXPECT_FALSE(f.e.find.open);
  EXPECT_TRUE(f.run(Command::Cancel));  // the primary (highest id) stays
  EXPECT_EQ(f.shown(), "abc[de]");
  EXPECT_TRUE(f.run(Command::Cancel));
  EXPECT_EQ(f.shown(), "abcde^");
  EXPECT_FALSE(f.run(Command::Cancel));
}

// Going to the line start from "  ab^c" removes only "ab", as the indentation is the first stop.
// The rows that begin at a line's edge remove the break and join the two lines.
TEST(Deletions, Targets) {
  runCases({
      {"delete a cluster forwards", Command::Delete, "a^e\xcc\x81x", "a^x"},
      {"delete a word left", Command::DeleteWordLeft, "foo bar^", "foo ^"},
      {"delete a subword right", Command::DeleteSubwordRight, "^fooBar", "^Bar"},
      {"to the line start: smart home", Command::DeleteToLineStart, "  ab^c", "  ^c"},
      {"at the line start: the break", Command::DeleteToLineStart, "ab\n^cd", "ab^cd"},
      {"to the line end", Command::DeleteToLineEnd, "a^bc\nd", "a^\nd"},
      {"at the line end: the break", Command::DeleteToLineEnd, "abc^\nd", "abc^d"},
  });
}

TEST(Deletions, CutToLineEndGivesTheClipboardWhatGoes) {
  kit::testing::FakeClipboard board;
  Fx f("ab^c\nde");
  EXPECT_TRUE(f.run(Command::CutToLineEnd));
  EXPECT_EQ(board.text, "c");
  EXPECT_TRUE(f.run(Command::CutToLineEnd));  // at the line end: the break
  EXPECT_EQ(board.text, "\n");
  EXPECT_EQ(f.shown(), "ab^de");

  Fx sel("a[bc]d\nef");  // a selection goes as it is, and so does the clipboard text
  sel.run(Command::CutToLineEnd);
  EXPECT_EQ(board.text, "bc");
  EXPECT_EQ(sel.shown(), "a^d\nef");

  // At the end of the text there is nothing to cut. The write count is compared as well, since the
  // text alone would not reveal a write of the same content.
  board.text = "kept";
  const int writes = board.writes;
  Fx end("ab^");
  EXPECT_FALSE(end.run(Command::CutToLineEnd));
  EXPECT_EQ(board.text, "kept");
  EXPECT_EQ(board.writes, writes);
}

TEST(Edits, DuplicateSelectionAndTrim) {
  // In the second row the caret makes the whole command duplicate lines, and both selections end
  // up in the lower copy.
  runCases({
      {"a selection doubles", Command::DuplicateSelection, "[ab]", "[abab]"},
      {"with a caret the lines go", Command::DuplicateSelection, "[a]b\nc^d", "ab\ncd\n[a]b\nc^d"},
  });
  Fx f("ab  \n\tc\t\nd^");
  EXPECT_TRUE(f.run(Command::TrimTrailingWhitespace));
  EXPECT_EQ(f.shown(), "ab\n\tc\nd^");
  // With nothing left to trim the command answers false. A single undo then has to exhaust the
  // history, which it would not if the second call had recorded a step.
  EXPECT_FALSE(f.run(Command::TrimTrailingWhitespace));
  ASSERT_TRUE(f.run(Command::Undo));
  EXPECT_FALSE(f.b->CanUndo());  // the refused trim made no step
}

TEST(Edits, ClipboardCommands) {
  kit::testing::FakeClipboard board;
  Fx f("[ab]c");
  EXPECT_TRUE(f.run(Command::Cut));
  EXPECT_EQ(board.text, "ab");
  EXPECT_TRUE(f.run(Command::Paste));
  EXPECT_TRUE(f.run(Command::Paste));
  EXPECT_EQ(f.shown(), "abab^c");
  EXPECT_TRUE(f.run(Command::Copy));
  // Copying with a bare caret takes its whole line and adds a break, even though this last line
  // has none in the text.
  EXPECT_EQ(board.text, "ababc\n");
}

TEST(Toggles, InvertTheOptions) {
  options o;
  o.lineNumbers = LineNumbersHidden;
  Fx f("x", "", o);
  EXPECT_FALSE(f.e.numbersOn());
  EXPECT_TRUE(f.run(Command::ToggleLineNumbers));
  EXPECT_TRUE(f.e.numbersOn());
  EXPECT_TRUE(f.run(Command::ToggleSoftWrap));
  EXPECT_TRUE(f.e.toggledWrap);
  // Without a handler the command is refused. Once one is set it receives the primary head, here
  // 0, as the text carries no caret mark.
  EXPECT_FALSE(f.run(Command::GoToDefinition));
  int64_t asked = -1;
  f.e.o.onDefinition = [&](int64_t at) { asked = at; };
  EXPECT_TRUE(f.run(Command::GoToDefinition));
  EXPECT_EQ(asked, 0);
}

// Every number on small documents: nothing breaks, the selections stay sound, the
// always-true commands answer true, unknown numbers false, a read-only text stays.
TEST(Sweep, EveryNumber) {
  kit::testing::FakeClipboard board;
  // These are raw enum values of commands that must answer true on each document below, so
  // renumbering the commands means revising this list. Commands whose answer depends on the text
  // are left out and checked only for sound selections.
  const std::vector<uint16_t> alwaysTrue = {1,  2,   3,   4,   5,   6,   7,   8,   9,   10,  11, 12, 13,
                                            14, 15,  16,  18,  19,  20,  21,  22,  23,  24,  25, 26, 27,
                                            28, 29,  30,  31,  32,  33,  35,  36,  46,  50,  51, 52, 95,
                                            98, 108, 109, 112, 113, 114, 115, 116, 117, 124, 125};
  struct Doc {
    const char* text;
    bool readOnly;
  };
  for (Doc d :
       {Doc{"", false}, Doc{"one line", false}, Doc{"a\r\nb b\r\n\r\n  c", false}, Doc{"ro\nline", true}}) {
    for (int carets : {1, 3}) {
      for (int n = 0; n <= 200; ++n) {
        options o;
        o.readOnly = d.readOnly;
        o.autoClose = true;
        Fx f(d.text, "x.go", o);
        const int64_t len = f.e.view.text.Len();
        // Shorter texts cannot hold these three selections apart: with a length of 2, the range 1
        // to 2 would touch the caret at the end. They run with the fixture's own selection
        // instead.
        if (carets == 3 && len > 2) {
          f.e.setSels({f.e.newSel(0, 0), f.e.newSel(1, 2), f.e.newSel(len, len)}, 0);
        }
        board.text = "pasted\n";
        const std::string before = testing::written(*f.b);
        bool got = f.run(Command(n));
        f.e.sync();
        const int64_t now = f.e.view.text.Len();
        for (size_t i = 0; i < f.e.sels.size(); ++i) {
          const sel& s = f.e.sels[i];
          EXPECT_TRUE(s.start() >= 0 && s.end() <= now) << n;
          if (i > 0) {
            // Neighbours may touch but not overlap, and the list must be in text order.
            EXPECT_LE(f.e.sels[i - 1].end(), s.start()) << n;
          }
        }
        EXPECT_FALSE(f.e.sels.empty()) << n;
        // 0 is None and 125 is the highest number that names a command, so everything outside must
        // be refused.
        if (n > 125 || n == 0) {
          EXPECT_FALSE(got) << n;
        }
        if (std::find(alwaysTrue.begin(), alwaysTrue.end(), n) != alwaysTrue.end()) {
          EXPECT_TRUE(got) << n;
        }
        if (d.readOnly) {
          EXPECT_EQ(testing::written(*f.b), before) << n;
        }
      }
    }
  }
}

// Seeded random commands, typed text, pastes and selections (also inside characters) on two
// editors of one buffer, with another writer, over texts of CRLF, lone CR, CJK, emoji, marks
// and invalid bytes: the selections stay sound, and every edit undoes to the bytes before it
// and redoes to the bytes after it.
TEST(Sweep, RandomSequencesUndoByteForByte) {
  kit::testing::FakeClipboard board;
  // Joining pieces creates further cases: "\r" before "\n" becomes one line break, and the stray
  // bytes "\xc3" and "\x80" side by side form a valid character. An edit between them can split or
  // join characters.
  static const char* const pieces[] = {"a",    "foo",  "Bar_baz", " ", "\t",    "\n",      "\r\n",
                                       "\r",   "中",   "。",      "😀", "🇩🇪",    "e\u0301", "\xff",
                                       "\xc3", "\x80", "(",       ")", "{",     "}",       "\"",
                                       "//",   "/*",   "*/",      "#", "if x:", "end",     "\u200d"};
  auto text = [&](std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    return s;
  };
  const char* files[] = {"", "x.go", "x.py", "x.rb", "x.c"};
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    // The standard fixes the output of this generator, and remainders are used rather than
    // distributions, whose results differ between libraries. A seed therefore replays the same
    // sequence of draws.
    std::mt19937 rng{seed};
    options o;
    o.autoClose = rng() % 2;
    o.tabSize = int(rng() % 6);
    o.indent = IndentStyle(rng() % 3);
    o.wrap = rng() % 3 == 0;
    Fx f("", files[rng() % std::size(files)], o);
    f.b->Reset(text(rng, int(rng() % 100)));
    f.e.r = {0, 0, 120, 200};
    Editor other;
    other.init(f.b, nullptr, o);
    for (int step = 0; step < 60; ++step) {
      Editor& e = rng() % 8 == 0 ? other : f.e;
      e.sync();
      // Closes the merge group so that this step's edit cannot join the previous one. Otherwise
      // one undo would go back further than the bytes saved below.
      f.b->endGroup();
      const std::string before = testing::written(*f.b);
      const uint64_t version = f.b->Version();
      const int64_t len = e.view.text.Len();
      const int kind = int(rng() % 10);
      // Adding 1 lets the text's end be drawn too, and an empty text avoids a pointless draw.
      // Offsets are bytes, so they may fall inside a character.
      auto at = [&] { return len ? int64_t(rng() % uint64_t(len + 1)) : 0; };
      std::string what;
      if (kind == 0) {
        std::vector<sel> list;
        for (int i = 1 + int(rng() % 20); i > 0; --i) {
          int64_t a = at();
          list.push_back(e.newSel(a, rng() % 2 ? a : at()));
        }
        e.setSels(list, 1);
        what = "setSels";
      } else if (kind == 1) {
        std::string t = text(rng, 1 + int(rng() % 2));
        e.retry([&] { return insert(e, t); });
        what = "insert " + t;
      } else if (kind == 2) {
        board.text = text(rng, int(rng() % 4));
        e.run(Command::Paste);
        what = "paste";
      } else if (kind == 3) {
        int64_t x = at(), y = at();
        // Goes straight to the buffer, bypassing both editors, so their selections have to be
        // adjusted by the sync in the check below.
        f.b->Edit({Edit{std::min(x, y), std::max(x, y), text(rng, 1)}});
        what = "another writer";
      } else {
        // Draws up to 129, so a few numbers that name no command are mixed in.
        Command c = Command(rng() % 130);
        e.retry([&] { return run(e, c); });
        what = std::string(String(c));
      }
      // The seed and step identify the exact point of failure for replaying.
      const std::string trace = what + ", seed " + std::to_string(seed) + ", step " + std::to_string(step);
      // Both editors are checked after every step, since an edit made through one also shifts the
      // selections of the other.
      for (Editor* ed : {&f.e, &other}) {
        ed->sync();
        const int64_t now = ed->view.text.Len();
        ASSERT_FALSE(ed->sels.empty()) << trace;
        for (size_t i = 0; i < ed->sels.size(); ++i) {
          const sel& s = ed->sels[i];
          ASSERT_TRUE(s.start() >= 0 && s.end() <= now) << trace;
          if (i > 0) {
            ASSERT_LE(ed->sels[i - 1].end(), s.start()) << trace;
          }
        }
      }
      // Only a step in which this editor changed the buffer can be undone and compared. Undo and
      // redo are left out, as their reversal is not a single undo; typed text cannot be mistaken
      // for them because its label begins with "insert ".
      const bool ownEdit = kind != 3 && what != "undo" && what != "redo" && f.b->Version() != version;
      if (!ownEdit) continue;
      const std::string after = testing::written(*f.b);
      // One undo has to restore everything, so a command that edits in many places must record a
      // single step. The redo afterwards puts the text back, and the sequence goes on as if
      // nothing had been undone.
      ASSERT_TRUE(e.retry([&] { return undo(e, false); })) << trace;
      ASSERT_EQ(testing::written(*f.b), before) << trace;
      ASSERT_TRUE(e.retry([&] { return undo(e, true); })) << trace;
      ASSERT_EQ(testing::written(*f.b), after) << trace;
    }
  }
}

}  // namespace
}  // namespace kestrava::editor
