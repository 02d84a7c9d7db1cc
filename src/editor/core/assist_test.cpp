/*
 * Tests completion, hover, inlays, suggestions and snippet insertion against a real editor and
 * buffer. Scoring and filtering are checked on plain values; the other tests mostly drive an
 * editor through a small host that records the requests it receives, and then play the host's
 * answers back by hand. Text enters in two ways: directly through the buffer, where the test makes
 * the request itself, or through insert, which also covers the requests that typing sends.
 */
#include "editor/core/assist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/assist_insert.h"
#include "editor/core/snippet_session.h"
#include "editor/core/testing/marked_editor.h"
#include "editor/core/typing.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::annotate;
using testing::annotated;

// Expected scores are exact, so a change to a bonus or weight shows up here. In "goofy" with "gf",
// g gives 160, f at 3 inside the word gives (1 + 1) * 16 - 3 = 29, and the lengths add 2 - 5,
// which makes 186.
TEST(FuzzyScore, Table) {
  struct Case {
    std::string candidate, pattern;
    fuzzyMatch want;
  };
  const Case cases[] = {
      {"Foo", "fo", {254, true}},
      {"getFoo", "gf", {233, true}},  // a camel-case word start
      {"goofy", "gf", {186, true}},
      {"Foo", "", {0, true}},
      {"bar", "x", {0, false}},
      {"bar", "rab", {0, false}},                                      // in order only
      {"foo", "fo", {(1 + 9) * 16 + (1 + 6) * 16 - 1 + 2 - 3, true}},  // exact case scores more
      {"a-b", "b", {(1 + 5) * 16 - 2 + 1 - 3, true}},                  // after a non-word character
      {"\u03a3x", "\u03c3", {9 * 16 + 1 - 2, true}},                   // Σ and σ
      {"\u00e4x", "\u00c4", {9 * 16 + 1 - 2, true}},                   // ä and Ä
      {"ok\xff", "\xef\xbf\xbd", {(1 + 1) * 16 - 2 + 1 - 3, true}},    // an invalid byte is U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fuzzyScore(c.candidate, c.pattern), c.want) << c.candidate << " / " << c.pattern;
  }
}

// Both "gf" items score 271, "Formatter" scores 266 through its filter text "gfilter", "getFoo"
// 233 and "goofy" 186. "other" has no g and drops out. The results are indices into items, not
// labels.
TEST(Completion, FilterRanksAndKeepsTheHostOrderAmongEquals) {
  completions c;
  for (const char* l : {"goofy", "Formatter", "getFoo", "gf", "other", "gf"}) c.items.push_back({l});
  c.items[1].FilterText = "gfilter";
  filter(c, "gf");
  EXPECT_EQ(c.filtered, (std::vector<int>{3, 5, 1, 2, 0}));  // shorter first; equal scores in order
  EXPECT_EQ(c.selected, 0);
  EXPECT_TRUE(c.scrollTo);
}

TEST(Completion, IconsAndTokens) {
  EXPECT_EQ(Icon(CompletionFunction), "ƒ");
  EXPECT_EQ(Icon(CompletionModule), "{}");
  // A kind number without a case of its own takes the default icon.
  EXPECT_EQ(Icon(CompletionKind(12)), "≡");
  EXPECT_EQ(Token(CompletionField), syntax::TokenProperty);
  EXPECT_EQ(Token(CompletionSnippet), syntax::TokenPlain);
}

// Offsets are in bytes: in the case with é and 中 the word starts at 2, right after the space,
// however many bytes its runes take.
TEST(Completion, WordStartBefore) {
  struct Case {
    std::string marked, file;
    int64_t want;
  };
  const Case cases[] = {
      {"fmt.Pr^", "", 4},       {"^", "", 0},          {"a b\nxy^", "", 4}, {"x \u00e9\u4e2d_1^", "", 2},
      {"a.bc^", "", 2},         {"a-bc^", "a.css", 0},  // the language's own word characters
      {"ok\xff\xffzz^", "", 4},                         // invalid bytes end a word
  };
  for (const Case& c : cases) {
    testing::markedEditor m(c.marked, c.file);
    EXPECT_EQ(wordStartBefore(m.e, m.e.sels[0].head), c.want) << c.marked;
  }
  // A megabyte of spaces precedes the word, so the expected start is 1048576, far into a single
  // line.
  std::string longLine(1 << 20, ' ');
  testing::markedEditor m(longLine + "word^");
  EXPECT_EQ(wordStartBefore(m.e, m.e.sels[0].head), int64_t(longLine.size()));
}

// An editor on a marked text ("^" is the caret) whose host records completion requests.
struct Host {
  // The callbacks capture this, so a Host has to stay where it was built. Without "^" in the text
  // the caret starts at 0.
  explicit Host(std::string_view marked, bool withCallback = true) {
    annotated a = annotate(marked);
    options o;
    if (withCallback) o.onCompletion = [this](const CompletionRequest& r) { asked.push_back(r); };
    o.onHover = [this](const HoverRequest& r) { hovers.push_back(r.Offset); };
    e.init(NewBuffer(a.text), nullptr, o);
    int64_t at = a.points.empty() ? 0 : a.points[0];
    e.setSels({e.newSel(at, at)}, 0);
  }
  // Edits the buffer directly and syncs the editor, so no completion request is sent until the
  // test makes one.
  void type(std::string_view text) {
    int64_t at = e.sels[e.primary()].head;
    e.buf()->Edit({{at, at, std::string(text)}});
    e.sync();
  }
  Editor e;
  std::vector<CompletionRequest> asked;
  std::vector<int64_t> hovers;
};

// Follows one word from request to answer to further typing. The list is anchored at 4, after the
// dot, and "Pr" matches all three labels because case is ignored and "Sprint" holds p and r in
// order.
TEST(Completion, RequestsAndLocalFiltering) {
  Host h("fmt.Pr^");
  ASSERT_TRUE(requestCompletions(h.e, false));
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.asked[0].Prefix, "Pr");
  EXPECT_EQ(h.asked[0].Offset, 6);
  EXPECT_FALSE(h.asked[0].Explicit);
  EXPECT_EQ(h.asked[0].Version, h.e.view.version);

  showCompletions(h.e, -1, {{"Println"}, {"Printf"}, {"Sprint"}});
  EXPECT_TRUE(completing(h.e));
  EXPECT_EQ(h.e.complete.at, 4);
  EXPECT_EQ(h.e.complete.filtered.size(), 3u);

  // More word characters re-filter without a request.
  h.type("intl");
  EXPECT_TRUE(requestCompletions(h.e, false));
  EXPECT_EQ(h.asked.size(), 1u);
  // The prefix is now "Printl"; "Printf" and "Sprint" have no l after the t, so "Println" alone
  // remains.
  EXPECT_EQ(h.e.complete.filtered, (std::vector<int>{0}));

  // Nothing matches any more: the list closes and nothing is sent; the command asks again.
  h.type("zz");
  EXPECT_TRUE(requestCompletions(h.e, false));
  EXPECT_FALSE(h.e.complete.shown);
  EXPECT_EQ(h.asked.size(), 1u);
  showCompletions(h.e, 4, {{"Println"}});
  EXPECT_FALSE(h.e.complete.shown);  // no row survives the filter
  // The shown state is forced by hand because showCompletions has just hidden the list. This
  // reaches the branch where a shown list has no match and the explicit command asks the host
  // again instead of closing.
  h.e.complete.shown = true;
  h.e.complete.items = {{"Println"}};
  h.e.complete.filtered = {0};
  EXPECT_TRUE(requestCompletions(h.e, true));
  EXPECT_EQ(h.asked.size(), 2u);
  EXPECT_TRUE(h.asked[1].Explicit);
}

// The dot moves the word start from 0 to 4, which leaves an empty prefix: the old list closes and
// a new request goes out. The empty prefix then keeps both answered items, giving the two rows
// that the wrapping steps need.
TEST(Completion, DotSendsAnEmptyPrefixAndTheCaretMovingAwayCloses) {
  Host h("fmt^");
  showCompletions(h.e, 0, {{"fmt"}});
  ASSERT_TRUE(h.e.complete.shown);
  h.type(".");
  EXPECT_TRUE(requestCompletions(h.e, false));
  EXPECT_FALSE(h.e.complete.shown);
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.asked[0].Prefix, "");

  showCompletions(h.e, -1, {{"Println"}, {"Printf"}});
  ASSERT_TRUE(completing(h.e));
  stepCompletion(h.e, 1);
  stepCompletion(h.e, 1);  // from the last row to the first
  EXPECT_EQ(h.e.complete.selected, 0);
  stepCompletion(h.e, -1);
  EXPECT_EQ(h.e.complete.selected, 1);
  // The list was noted for the caret at 4, so a caret at 1 makes completing close it.
  h.e.setSels({h.e.newSel(1, 1)}, 0);
  EXPECT_FALSE(completing(h.e));
  EXPECT_FALSE(h.e.complete.shown);
}

// The list's life through the typing path: what each typed text sends and shows.
TEST(Completion, TypingRequestsFiltersAndCloses) {
  // Each step builds on the text left by the ones before. When a step sends no request, the prefix
  // is still that of the last request, which is why typing "m" expects "f" and typing "P" expects
  // an empty one.
  struct Step {
    std::string typed;
    size_t requests;     // sent so far
    std::string prefix;  // of the last one
    bool shown;          // after typing, before any answer
    std::vector<std::string> answer;
  };
  const Step steps[] = {
      {"f", 1, "f", false, {"fmt", "fmtx", "foo"}},
      {"m", 1, "f", true, {}},  // re-filtered in place
      {".", 2, "", false, {"Println", "Printf"}},
      {"P", 2, "", true, {}},
      {" ", 2, "", false, {}},  // a space closes the list and sends nothing
      {"x", 3, "x", false, {}},
      {":", 4, "", false, {}},
      {">", 5, "", false, {}},
  };
  Host h("^");
  for (const Step& st : steps) {
    const size_t before = h.asked.size();
    ASSERT_TRUE(insert(h.e, st.typed)) << st.typed;
    ASSERT_EQ(h.asked.size(), st.requests) << st.typed;
    EXPECT_EQ(h.asked.back().Prefix, st.prefix) << st.typed;
    EXPECT_FALSE(h.asked.back().Explicit);
    // The offset is compared just after a new request, as an older one was made for an earlier
    // caret.
    if (h.asked.size() > before) EXPECT_EQ(h.asked.back().Offset, h.e.sels[0].head) << st.typed;
    EXPECT_EQ(completing(h.e), st.shown) << st.typed;
    if (st.answer.empty()) continue;
    std::vector<Completion> items;
    for (const std::string& l : st.answer) items.push_back({l});
    showCompletions(h.e, -1, items);
    EXPECT_TRUE(completing(h.e)) << st.typed;
  }
  EXPECT_EQ(h.e.view.text.String(), "fm.P x:>");
  // The command asks even with nothing typed before the caret.
  insert(h.e, " ");
  ASSERT_TRUE(requestCompletions(h.e, true));
  EXPECT_EQ(h.asked.back().Prefix, "");
  EXPECT_TRUE(h.asked.back().Explicit);
}

// Covers the three grounds for refusing a request: no callback, a read-only editor and a selection
// that is not empty. An answer is handled separately: it is shown even without a callback, but not
// over a selection.
TEST(Completion, Refusals) {
  Host none("ab^", false);
  EXPECT_FALSE(requestCompletions(none.e, true));
  showCompletions(none.e, 0, {{"abc"}});  // a host may answer without asking
  ASSERT_TRUE(completing(none.e));
  insert(none.e, " ");
  EXPECT_FALSE(none.e.complete.shown);
  Host ro("ab^");
  ro.e.o.readOnly = true;
  EXPECT_FALSE(requestCompletions(ro.e, true));
  Host selected("ab^");
  selected.e.setSels({selected.e.newSel(0, 2)}, 0);
  EXPECT_FALSE(requestCompletions(selected.e, true));
  showCompletions(selected.e, 0, {{"abc"}});
  EXPECT_FALSE(selected.e.complete.shown);
  EXPECT_TRUE(selected.asked.empty());
}

// Offsets 5 and 6 both hit the empty range 5..5, and 4 hits the end of 2..4. The second call at 4
// adds no host request, so the recorded hovers are 5, 6, 4.
TEST(Hover, DiagnosticsAndOneRequestPerOffset) {
  Host h("0123456789");
  h.e.diags = {{5, 5, SeverityWarning}, {2, 4, SeverityError}};
  for (int64_t at : {5, 6}) {
    EXPECT_TRUE(requestHover(h.e, at));
    ASSERT_EQ(h.e.hover.diags.size(), 1u) << at;  // an empty range counts as one byte
    EXPECT_TRUE(h.e.hover.shown);
  }
  EXPECT_TRUE(requestHover(h.e, 4));  // the end of a range is still in it
  ASSERT_EQ(h.e.hover.diags.size(), 1u);
  EXPECT_EQ(h.e.hover.start, 2);
  requestHover(h.e, 4);
  EXPECT_EQ(h.hovers, (std::vector<int64_t>{5, 6, 4}));
  // A severity number outside the known ones takes the error colour.
  EXPECT_EQ(h.e.theme.SeverityColor(Severity(7)), h.e.theme.Error);
}

// The text is 7 bytes long, so the hint at 99 is moved to 7 and sorts after the end marker already
// there. At offset 3 the suggestion precedes "a" and "b", since it was in the vector before them.
TEST(Inlays, HintsSuggestionAndEndMarker) {
  Host h("abc\ndef");
  h.e.view.inlays = {{7, "", inlayEndOfText, ""}};
  setSuggestion(h.e, 3, "first line\nsecond");
  // This refers to the view's own vector, so the later checks see each change without fetching it
  // again.
  const auto& in = h.e.view.inlays;
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].text, "first line …");
  EXPECT_EQ(h.e.suggestion, "first line\nsecond");

  setInlays(h.e, {{3, "a"}, {1, "x", true}, {3, "b"}, {99, "late"}});
  ASSERT_EQ(in.size(), 6u);
  std::vector<std::string> order;
  for (const inlay& i : in) order.push_back(i.text);
  // Equal offsets keep their order, the suggestion before the hints that came after it.
  EXPECT_EQ(order, (std::vector<std::string>{"x", "first line …", "a", "b", "", "late"}));
  EXPECT_EQ(in[0].kind, inlayTrailing);
  EXPECT_EQ(in[5].at, 7);

  // An empty list takes away the four hints, the trailing one included, and leaves the suggestion
  // and the end marker.
  setInlays(h.e, {});
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].kind, inlaySuggestion);
  EXPECT_EQ(in[1].kind, inlayEndOfText);
  setSuggestion(h.e, 0, "");
  EXPECT_EQ(in.size(), 1u);
  EXPECT_EQ(h.e.suggestion, "");
}

// Lines in a style of their own are laid out by a sub-view, which must see new inlays too.
TEST(Inlays, EveryLineIsLaidOutAgainStyledOnesToo) {
  // Both lines are read before any inlay is set, so that they have been laid out once and a stale
  // layout would show in the later checks. Offset 5 is column 1 of the second line, hence "dyef";
  // the suggestion at 6 then lands after the e.
  Host h("abc\ndef");
  kit::Font big;
  big.size = 20;
  const LineStyle styles[] = {{1, big, 0}};
  h.e.view.setLineStyles(styles);
  h.e.view.refreshLineHeights();
  ASSERT_EQ(h.e.view.line(0).disp, "abc");
  ASSERT_NE(h.e.view.line(1).owner, &h.e.view);
  ASSERT_EQ(h.e.view.line(1).disp, "def");
  setInlays(h.e, {{1, "x"}, {5, "y"}});
  EXPECT_EQ(h.e.view.line(0).disp, "axbc");
  EXPECT_EQ(h.e.view.line(1).disp, "dyef");
  setSuggestion(h.e, 6, "zz");
  EXPECT_EQ(h.e.view.line(1).disp, "dyezzf");
  setInlays(h.e, {});
  setSuggestion(h.e, 0, "");
  EXPECT_EQ(h.e.view.line(1).disp, "def");
}

}  // namespace
}  // namespace kestrava::editor

namespace kestrava::editor {
namespace {

// The typed word is 10..12, "fm". Three carets follow the same word and have it replaced; the one
// at 15 follows "zz" and gets a plain insertion. Each edit adds one to three bytes, so the later
// heads include the growth before them: 3, 9, 15, 21.
TEST(Completion, AcceptReplacesTheTypedWordAtEachCaret) {
  Host h("fm x fm y fm zz");
  h.e.setSels({{2, 2, -1, 5}, {7, 7, -1, 6}, {12, 12, -1, 7}, {15, 15, -1, 4}}, 0);
  // The primary caret (id 7) has «fm» before it.
  showCompletions(h.e, 10, {{"fmt", "", CompletionModule, ""}});
  ASSERT_TRUE(completing(h.e));
  ASSERT_TRUE(acceptCompletion(h.e));
  EXPECT_EQ(h.e.buf()->String(), "fmt x fmt y fmt zzfmt");
  EXPECT_FALSE(h.e.complete.shown);
  std::vector<int64_t> heads;
  for (const sel& s : h.e.sels) heads.push_back(s.head);
  EXPECT_EQ(heads, (std::vector<int64_t>{3, 9, 15, 21}));
  EXPECT_FALSE(acceptCompletion(h.e));  // no list
}

// Checks the order of choice: Insert wins over the label, and a snippet wins over both. The
// snippet also opens a session with its first placeholder selected.
TEST(Completion, AcceptTakesInsertSnippetOrLabel) {
  Host h("x.Pr^");
  showCompletions(h.e, -1, {{"Println", "", CompletionFunction, "Println()"}});
  ASSERT_TRUE(acceptCompletion(h.e));
  EXPECT_EQ(h.e.buf()->String(), "x.Println()");

  Host s("x.Pr^");
  Completion c{"Printf"};
  c.Insert = "ignored";
  c.Snippet = std::make_shared<Snippet>(*ParseSnippet("Printf(${1:format}, $2)"));
  showCompletions(s.e, -1, {c});
  ASSERT_TRUE(acceptCompletion(s.e));
  EXPECT_EQ(s.e.buf()->String(), "x.Printf(format, )");
  ASSERT_TRUE(s.e.snippet);
  EXPECT_EQ(s.e.selectedText(), "format");
}

// Accepting inserts both lines although the inlay shows just the first. The second suggestion, at
// the new end 7, is cleared by ordinary typing, inlay included.
TEST(Suggestion, TabInsertsBothLinesAndAnEditClearsIt) {
  Host h("ab^");
  setSuggestion(h.e, 2, "cd\nef");
  ASSERT_TRUE(acceptSuggestion(h.e));
  EXPECT_EQ(h.e.buf()->String(), "abcd\nef");
  EXPECT_TRUE(h.e.suggestion.empty());
  EXPECT_FALSE(acceptSuggestion(h.e));
  setSuggestion(h.e, 7, "gh");
  ASSERT_TRUE(insert(h.e, "x"));
  EXPECT_TRUE(h.e.suggestion.empty());
  EXPECT_TRUE(h.e.view.inlays.empty());
}

// Each caret gets its own copy of the snippet, and typing replaces both selected placeholders
// together. The step forward reaches the final stops behind the dashes, at 4 and 9, and ends the
// session.
TEST(SnippetInsert, TwoCaretsFillBothPlaceholdersThenTabEnds) {
  Host h("a\nb");
  h.e.setSels({{1, 1, -1, 1}, {3, 3, -1, 2}}, 0);
  ASSERT_TRUE(insertSnippet(h.e, *ParseSnippet("${1:x}-$0"), {{1, 1, ""}, {3, 3, ""}}));
  EXPECT_EQ(h.e.buf()->String(), "ax-\nbx-");
  ASSERT_TRUE(h.e.snippet);
  EXPECT_EQ(h.e.selectedText(), "x\nx");
  ASSERT_TRUE(insert(h.e, "ab"));
  EXPECT_EQ(h.e.buf()->String(), "aab-\nbab-");
  ASSERT_TRUE(h.e.snippet);
  ASSERT_TRUE(stepSnippet(h.e, false));
  EXPECT_FALSE(h.e.snippet);
  std::vector<int64_t> heads;
  for (const sel& s : h.e.sels) heads.push_back(s.head);
  EXPECT_EQ(heads, (std::vector<int64_t>{4, 9}));

  // A snippet whose only stop is the final one leaves the caret there, with no session.
  Host one("^");
  ASSERT_TRUE(insertSnippet(one.e, *ParseSnippet("x"), {{0, 0, ""}}));
  EXPECT_EQ(one.e.sels[0].head, 1);
  EXPECT_FALSE(one.e.snippet);
  // More edits than selections are refused; so is a read-only editor.
  EXPECT_FALSE(insertSnippet(one.e, *ParseSnippet("$1"), {{0, 0, ""}, {1, 1, ""}}));
  one.e.o.readOnly = true;
  EXPECT_FALSE(insertSnippet(one.e, *ParseSnippet("$1"), {{0, 0, ""}}));
}

// Undo takes the placeholders out of the text, so the session must not outlive it.
TEST(SnippetInsert, AnUndoEndsTheSession) {
  Host h("^");
  ASSERT_TRUE(insertSnippet(h.e, *ParseSnippet("f(${1:a}, ${2:b})"), {{0, 0, ""}}));
  ASSERT_TRUE(h.e.snippet);
  ASSERT_TRUE(undo(h.e, false));
  EXPECT_FALSE(h.e.snippet);
  EXPECT_EQ(h.e.buf()->String(), "");
}

}  // namespace
}  // namespace kestrava::editor
