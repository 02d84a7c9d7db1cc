// Find references and rename symbol: the previews and labels of the reference rows, the
// palette they open, the rename dialog, and the rename's edits across open and unopened
// files, against the scripted fake server.
#include "app/lang/rename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/lang/edits_fixture.h"
#include "app/palette/palette.h"
#include "base/format.h"
#include "editor/document/buffer.h"
#include "i18n/catalog.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "lsp/uri.h"
#include "sys/files.h"

namespace kestrava::app {
namespace {

using i18n::T;
using testing::alerts;
using testing::has;
using testing::lspSession;
using testing::paramsOf;

kit::testing::FakeImageDecoder decoder;  // the dialog's close icon

// The cut counts code points after trimming, and the ellipsis is added only when text remains, so
// a line of exactly 140 characters comes back unchanged. In the case that starts with 0xFF, that
// byte and the 139 letters use up the 140, which leaves 0xFE to be replaced by the ellipsis. The
// case with 0xC3 before z shows that a broken sequence consumes one byte and keeps the letter
// after it.
TEST(References, PreviewOfALine) {
  const std::string e = "\xC3\xA9";  // é
  std::string many;
  // Each character takes two bytes, so the line holds 400 bytes; a cut at 140 bytes would keep
  // only 70 characters and fail the case.
  for (int i = 0; i < 200; i++) many += e;
  std::string manyCut;
  for (int i = 0; i < 140; i++) manyCut += e;
  const struct {
    const char* name;
    std::string line, want;
  } cases[] = {
      {"white space around", " \t x := 1 \xE3\x80\x80", "x := 1"},
      {"a CR LF line", "return nil\r", "return nil"},
      {"5,000 bytes", std::string(5000, 'a'), std::string(140, 'a') + "…"},
      {"exactly 140", std::string(140, 'b'), std::string(140, 'b')},
      {"140 code points, not bytes", many, manyCut + "…"},
      {"invalid bytes each one character", "\xFF" + std::string(139, 'c') + "\xFE", "\xEF\xBF\xBD" + std::string(139, 'c') + "…"},
      {"an invalid byte inside", "a\xC3z", "a\xEF\xBF\xBDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(previewOf(c.line), c.want) << c.name;
}

TEST(References, LinesOfAFileAreReadOnce) {
  testing::HeadlessApp h;
  const std::string path = h.home() + "/a.go";
  testing::writeFile(path, "one\r\n  two\nthree");
  lineCache cache;
  EXPECT_EQ(linePreview(cache, path, 2), "two");
  testing::writeFile(path, "changed");
  EXPECT_EQ(linePreview(cache, path, 3), "three") << "the cache's copy of the file";
  // Lines count from 1 and the cached text has three, so 0 and 4 are the nearest misses on either
  // side.
  EXPECT_EQ(linePreview(cache, path, 0), "");
  EXPECT_EQ(linePreview(cache, path, 4), "");
  EXPECT_EQ(linePreview(cache, h.home() + "/none.go", 1), "");
}

// Containment goes by whole path components and by case: /w/proj2 merely shares a prefix with
// /w/proj, and /W differs from /w, so both keep their full path. A trailing slash on the root
// changes nothing, and for the root "/" just the one leading character is dropped.
TEST(References, LabelsRelativeToTheRoot) {
  const struct {
    const char* root;
    const char* path;
    const char* want;
  } cases[] = {
      {"/w/proj", "/w/proj/sub/a.go", "sub/a.go"},  {"/w/proj/", "/w/proj/a.go", "a.go"},
      {"/w/proj", "/w/proj2/a.go", "/w/proj2/a.go"}, {"/w/proj", "/W/proj/a.go", "/W/proj/a.go"},
      {"/w/proj", "/usr/lib/go/src/fmt/print.go", "/usr/lib/go/src/fmt/print.go"},
      {"", "/w/a.go", "/w/a.go"},                  {"/", "/w/a.go", "w/a.go"},
  };
  for (const auto& c : cases) EXPECT_EQ(refLabel(c.root, c.path), c.want) << c.root << " " << c.path;
}

// Line and character are zero-based as in the protocol, so rows show line + 1. The range ends
// three characters on, the length of Old.
std::string location(const std::string& uri, int line, int character) {
  return Sprintf(R"({"uri": "%s", "range": {"start": {"line": %d, "character": %d}, "end": {"line": %d,
      "character": %d}}})", uri, line, character, line, character + 3);
}

TEST(ReferencesFake, RowsInTheServersOrder) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  const std::string outside = s.h.home() + "/elsewhere/o.go";
  testing::writeFile(outside, "package o\n\tuse(Old)\n");
  // The match sits at column 5000, far beyond the cut: the preview still starts at the beginning
  // of the line and does not move to the match.
  testing::writeFile(s.root + "/sub/b.go", "package a\n\n" + std::string(5000, 'x') + "Old\n");
  auto d = s.loadOpened("a.go", "package a\n\nfunc Old() {}\n");
  ASSERT_TRUE(d);
  // The caret is inside Old, which spans columns 5 to 8; this position, not the start of the word,
  // is what the request must carry.
  d->st.GoTo({2, 6});
  // Four locations give three rows: the second URI has a broken percent escape, yields no path and
  // is dropped without disturbing the order of the others.
  s.fake.control("textDocument_references.json",
                 Sprintf(R"({"result": [%s, %s, %s, %s]})", location(lsp::PathToURI(s.root + "/sub/b.go"), 2, 5000),
                         location("file:///bad%zz", 0, 0), location(d->uri, 2, 5),
                         location(lsp::PathToURI(outside), 1, 5)));
  s->FindReferences();
  // The answer is fetched in a task and its rows are posted back, so the palette can be checked
  // only after both have run.
  ASSERT_TRUE(s.h.settle());
  ASSERT_TRUE(s->pal.open && s->pal.refs);
  struct row {
    std::string label;
    int64_t line;
    std::string text;
    bool operator==(const row&) const = default;
  };
  std::vector<row> got;
  for (const paletteItem& it : s->pal.items) got.push_back({it.Label, it.Line, it.Text});
  const std::vector<row> want = {{"sub/b.go", 3, std::string(140, 'x') + "…"},
                                 {"a.go", 3, "func Old() {}"},
                                 {outside, 2, "use(Old)"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(s->pal.items[2].Path, outside);
  EXPECT_EQ(s->pal.refsAll.size(), 3u);
  EXPECT_TRUE(has(paramsOf(s.fake, "textDocument/references").at(0),
                  R"({"context":{"includeDeclaration":true},"position":{"character":6,"line":2})"));
}

TEST(ReferencesFake, AnOpenDocumentsRowsShowItsUnsavedText) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", "package a\n\nfunc Old() {}\n");
  ASSERT_TRUE(d);
  d->buf->Edit({{11, 11, "// one\n// two\n"}});  // unsaved: Old moves from line 3 to 5
  d->st.GoTo({4, 6});
  s.fake.control("textDocument_references.json",
                 Sprintf(R"({"result": [%s, %s]})", location(d->uri, 4, 5), location(d->uri, 2, 0)));
  s->FindReferences();
  ASSERT_TRUE(s.h.settle());
  ASSERT_TRUE(s->pal.open && s->pal.refs);
  std::vector<std::pair<int64_t, std::string>> got;
  for (const paletteItem& it : s->pal.items) got.emplace_back(it.Line, it.Text);
  const std::vector<std::pair<int64_t, std::string>> want = {{5, "func Old() {}"}, {3, "// one"}};
  EXPECT_EQ(got, want);
}

TEST(ReferencesFake, NoReferencesOrAnError) {
  lspSession s({"go.mod"}, {"gopls"});
  s->setRoot(s.root);
  auto d = s.loadOpened("a.go", "package a\n");
  ASSERT_TRUE(d);
  // A null result counts as an answer without locations, so the palette still opens and shows its
  // empty text; an error opens nothing and alerts instead.
  s.fake.control("textDocument_references.json", R"({"result": null})");
  s->FindReferences();
  ASSERT_TRUE(s.h.settle());
  ASSERT_TRUE(s->pal.open && s->pal.refs);
  EXPECT_TRUE(s->pal.items.empty());
  EXPECT_EQ(emptyListText(s->pal), T("palette.noRefs"));

  // Clears the open flag left by the first half, without which the check that an error opens no
  // palette would fail.
  s->pal = paletteState{};
  s.fake.control("textDocument_references.json", R"({"error": "gone"})");
  s->FindReferences();
  ASSERT_TRUE(s.h.settle());
  EXPECT_FALSE(s->pal.open);
  EXPECT_EQ(alerts(s.h).back(), "查找引用失败: lsp: -32603 gone");
}

TEST(RenameAndReferences, WithoutAServerForTheDocument) {
  testing::HeadlessApp h;
  h->setRoot(h.home());
  testing::writeFile(h.home() + "/notes.txt", "Old words\n");
  ASSERT_TRUE(h->loadDoc(h.home() + "/notes.txt"));
  // Both calls return before any task is started, so their alerts can be read without settling.
  h->FindReferences();
  h->RenameSymbol();
  const std::vector<std::string> want = {"查找引用: 这个文件没有接语言服务器", "重命名符号: 这个文件没有接语言服务器"};
  EXPECT_EQ(alerts(h), want);
  EXPECT_FALSE(h->ren.open);
  EXPECT_FALSE(h->pal.open);
}

// a.go declares Old and is open; b.go uses it and is not.
struct renameCase {
  // The session must stay declared before bPath, whose initializer reads s.root; members are
  // initialized in declaration order.
  lspSession s{{"go.mod"}, {"gopls"}};
  std::shared_ptr<Doc> a;
  std::string aText = "package a\n\nfunc Old() {}\n", bText = "package a\n\nvar _ = Old\n";
  std::string bPath = s.root + "/b.go";

  renameCase() {
    s->setRoot(s.root);
    testing::writeFile(bPath, bText);
    a = s.loadOpened("a.go", aText);
    if (a) a->st.GoTo({2, 6});
    // Set after a.go is loaded because the answer contains its URI. The a.go edit comes under
    // "changes", which carries no version, so confirmRename pins it to the buffer version it
    // noted. The b.go edit comes under "documentChanges", so one answer exercises both forms that
    // editsOf merges.
    s.fake.control("textDocument_rename.json",
                   Sprintf(R"({"result": {"changes": {"%s": [{"range": {"start": {"line": 2, "character": 5}, "end":
                       {"line": 2, "character": 8}}, "newText": "New"}]}, "documentChanges": [{"textDocument":
                       {"uri": "%s", "version": null}, "edits": [{"range": {"start": {"line": 2, "character": 8},
                       "end": {"line": 2, "character": 11}}, "newText": "New"}]}]}})",
                           a ? a->uri : "", lsp::PathToURI(bPath)));
  }
  // The name is set after RenameSymbol, which rebuilds the whole rename state and fills in the old
  // word.
  void ask(std::string to) {
    s->RenameSymbol();
    s->ren.to = std::move(to);
    s->confirmRename();
  }
  size_t requests() { return paramsOf(s.fake, "textDocument/rename").size(); }
};

TEST(RenameFake, TheSameOrAnEmptyNameSendsNothing) {
  renameCase c;
  ASSERT_TRUE(c.a);
  // Names are trimmed before they are compared, so " Old\t" equals the old name and "  " is empty.
  // The dialog closes in each case because its flag is cleared before the name is checked.
  for (const char* to : {"Old", " Old\t", "", "  "}) {
    c.ask(to);
    EXPECT_FALSE(c.s->ren.open) << to;
  }
  ASSERT_TRUE(c.s.h.settle());
  EXPECT_EQ(c.requests(), 0u);
}

TEST(RenameFake, NoIdentifierAtTheCaret) {
  renameCase c;
  auto d = c.s.loadOpened("u.go", "package a\n\nvar \xE5\x8F\x98\xE9\x87\x8F = 1\n");
  ASSERT_TRUE(d);
  // Columns count bytes: "var " takes 0 to 3 and the first character 4 to 6, so 7 is the boundary.
  // The word range there is empty, and RenameSymbol alerts before it touches the rename state.
  d->st.GoTo({2, 7});  // between the two Chinese characters
  c.s->RenameSymbol();
  EXPECT_FALSE(c.s->ren.open);
  EXPECT_EQ(alerts(c.s.h).back(), "重命名: 光标处没有可重命名的符号");
}

TEST(RenameFake, AnUnopenedFileIsOpenedEditedAndLeftUnsaved) {
  renameCase c;
  ASSERT_TRUE(c.a);
  c.ask(" New ");
  ASSERT_TRUE(c.s.h.settle());
  ASSERT_EQ(c.requests(), 1u);
  EXPECT_TRUE(has(paramsOf(c.s.fake, "textDocument/rename")[0], R"("newName":"New","position":{"character":6,"line":2})"));
  EXPECT_EQ(c.a->buf->String(), "package a\n\nfunc New() {}\n");
  auto b = c.s->find(c.bPath);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->buf->String(), "package a\n\nvar _ = New\n");
  EXPECT_TRUE(b->buf->Modified());
  EXPECT_EQ(sys::ReadFile(c.bPath).value_or(""), c.bText) << "nothing is saved";
  // Files are edited in path order, and b.go sorts after a.go.
  EXPECT_EQ(c.s->active, c.bPath) << "the last path stays active";
  EXPECT_TRUE(b->buf->Undo());
  EXPECT_EQ(b->buf->String(), c.bText) << "one undo step";
  EXPECT_TRUE(alerts(c.s.h).empty());
}

TEST(RenameFake, TypingBeforeTheAnswerSkipsThatDocument) {
  renameCase c;
  ASSERT_TRUE(c.a);
  c.ask("New");
  // The answer waits in the window's queue while the user types.
  ASSERT_TRUE(testing::waitWithoutDraining([] { return App::tasksRunning() == 0; }));
  c.a->buf->Edit({{0, 0, "// typed\n"}});
  ASSERT_TRUE(c.s.h.settle());
  EXPECT_EQ(c.a->buf->String(), "// typed\n" + c.aText);
  ASSERT_TRUE(c.s->find(c.bPath));
  EXPECT_EQ(c.s->find(c.bPath)->buf->String(), "package a\n\nvar _ = New\n");
  EXPECT_EQ(alerts(c.s.h).back(), "重命名失败: 文档在重命名期间被修改：" + c.a->path);
}

// Typing and deleting the same text sends the server nothing, so it still names the version
// it last received; the edit fits the text and is applied.
TEST(RenameFake, TheServersVersionAppliesAfterEditsThatCancelOut) {
  renameCase c;
  ASSERT_TRUE(c.a);
  c.s->lspSync(*c.a);
  const uint64_t known = c.a->sent;
  // The pair leaves the text as it was but moves the buffer's version on, so a plain comparison
  // with the server's version would call the document stale.
  c.a->buf->Edit({{0, 0, "x"}});
  c.a->buf->Edit({{0, 1, ""}});
  c.s->lspSync(*c.a);
  EXPECT_EQ(c.a->sent, known) << "nothing was sent";
  // Replaces the fixture's answer with one that names a version. confirmRename pins only edits
  // without one, so this version reaches holdsVersion as the server gave it.
  c.s.fake.control("textDocument_rename.json",
                   Sprintf(R"({"result": {"documentChanges": [{"textDocument": {"uri": "%s", "version": %d},
                       "edits": [{"range": {"start": {"line": 2, "character": 5}, "end": {"line": 2, "character": 8}},
                       "newText": "New"}]}]}})",
                           c.a->uri, int64_t(known)));
  c.ask("New");
  ASSERT_TRUE(c.s.h.settle());
  EXPECT_EQ(c.a->buf->String(), "package a\n\nfunc New() {}\n");
  EXPECT_TRUE(alerts(c.s.h).empty());
}

TEST(RenameFake, ARequestErrorIsAlerted) {
  renameCase c;
  ASSERT_TRUE(c.a);
  c.s.fake.control("textDocument_rename.json", R"({"error": "not an identifier"})");
  c.ask("New");
  ASSERT_TRUE(c.s.h.settle());
  EXPECT_EQ(alerts(c.s.h).back(), "重命名失败: lsp: -32603 not an identifier");
  EXPECT_EQ(c.a->buf->String(), c.aText);
}

TEST(RenameFake, TheDialogTakesTheNameAndEnterRenames) {
  renameCase c;
  ASSERT_TRUE(c.a);
  kit::testing::Harness h([&](kit::Frame& f) {
    f.setTheme(c.s->th);
    c.s->renameDialog(f);
  });
  // The state is opened before the first frame, since renameDialog draws nothing while it is
  // closed.
  c.s->RenameSymbol();
  h.frame();
  EXPECT_TRUE(h.focused("renSymField"));
  EXPECT_EQ(c.s->ren.to, "Old");
  bool titled = false, current = false;
  for (const auto& n : h.window.accessibilityTree()) {
    titled |= n.name == T("dialog.renameSymbol");
    // The subtitle may be exposed as a node's name or as its value, so either counts.
    current |= n.name == Sprintf(T("rename.current"), "Old") || n.value == Sprintf(T("rename.current"), "Old");
  }
  EXPECT_TRUE(titled && current);
  // Puts the caret at the end of the prefilled "Old", so that typing "Er" gives "OldEr".
  h.key(kit::Key::End).frame();
  h.type("Er").frame();
  h.key(kit::Key::Enter).frame();
  EXPECT_FALSE(c.s->ren.open);
  ASSERT_TRUE(c.s.h.settle());
  ASSERT_EQ(c.requests(), 1u);
  EXPECT_TRUE(has(paramsOf(c.s.fake, "textDocument/rename")[0], R"("newName":"OldEr")"));
}

}  // namespace
}  // namespace kestrava::app
