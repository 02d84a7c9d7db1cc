// Completion, hover, go to definition and formatting against the scripted fake server: what
// each answer (or error) does to the editor, and answers that come too late for the text.
#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "app/testing/headless_app.h"
#include "editor/document/buffer.h"
#include "lsp/uri.h"

namespace kestrava::app {
namespace {

using testing::lspSession;

// Reads the rows through filtered, which holds indexes into items. A list that is not shown gives
// the same empty result as one without rows.
std::vector<std::string> labels(Doc& d) {
  std::vector<std::string> out;
  const editor::completions& c = d.st.ed().complete;
  if (!c.shown) return out;
  for (int i : c.filtered) out.push_back(c.items[size_t(i)].Label);
  return out;
}

// The caret at the end of "fo" in the text, and the request the editor would make there.
editor::CompletionRequest askAt(Doc& d, int64_t offset, std::string prefix) {
  d.st.GoTo(d.buf->Pos(offset));
  // Carries the buffer's version at this moment; complete drops an answer when the version has
  // moved on by the time it is posted.
  return {offset, std::move(prefix), d.buf->Version(), false};
}

const char kText[] = "package a\n\nvar foo_1, foobar = 1, 2\n\nfunc f() { fo }\n";

// Takes complete through its branch for a missing or empty answer. The word at the caret, "fo", is
// in no expected list because wordsBut leaves it out.
TEST(AssistFake, EmptyOrFailedCompletionFallsBackToTheBuffersWords) {
  struct Case {
    const char* name;
    const char* answer;
    std::string prefix;
    bool edited;  // the buffer changes before the answer arrives
    std::vector<std::string> want;
  } cases[] = {
      {"no items", R"js({"result": []})js", "fo", false, {"foo_1", "foobar"}},
      {"a null answer", R"js({"result": null})js", "fo", false, {"foo_1", "foobar"}},
      {"an error", R"js({"error": "busy"})js", "fo", false, {"foo_1", "foobar"}},
      {"no prefix", R"js({"result": []})js", "", false, {}},
      {"an edit meanwhile", R"js({"error": "busy"})js", "fo", true, {}},
  };
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.fake.control("textDocument_completion.json", c.answer);
    // A new file for each case, so an edit or an open list from one case cannot reach the next.
    auto d = s.loadOpened("w" + std::to_string(n++) + ".go", kText);
    ASSERT_TRUE(d);
    // With the prefix "fo" the caret is right after it; with an empty prefix it moves back two
    // bytes, to just before "fo". The prefix is thus the text that precedes the caret in both
    // cases.
    const int64_t caret = int64_t(std::string_view(kText).find(" }")) - int64_t(2 - c.prefix.size());
    s->complete(*d, askAt(*d, caret, c.prefix));
    // Made before settle runs the posted answer, so the version check is sure to see the edit.
    if (c.edited) d->buf->Edit({{0, 0, "// x\n"}});
    ASSERT_TRUE(s.h.settle());
    EXPECT_EQ(labels(*d), c.want);
  }
  // The case without a prefix counts too: complete asks the server first and looks at the prefix
  // only when no items come back.
  EXPECT_EQ(s.fake.count("request", "gopls"), std::size(cases));
}

// Typing in front of a word (here "1" before "package"): the word the caret stands in is not
// offered back, so Enter breaks the line instead of inserting a copy of the word.
TEST(AssistFake, TheWordAtTheCaretIsNotOffered) {
  testing::HeadlessApp h;
  h->setRoot(h.home());
  const std::string text = "var typed = 1package main\nvar packed, one1 = 2, 3\n";
  auto doc = h->newDoc(h.home() + "/w.txt", editor::NewBuffer(text));
  h->docs.push_back(doc);
  const int64_t caret = int64_t(text.find("package"));
  // A text file has no language server here, so the words are shown within this call and nothing
  // has to settle.
  h->complete(*doc, askAt(*doc, caret, "1"));
  // "1package" also contains the prefix but is the word around the caret, from its start to its
  // end, so only "one1" remains.
  EXPECT_EQ(labels(*doc), std::vector<std::string>{"one1"});
}

TEST(AssistFake, CompletionListKeepsTheServersOrderUnlessTheTextMoved) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  // The sortText values would put "for" first, so the expected order shows that they are not used.
  // insertTextFormat 2 marks the insert text as a snippet.
  s.fake.control("textDocument_completion.json", R"js({"result": {"isIncomplete": false, "items": [
      {"label": "format", "kind": 3, "insertTextFormat": 2, "insertText": "format(${1:x})", "sortText": "2"},
      {"label": "for", "kind": 14, "sortText": "1"}]}})js");
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "unchanged");
    auto d = s.loadOpened(edited ? "b.go" : "a.go", kText);
    ASSERT_TRUE(d);
    const int64_t caret = int64_t(std::string_view(kText).find(" }"));
    s->complete(*d, askAt(*d, caret, "fo"));
    if (edited) d->buf->Edit({{0, 0, "// x\n"}});
    ASSERT_TRUE(s.h.settle());
    if (edited) {
      EXPECT_TRUE(labels(*d).empty());
      continue;
    }
    const editor::completions& got = d->st.ed().complete;
    ASSERT_EQ(got.items.size(), 2u);
    EXPECT_EQ(got.items[0].Label, "format");
    ASSERT_NE(got.items[0].Snippet, nullptr);
    // The placeholder ${1:x} contributes its default text, x.
    EXPECT_EQ(got.items[0].Snippet->Text(), "format(x)");
    // The list is anchored at the start of the prefix, two bytes before the caret, so that
    // accepting an item replaces "fo".
    EXPECT_EQ(got.at, caret - 2);
    // The server was asked at the caret of the text it was sent.
    const auto req = s.fake.lines("request");
    ASSERT_FALSE(req.empty());
    EXPECT_EQ(req.back()[4], "4");
    EXPECT_EQ(req.back()[5], "13");
  }
}

TEST(AssistFake, HoverRangeOrTheIdentifier) {
  struct Case {
    const char* name;
    std::string answer;
    std::string at;  // the hover is asked at the first character of this in the text
    std::string marked;
    std::string text;
  } cases[] = {
      {"no range: the identifier", R"js({"result": {"contents": {"kind": "markdown", "value": "```go\nvar foo_1 int\n```"}}})js",
       "o_1,", "foo_1", "var foo_1 int"},
      {"the server's range", R"js({"result": {"contents": "x \\*y", "range": {"start": {"line": 4, "character": 5},
       "end": {"line": 4, "character": 8}}}})js", "o_1,", "f()", "x *y"},
  };
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", kText);
  ASSERT_TRUE(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.fake.control("textDocument_hover.json", c.answer);
    s->hover(*d, {int64_t(std::string_view(kText).find(c.at)), d->buf->Version()});
    ASSERT_TRUE(s.h.settle());
    const editor::hover& h = d->st.ed().hover;
    ASSERT_TRUE(h.shown);
    EXPECT_EQ(d->buf->Slice(h.start, h.end), c.marked);
    EXPECT_EQ(h.text, c.text);
  }
  // Nothing to show: the card stays as it was.
  s.fake.control("textDocument_hover.json", R"js({"result": {"contents": "```go\n```"}})js");
  // Closed first, so that a card shown afterwards could only come from this request. Without its
  // fence markers the answer is empty, and hover returns before posting anything.
  d->st.ed().hover.close();
  s->hover(*d, {3, d->buf->Version()});
  ASSERT_TRUE(s.h.settle());
  EXPECT_FALSE(d->st.ed().hover.shown);
}

TEST(AssistFake, DefinitionInAnotherFile) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  const std::string other = "package a\n\n// \xF0\x9F\x98\x80 Target is here\nfunc Target() {}";
  testing::writeFile(s.root + "/b.go", other);
  const std::string uri = lsp::PathToURI(s.root + "/b.go");
  auto d = s.loadOpened("a.go", kText);
  ASSERT_TRUE(d);
  struct Case {
    const char* name;
    int line, character;
    editor::Pos want;
  } cases[] = {
      {"past a character above U+FFFF", 2, 6, {2, 8}},
      {"beyond the last line", 40, 5, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The jump of the round before left b.go active; without this the check on doc() could pass
    // with no jump at all.
    s->active = d->path;
    s.fake.control("textDocument_definition.json",
                   Sprintf(R"js({"result": [{"uri": "%s", "range": {"start": {"line": %d, "character": %d},
                           "end": {"line": %d, "character": %d}}}]})js",
                           uri, c.line, c.character, c.line, c.character));
    s->definition(*d, 12);
    ASSERT_TRUE(s.h.settle());
    Doc* target = s->doc();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->path, s.root + "/b.go");
    EXPECT_EQ(target->st.CursorPos(), c.want);
  }
  // A file that cannot be opened: an error box, the active document unchanged.
  s->active = d->path;
  s.fake.control("textDocument_definition.json", Sprintf(R"js({"result": [{"uri": "%s", "range": {"start":
      {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}}]})js", lsp::PathToURI(s.root + "/gone.go")));
  s->definition(*d, 12);
  ASSERT_TRUE(s.h.settle());
  // loadDoc fails for the file that was never written, and openAt returns after the error box
  // without moving the caret.
  EXPECT_EQ(s->active, d->path);
  const auto msgs = s.h.window().record().messages;
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().title, "无法打开");
}

TEST(AssistFake, FormatDocumentOnlyOnTheTextItWasAskedFor) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  // The first edit replaces the space after "{" and the second the space before "}". Both ranges
  // refer to the text as sent, so they are applied from the back: the first adds a byte, which
  // would otherwise shift the second.
  s.fake.control("textDocument_formatting.json", R"js({"result": [
      {"range": {"start": {"line": 4, "character": 10}, "end": {"line": 4, "character": 11}}, "newText": "\n\t"},
      {"range": {"start": {"line": 4, "character": 13}, "end": {"line": 4, "character": 14}}, "newText": "\n"}]})js");
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "unchanged");
    auto d = s.loadOpened(edited ? "b.go" : "a.go", kText);
    ASSERT_TRUE(d);
    s->FormatCurrent();
    if (edited) d->buf->Edit({{0, 0, "// x\n"}});
    ASSERT_TRUE(s.h.settle());
    const std::string formatted = "package a\n\nvar foo_1, foobar = 1, 2\n\nfunc f() {\n\tfo\n}\n";
    // In the edited round the version no longer matches, so the whole answer is dropped and only
    // the inserted comment line is new.
    EXPECT_EQ(d->buf->String(), edited ? "// x\n" + std::string(kText) : formatted);
  }
}

TEST(AssistFake, SavingOrganisesImportsAndFormatsThroughTheServer) {
  lspSession s({"go.mod"}, {"gopls"});
  s->clock = &SystemClock();  // the requests' deadline is on the connection's clock
  s->set.OrganizeImports = true;
  s->set.FormatOnSave = true;
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", "package a\n\nfunc f() {  }\n");
  ASSERT_TRUE(d);
  const std::string uri = d->uri;
  s.fake.control("textDocument_codeAction.json", Sprintf(R"js({"result": [{"title": "Organize Imports",
      "kind": "source.organizeImports", "edit": {"changes": {"%s": [{"range": {"start": {"line": 1, "character": 0},
      "end": {"line": 1, "character": 0}}, "newText": "import \"os\"\n"}]}}}]})js", uri));
  s.fake.control("textDocument_formatting.json", R"js({"result": [{"range": {"start": {"line": 3, "character": 10},
      "end": {"line": 3, "character": 12}}, "newText": ""}]})js");
  s->saveDoc(*d);
  // The file is read only after this, because saving waits for the answers to both requests.
  ASSERT_TRUE(s.h.settle());
  EXPECT_EQ(testing::readFile(s.root + "/a.go"), "package a\nimport \"os\"\n\nfunc f() {}\n");
  // The server formatted the text with the imports in it: the sync came first.
  EXPECT_EQ(s.fake.count("request", "gopls"), 2u);
}

}  // namespace
}  // namespace kestrava::app
