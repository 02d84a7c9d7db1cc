// Completion items, snippets, hover texts, word bounds and server edits without a server.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/lang/completion_view.h"
#include "app/lang/lsp_assist.h"
#include "app/testing/headless_app.h"
#include "i18n/doc_key.h"
#include "lsp/trim.h"

namespace kestrava::app {
namespace {

// Checks the pure text steps between a language server's answers and the editor, then two App
// methods that work on a buffer. Server completion items go through completionKind,
// plainSnippetText and toEditorCompletion, which share a snippet cache that outlives a single
// test. Hover Markdown goes through markdownToText and splitHoverDoc, and translateHover hands the
// prose to a callback that stands in for the translator and records what it was asked. The last
// tests put an in-memory document into a headless app and call wordBounds and applyEdits on it
// directly.
TEST(Completion, KindOfEveryServerKind) {
  using K = editor::CompletionKind;
  // Index = server kind; 0 stands for an item without a kind.
  const K want[26] = {editor::CompletionOther,    editor::CompletionOther,    editor::CompletionMethod,
                      editor::CompletionFunction, editor::CompletionFunction, editor::CompletionField,
                      editor::CompletionVariable, editor::CompletionType,     editor::CompletionType,
                      editor::CompletionModule,   editor::CompletionField,    editor::CompletionField,
                      editor::CompletionVariable, editor::CompletionKeyword,  editor::CompletionKeyword,
                      editor::CompletionSnippet,  editor::CompletionOther,    editor::CompletionOther,
                      editor::CompletionOther,    editor::CompletionOther,    editor::CompletionConstant,
                      editor::CompletionConstant, editor::CompletionType,     editor::CompletionOther,
                      editor::CompletionOther,    editor::CompletionType};
  // The kind doubles as the index into want, so the order of the table matters: kind 9, for
  // example, must give a module.
  for (int k = 0; k <= 25; k++) EXPECT_EQ(completionKind(k), want[k]) << "server kind " << k;
  // Numbers just outside the table on either side must fall back to Other, since a server may send
  // a kind the editor has no entry for.
  EXPECT_EQ(completionKind(26), editor::CompletionOther);
  EXPECT_EQ(completionKind(-1), editor::CompletionOther);
}

TEST(Completion, TextToInsert) {
  struct Case {
    const char* name;
    std::optional<std::string> edit;
    std::string insertText;
    std::string want;
  } cases[] = {
      {"the edit's text first", "fromEdit", "fromInsert", "fromEdit"},
      {"an empty edit text gives the insert text", "", "fromInsert", "fromInsert"},
      {"the insert text without an edit", std::nullopt, "fromInsert", "fromInsert"},
      {"the label when neither is given", std::nullopt, "", "Label"},
  };
  for (const Case& c : cases) {
    lsp::CompletionItem it;
    it.Label = "Label";
    it.Detail = "func()";
    it.FilterText = "lab";
    it.Kind = 13;
    it.InsertText = c.insertText;
    // An empty string still sets TextEdit, unlike nullopt, so the second case shows that an edit
    // being present is not enough: its text must be non-empty to win over InsertText.
    if (c.edit) it.TextEdit = lsp::TextEdit{{{0, 0}, {0, 9}}, *c.edit};
    const editor::Completion got = toEditorCompletion(it);
    EXPECT_EQ(got.Insert, c.want) << c.name;
    EXPECT_EQ(got.Label, "Label");
    EXPECT_EQ(got.Detail, "func()");
    EXPECT_EQ(got.FilterText, "lab");
    EXPECT_EQ(got.Kind, editor::CompletionKeyword);  // an enum shows as a keyword
    EXPECT_EQ(got.Snippet, nullptr);
  }
}

// Tab stops without text vanish, placeholders and variables leave their default, and a choice
// leaves its first option. Defaults may nest: in "f(${1:outer ${2:inner}} x)" the inner one gives
// "inner", the outer one "outer inner", and the result is "f(outer inner x)". An escaped brace
// does not close a placeholder, so "${1:a\}b}" gives "a}b". Input that is cut short, such as
// "g(${1:abc", a final "$" or a final backslash, stays as written.
TEST(Completion, PlainSnippetText) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Println(${1:a ...any})$0", "Println(a ...any)"},
      {"f(${1:outer ${2:inner}} x)", "f(outer inner x)"},
      {"g(${1:abc", "g(${1:abc"},
      {"cost$", "cost$"},
      {"${1|one,two,three|}!", "one!"},
      {"\\$HOME and \\}", "$HOME and }"},
      {"a$1b${2}c", "abc"},
      {"${TM_FILENAME:file.go}", "file.go"},
      {"tail\\", "tail\\"},
      {"${1:a\\}b}", "a}b"},
  };
  for (const Case& c : cases) EXPECT_EQ(plainSnippetText(c.in), c.want) << c.in;
}

TEST(Completion, SnippetsParsedOnceAndRefusedOnesInsertedPlain) {
  // The cache lives for the process: texts of their own in every run of this test.
  static int run = 0;
  // The tail stands after $0 as ordinary text, so it makes the cache key new for each run yet
  // comes through parsing unchanged.
  const std::string tail = " // " + std::to_string(++run);
  lsp::CompletionItem it;
  it.Label = "Printf";
  it.InsertTextFormat = 2;
  it.InsertText = "Printf(${1:format string}, ${2:a ...any})$0" + tail;
  // The parse counter covers the whole process, so only its growth from here can be compared, not
  // its value.
  const int64_t before = snippetParses();
  editor::Completion a = toEditorCompletion(it);
  ASSERT_NE(a.Snippet, nullptr);
  EXPECT_EQ(a.Snippet->Text(), "Printf(format string, a ...any)" + tail);
  // Compares pointers, not texts: the second conversion must hand out the same parsed object.
  EXPECT_EQ(toEditorCompletion(it).Snippet, a.Snippet);  // the cache's own
  EXPECT_EQ(snippetParses(), before + 1);

  // A variable: the editor's parser refuses it; plain text, and no second parse.
  it.Label = "file";
  it.InsertText = "name := \"${TM_FILENAME:main.go}\"" + tail;
  // The second round shows that a refusal is remembered too. Both rounds together add one parse,
  // which takes the count from before + 1 to before + 2.
  for (int i = 0; i < 2; i++) {
    editor::Completion b = toEditorCompletion(it);
    EXPECT_EQ(b.Snippet, nullptr);
    EXPECT_EQ(b.Insert, "name := \"main.go\"" + tail);
  }
  EXPECT_EQ(snippetParses(), before + 2);

  // Not a snippet: taken as it is, never parsed.
  it.InsertTextFormat = 1;
  // Read as a snippet this would shrink to "x", so keeping "${1}" shows that the format, not the
  // look of the text, decides.
  it.InsertText = "x${1}";
  EXPECT_EQ(toEditorCompletion(it).Insert, "x${1}");
  EXPECT_EQ(snippetParses(), before + 2);
}

// Fence lines go, while the code between them keeps its backslashes. Outside code a backslash is
// dropped only before ASCII punctuation, so "\_" becomes "_" but "\a" and "\é" stay. Other
// Markdown, such as emphasis and links, passes through as it is.
TEST(Hover, MarkdownToText) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"```go\nfunc Open(name string) (*File, error)\n```", "func Open(name string) (*File, error)\n"},
      {"Open opens O\\_RDONLY and returns \\*PathError\\.", "Open opens O_RDONLY and returns *PathError."},
      {"```go\nx := `a\\_b`\n```\nsee a\\_b", "x := `a\\_b`\n\nsee a_b"},
      {"keeps \\a \\é and \\\\ once", "keeps \\a \\é and \\ once"},
      {"*bold* [link](http://x)", "*bold* [link](http://x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownToText(c.in), c.want) << c.in;
}

TEST(Hover, SplitAndTranslate) {
  const std::string text = "func Open(name string) (*File, error)\n\nOpen opens the named file.\n  It fails.  \n\n"
                           "[os.Open on pkg.go.dev](https://pkg.go.dev/os#Open)";
  // The six lines are signature, blank, two of prose, blank and link. Prose lines are trimmed and
  // joined with a newline, and first is the index of the first prose line, here 2.
  const hoverDoc d = splitHoverDoc(text);
  EXPECT_EQ(d.prose, "Open opens the named file.\nIt fails.");
  EXPECT_EQ(d.first, 2);
  EXPECT_EQ(d.lines.size(), 6u);
  EXPECT_EQ(d.isProse, (std::vector<bool>{false, false, true, true, false, false}));

  std::vector<std::string> asked;
  // Answers only for the exact joined prose and echoes anything else, which translateHover takes
  // as "no translation".
  auto zh = [&](const std::string& s) {
    asked.push_back(s);
    return s == d.prose ? std::string("Open 打开指定的文件。失败时返回错误。") : s;
  };
  EXPECT_EQ(translateHover(text, zh), "func Open(name string) (*File, error)\n\nOpen 打开指定的文件。失败时返回错误。\n\n"
                                      "[os.Open on pkg.go.dev](https://pkg.go.dev/os#Open)");
  EXPECT_EQ(asked, std::vector<std::string>{d.prose});

  // A signature alone is never sent; an unchanged answer leaves the text as it was.
  asked.clear();
  EXPECT_EQ(translateHover("func f()\n\n", zh), "func f()\n\n");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(translateHover("Other prose.", zh), "Other prose.");
  EXPECT_EQ(asked, std::vector<std::string>{"Other prose."});

  // Outside the workbench's translation the text passes unchanged.
  testing::HeadlessApp h;
  EXPECT_EQ(h->hoverTranslation(text), text);
}

// gopls's hover of a type: its code (fields and methods) in the Go block, then the prose.
const char kMutexHover[] =
    "```go\ntype Mutex struct {\n\tstate int32\n\tsema  uint32\n}\n\nfunc (*sync.Mutex).Lock()\n"
    "func (*sync.Mutex).Unlock()\n```\n\nA Mutex is a mutual exclusion lock.\n\nA Mutex must not be copied, n \\< m.\n"
    "\n\n[`sync.Mutex` on pkg.go.dev](https://pkg.go.dev/sync#Mutex)";

TEST(Hover, TheCodeBlockIsNotProse) {
  const std::string text(lsp::trimSpace(markdownToText(kMutexHover)));
  const std::vector<bool> code = hoverCodeLines(kMutexHover);
  // The marks are computed from the raw Markdown but used as indexes into the trimmed plain text,
  // so both must agree on the number of lines, here 15.
  ASSERT_EQ(code.size(), size_t(std::count(text.begin(), text.end(), '\n') + 1));
  std::vector<bool> want(15, false);
  std::fill_n(want.begin(), 7, true);  // the block's seven lines, its blank one included
  EXPECT_EQ(code, want);
  std::vector<std::string> asked;
  auto zh = [&](const std::string& s) {
    asked.push_back(s);
    return std::string("Mutex 是互斥锁。");
  };
  EXPECT_EQ(translateHover(text, zh, code),
            "type Mutex struct {\n\tstate int32\n\tsema  uint32\n}\n\nfunc (*sync.Mutex).Lock()\nfunc (*sync.Mutex).Unlock()\n"
            "\n\nMutex 是互斥锁。\n\n\n\n[`sync.Mutex` on pkg.go.dev](https://pkg.go.dev/sync#Mutex)");
  EXPECT_EQ(asked, std::vector<std::string>{"A Mutex is a mutual exclusion lock.\nA Mutex must not be copied, n < m."});
  // Without the marks every line of the block would be prose as well.
  EXPECT_EQ(splitHoverDoc(text).first, 0);
}

TEST(Hover, CompletionAndHoverOfOneDeclarationAskTheSameText) {
  // errors.Is: gopls's hover (Markdown, paragraphs on one line) and its completion item's
  // documentation (the comment as written), both with a code line of an example.
  const char hover[] =
      "```go\nfunc errors.Is(err error, target error) bool\n```\n\nIs reports whether any error in err's chain "
      "matches target.\n\nFor example, if MyError defines\n\n\tfunc (m MyError) Is(target error) bool { return target "
      "== fs.ErrExist }\n\nthen Is(MyError{}, fs.ErrExist) returns true.\n\n\n[`errors.Is` on "
      "pkg.go.dev](https://pkg.go.dev/errors#Is)";
  const std::string completion =
      "Is reports whether any error in err's chain\nmatches target.\n\nFor example, if MyError defines\n\n\tfunc (m "
      "MyError) Is(target error) bool { return target == fs.ErrExist }\n\nthen Is(MyError{}, fs.ErrExist) returns true.\n";
  std::vector<std::string> asked;
  auto zh = [&](const std::string& s) {
    // The raw requests differ, because the completion's comment breaks its first sentence over two
    // lines. Only the normalized key, with whitespace folded to single blanks, can match.
    asked.push_back(i18n::normDocKey(s));
    return std::string("Is 报告……");
  };
  const std::string text(lsp::trimSpace(markdownToText(hover)));
  EXPECT_NE(translateHover(text, zh, hoverCodeLines(hover)), text);
  // The answer stands at the first prose line and the later prose lines are dropped. The two blank
  // lines before the tab-indented code survive, while the blank end after it is trimmed.
  EXPECT_EQ(completionDocText(completion, zh), "Is 报告……\n\n\n\tfunc (m MyError) Is(target error) bool { return target == fs.ErrExist }");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], asked[1]);
  EXPECT_EQ(asked[0], "Is reports whether any error in err's chain matches target. For example, if MyError defines then "
                      "Is(MyError{}, fs.ErrExist) returns true.");
  // Untranslated documentation is shown as it came.
  EXPECT_EQ(completionDocText(completion, [](const std::string& s) { return s; }), completion);
}

// Registers a document with the app without writing a file. Repeated calls add further documents
// under the same path, so callers work with the returned pointer.
std::shared_ptr<Doc> docOf(testing::HeadlessApp& h, std::string_view text) {
  auto d = h->newDoc(h.home() + "/a.go", editor::NewBuffer(text));
  h->docs.push_back(d);
  return d;
}

TEST(Edits, WordBounds) {
  testing::HeadlessApp h;
  const std::string text = "x := foo_1 +  bar\n";
  auto d = docOf(h, text);
  struct Case {
    const char* name;
    int64_t offset;
    std::pair<int64_t, int64_t> want;
  } cases[] = {
      {"inside", 7, {5, 10}},
      {"just after, a blank following", 10, {5, 10}},
      {"between two blanks", 13, {13, 13}},
      {"at the line's start", 0, {0, 1}},
      {"past the text", 40, {40, 40}},
      {"before the text", -1, {-1, -1}},
  };
  // Bounds are half-open byte offsets: foo_1 covers 5 to 10, and a caret at 10 still belongs to
  // it. With no word on either side, or an offset outside the text, the result is an empty range
  // at the given offset, not clamped.
  for (const Case& c : cases) EXPECT_EQ(h->wordBounds(*d, c.offset), c.want) << c.name;
}

// Lines and characters count from zero, and characters are UTF-16 units as in the protocol: the
// emoji in the astral case takes two, so character 2 is the "x" after it.
lsp::TextEdit edit(int64_t l1, int64_t c1, int64_t l2, int64_t c2, std::string text) {
  return {{{l1, c1}, {l2, c2}}, std::move(text)};
}

// Positions refer to the text before any of the edits, whatever order the list has. Ranges may
// touch, as [0,2) and [2,4) do, but one overlap, as of [0,3) and [2,4), refuses the whole list. At
// a shared start the list's order decides: an insertion listed after a replacement lands behind
// the new text, giving "AB<".
TEST(Edits, ApplyEdits) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<lsp::TextEdit> edits;
    std::string want;
  } cases[] = {
      {"two places of one line, each at its old offsets", "a := b + c\n",
       {edit(0, 0, 0, 1, "first"), edit(0, 9, 0, 10, "second")}, "first := b + second\n"},
      {"insertions at one place keep the list's order", "f()\n", {edit(0, 2, 0, 2, "x"), edit(0, 2, 0, 2, "y")},
       "f(xy)\n"},
      {"an insertion before a replacement at its start", "ab\n", {edit(0, 0, 0, 0, "<"), edit(0, 0, 0, 2, "AB")},
       "<AB\n"},
      {"adjacent edits", "abcd", {edit(0, 2, 0, 4, "CD"), edit(0, 0, 0, 2, "AB")}, "ABCD"},
      {"across lines, after an astral character", "\xF0\x9F\x98\x80x\nyz\n", {edit(0, 2, 1, 1, "-")},
       "\xF0\x9F\x98\x80-z\n"},
      {"overlapping ranges: nothing applied", "abcdef", {edit(0, 0, 0, 3, "X"), edit(0, 2, 0, 4, "Y")}, "abcdef"},
      {"a replacement before an insertion at its start", "ab\n", {edit(0, 0, 0, 2, "AB"), edit(0, 0, 0, 0, "<")},
       "AB<\n"},
      {"two ranges from one start overlap", "abc", {edit(0, 0, 0, 1, "X"), edit(0, 0, 0, 2, "Y")}, "abc"},
  };
  testing::HeadlessApp h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new buffer for each case, so the undo history checked below holds nothing but this case's
    // edits.
    auto d = docOf(h, c.text);
    const uint64_t v = d->buf->Version();
    h->applyEdits(*d, c.edits);
    EXPECT_EQ(d->buf->String(), c.want);
    // Equal texts mark the refused cases. The version must stand still as well, since an edit that
    // was applied and then reverted would leave the same text.
    if (c.want == c.text) {
      EXPECT_EQ(d->buf->Version(), v);
      continue;
    }
    ASSERT_TRUE(d->buf->Undo());
    EXPECT_EQ(d->buf->String(), c.text);  // one undo step
    EXPECT_FALSE(d->buf->CanUndo());
  }
}

}  // namespace
}  // namespace kestrava::app
