// A highlighter's optional capabilities take over folding, selection growth and bracket
// pairs; what a folder reports is taken only when it lies inside the text below its line.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/brackets.h"
#include "editor/core/cursors.h"
#include "editor/core/editor.h"
#include "editor/core/folding.h"
#include "editor/core/run.h"
#include "editor/document/buffer.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/language.h"

namespace kestrava::editor {
namespace {

struct capable final : syntax::Highlighter, syntax::Folder, syntax::SyntaxSelector, syntax::BracketMatcher {
  std::map<int64_t, int64_t> ends;
  std::optional<syntax::Range> enclosing;
  std::optional<std::pair<syntax::Range, syntax::Range>> pair;

  void Edit(const Snapshot&, const Snapshot&, const std::vector<Change>&) override {}
  bool Highlight(int64_t, Duration) override { return true; }
  bool Tokens(int64_t, std::string_view, std::vector<syntax::Token>&) override { return true; }
  std::optional<int64_t> FoldEnd(int64_t line) override {
    auto it = ends.find(line);
    if (it == ends.end()) return std::nullopt;
    return it->second;
  }
  std::optional<syntax::Range> Enclosing(int64_t, int64_t) override { return enclosing; }
  std::optional<std::pair<syntax::Range, syntax::Range>> EnclosingBrackets(int64_t, int64_t) override {
    return pair;
  }
};

struct Fixture {
  // Five lines at one indentation: no built-in rule folds any of them.
  explicit Fixture(std::string_view text = "a\nb\nc\nd\ne") : b(NewBuffer(text)) {
    lang = *syntax::LanguageFor("x.go");
    lang.Highlighter = [this](const Snapshot&, std::function<void()>) { return hl; };
    b->SetLanguage(&lang);
    e.init(b, nullptr, {});
    e.viewH = 200;
    e.r = {0, 0, 400, 200};
    e.view.followHighlighter();
  }
  std::shared_ptr<capable> hl = std::make_shared<capable>();
  syntax::Language lang;
  std::shared_ptr<Buffer> b;
  Editor e;
};

TEST(Capabilities, AFolderDecidesWhereItsEndLiesInsideTheText) {
  Fixture f;
  f.hl->ends = {{0, 2}, {1, 1}, {2, 4}, {3, 99}, {4, 5}};
  struct Case {
    int line;
    std::optional<int> end;
  } cases[] = {
      {0, 2},             // taken as reported
      {1, std::nullopt},  // not below its line
      {2, 4},             // the last line
      {3, std::nullopt},  // past the last line
      {4, std::nullopt},  // the last line folds nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldEnd(f.e, c.line), c.end) << c.line;
    EXPECT_EQ(foldable(f.e, c.line), c.end.has_value()) << c.line;
  }
  // Fold-all takes the folder's ranges, although the lines are not indented; the first
  // ends on the line the second starts at, so it still counts as open there.
  EXPECT_EQ(foldRanges(f.e), (std::vector<foldRange>{{0, 2, 1}, {2, 4, 2}}));
  toggleFoldLine(f.e, 3);
  EXPECT_TRUE(f.e.folds.empty());
  toggleFoldLine(f.e, 2);
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{2, 4}}));
}

TEST(Capabilities, ASyntaxSelectorGrowsOnlyToARangeThatHoldsMore) {
  Fixture f("alpha beta\ngamma");
  using span = std::pair<int64_t, int64_t>;
  struct Case {
    syntax::Range enclosing;
    int64_t s, e;
    span want;
  } cases[] = {
      {{0, 16}, 6, 8, {0, 16}},  // the selector's range
      {{6, 8}, 6, 8, {0, 10}},   // no more than the selection: the line
      {{7, 16}, 6, 8, {0, 10}},  // does not hold the selection
      {{7, 7}, 7, 7, {6, 10}},   // an empty range at a caret: the word
  };
  for (const Case& c : cases) {
    f.hl->enclosing = c.enclosing;
    EXPECT_EQ(larger(f.e, c.s, c.e), c.want) << c.enclosing.Start << " " << c.enclosing.End;
  }
}

TEST(Capabilities, ABracketMatcherAnswersUnchanged) {
  Fixture f("(ab)");
  f.hl->pair = std::pair{syntax::Range{0, 2}, syntax::Range{2, 4}};
  std::optional<bracketRanges> r = bracketsAround(f.e, 1, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, (syntax::Range{0, 2}));
  EXPECT_EQ(r->second, (syntax::Range{2, 4}));
  // moveToBracket goes by the pair's ranges, even one that ends before the caret.
  f.hl->pair = std::pair{syntax::Range{0, 1}, syntax::Range{1, 2}};
  f.e.setSels({f.e.newSel(3, 3)}, 0);
  EXPECT_TRUE(run(f.e, Command::MoveToBracket));
  EXPECT_EQ(f.e.sels[0].head, 2);
  f.hl->pair.reset();
  EXPECT_FALSE(bracketsAround(f.e, 1, 1));
}

}  // namespace
}  // namespace kestrava::editor
