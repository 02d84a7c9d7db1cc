// The protocol records: the capabilities and handshake parameters byte for byte, and the
// decoders of the either-or shapes.
#include "lsp/protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrava::lsp {
namespace {

// The whole string is compared, so adding, dropping or reordering a capability fails here until
// the literal is changed with the encoder.
TEST(Capabilities, DefaultIsTheAnnouncedJSON) {
  EXPECT_EQ(Encode(defaultCapabilities()),
            R"({"workspace":{"workspaceFolders":true,"configuration":true,)"
            R"("workspaceEdit":{"documentChanges":true,"failureHandling":"abort"},"applyEdit":true},)"
            R"("textDocument":{"synchronization":{"dynamicRegistration":false,"didSave":true,"willSave":false},)"
            R"("completion":{"completionItem":{"documentationFormat":["markdown","plaintext"],"snippetSupport":true},)"
            R"("contextSupport":true},"hover":{"contentFormat":["markdown","plaintext"]},)"
            R"("definition":{"linkSupport":false},"publishDiagnostics":{"relatedInformation":false},)"
            R"("documentSymbol":{"hierarchicalDocumentSymbolSupport":true},)"
            R"("codeAction":{"codeActionLiteralSupport":{"codeActionKind":{"valueSet":["","quickfix","refactor",)"
            R"("refactor.extract","refactor.inline","refactor.rewrite","source","source.organizeImports",)"
            R"("source.fixAll"]}},"dataSupport":true,"isPreferredSupport":true,"resolveSupport":{"properties":["edit"]}},)"
            R"("rename":{"prepareSupport":false},"inlayHint":{"dynamicRegistration":false,)"
            R"("resolveSupport":{"properties":["tooltip","textEdits","label.tooltip","label.location","label.command"]}}}})");
}

// Options go in as zeta, alpha and must come out as alpha, zeta. Their values are JSON text placed
// in the output unquoted, so the string "1" becomes the number 1.
TEST(InitializeParams, MemberOrderAndSortedOptions) {
  InitializeParams p;
  p.ProcessID = 42;
  p.ClientInfo = ClientInfo{"Kestrava", "0.1.0"};
  p.RootURI = "file:///w/a%20b";
  p.RootPath = "/w/a b";
  p.WorkspaceFolders = {{"file:///w/a%20b", "a b"}};
  p.Capabilities.Workspace.Configuration = true;
  p.InitializationOptions = {{"zeta", "1"}, {"alpha", R"({"x":[true]})"}};
  EXPECT_EQ(Encode(p), R"({"processId":42,"clientInfo":{"name":"Kestrava","version":"0.1.0"},)"
                       R"("rootUri":"file:///w/a%20b","rootPath":"/w/a b",)"
                       R"("workspaceFolders":[{"uri":"file:///w/a%20b","name":"a b"}],)"
                       R"("capabilities":{"workspace":{"workspaceFolders":false,"configuration":true},)"
                       R"("textDocument":{"synchronization":{"dynamicRegistration":false,"didSave":false,"willSave":false}}},)"
                       R"("initializationOptions":{"alpha":{"x":[true]},"zeta":1}})");
  // Thirty characters reach just past the opening quote and first letter of the member after
  // rootUri. That the letter is a c shows clientInfo, rootPath and workspaceFolders are left out
  // when unset, while a zero processId and an empty rootUri are still written.
  InitializeParams bare;
  EXPECT_EQ(Encode(bare).substr(0, 30), R"({"processId":0,"rootUri":"","c)");
}

TEST(Encode, SmallRecords) {
  // Without a range the member is omitted rather than written as null; in the protocol a change
  // with text alone replaces the whole document.
  EXPECT_EQ(Encode(ContentChange{std::nullopt, "all\n"}), R"({"text":"all\n"})");
  EXPECT_EQ(Encode(ContentChange{Range{{1, 2}, {3, 4}}, "x"}),
            R"({"range":{"start":{"line":1,"character":2},"end":{"line":3,"character":4}},"text":"x"})");
  EXPECT_EQ(Encode(TextDocumentItem{"file:///a.go", "go", 3, "package \"a\"\n"}),
            R"({"uri":"file:///a.go","languageId":"go","version":3,"text":"package \"a\"\n"})");
  EXPECT_EQ(Encode(FormattingOptions{4, true}), R"({"tabSize":4,"insertSpaces":true})");
  // The data member is raw JSON: the space after its colon must survive encoding, which shows it
  // is copied and not parsed and written again.
  Diagnostic d{Range{}, 1, "compiler", "boom", R"({"k": 1})"};
  EXPECT_EQ(Encode(d), R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
                       R"("severity":1,"source":"compiler","message":"boom","data":{"k": 1}})");
}

// A bare string decodes as plaintext, and an object without a kind keeps the kind empty instead of
// taking that default. Member names match whatever their case, and unknown members are skipped
// even when nested.
TEST(MarkupContent, StringOrObject) {
  struct Case {
    const char* json;
    const char* kind;
    const char* value;
  } cases[] = {
      {R"("plain \u4e2d")", "plaintext", "plain \xE4\xB8\xAD"},
      {R"({"kind":"markdown","value":"**b**"})", "markdown", "**b**"},
      {R"j({"language":"go","value":"func f()"})j", "", "func f()"},
      {R"({"KIND":"markdown","Value":"x","other":[1,{"a":null}]})", "markdown", "x"},
  };
  for (auto c : cases) {
    auto m = Decode<MarkupContent>(c.json);
    ASSERT_TRUE(m) << c.json << ": " << m.error().Text();
    EXPECT_EQ(m->Kind, c.kind);
    EXPECT_EQ(m->Value, c.value);
  }
  // A wrong shape fails the decode instead of giving an empty value, both for an array and for an
  // object whose value is a number.
  EXPECT_FALSE(Decode<MarkupContent>("[1]"));
  EXPECT_FALSE(Decode<MarkupContent>(R"({"value":1})"));
}

// Documentation of an unexpected type costs only the text: with null or 42 the item still decodes
// and the text is empty, so one odd item does not spoil a completion list.
TEST(CompletionItem, DocumentationText) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"label":"a"})", ""},
      {R"({"label":"a","documentation":"doc"})", "doc"},
      {R"({"label":"a","documentation":{"kind":"markdown","value":"# d"}})", "# d"},
      {R"({"label":"a","documentation":null})", ""},
      {R"({"label":"a","documentation":42})", ""},
  };
  for (auto c : cases) {
    auto it = Decode<CompletionItem>(c.json);
    ASSERT_TRUE(it) << c.json;
    EXPECT_EQ(it->DocumentationText(), c.want) << c.json;
  }
}

// The odd spacing inside the documentation object is deliberate input: the field must hold the
// exact bytes received, spaces included, while the members around it are decoded as usual.
TEST(CompletionItem, KeepsDocumentationRaw) {
  auto it = Decode<CompletionItem>(
      R"j({"label":"Println","kind":3,"detail":"func(a ...any)","documentation": {"kind" : "markdown", "value":"p"},)j"
      R"("insertText":"Println","insertTextFormat":2,"filterText":"Println","sortText":"00000",)"
      R"j("textEdit":{"range":{"start":{"line":1,"character":4},"end":{"line":1,"character":6}},"newText":"Println($0)"},)j"
      R"("unknown":{"deep":[1,2,3]}})");
  ASSERT_TRUE(it) << it.error().Text();
  EXPECT_EQ(it->Label, "Println");
  EXPECT_EQ(it->Kind, 3);
  EXPECT_EQ(it->Documentation, R"({"kind" : "markdown", "value":"p"})");
  EXPECT_EQ(it->InsertTextFormat, 2);
  ASSERT_TRUE(it->TextEdit);
  EXPECT_EQ(it->TextEdit->NewText, "Println($0)");
  // The extra parentheses keep the commas inside the braces from being read as separators of macro
  // arguments.
  EXPECT_EQ(it->TextEdit->Range, (Range{{1, 4}, {1, 6}}));
  EXPECT_EQ(it->SortText, "00000");
}

// Each element of an array is followed by a blank line, the last one too, so ["a","b"] gives
// "a\n\nb\n\n", while a lone string or object gets nothing added. Empty contents, null and a
// number give empty text.
TEST(Hover, Text) {
  struct Case {
    const char* contents;
    const char* want;
  } cases[] = {
      {"", ""},
      {R"("bare")", "bare"},
      {R"({"kind":"markdown","value":"md"})", "md"},
      {R"(["s",{"language":"go","value":"v"}])", "s\n\nv\n\n"},
      {R"(["a","b"])", "a\n\nb\n\n"},
      {"null", ""},
      {"17", ""},
  };
  for (auto c : cases) EXPECT_EQ((Hover{c.contents, std::nullopt}.Text()), c.want) << c.contents;
  auto h = Decode<Hover>(R"({"contents":{"kind":"plaintext","value":"x"},"range":{"start":{"line":2,"character":1},"end":{"line":2,"character":5}}})");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Text(), "x");
  EXPECT_EQ(h->Range, (Range{{2, 1}, {2, 5}}));
}

// Label parts are joined with nothing between them, so "a" and "b" give "ab", and a part's tooltip
// adds nothing to the text. A null label is accepted and reads as empty.
TEST(InlayLabel, StringOrParts) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"position":{"line":0,"character":1},"label":": int"})", ": int"},
      {R"({"position":{"line":0,"character":1},"label":[{"value":"a"},{"value":"b","tooltip":"t"}]})", "ab"},
      {R"({"position":{"line":0,"character":1},"label":null})", ""},
  };
  for (auto c : cases) {
    auto h = Decode<InlayHint>(c.json);
    ASSERT_TRUE(h) << c.json;
    EXPECT_EQ(h->Label.Text(), c.want);
  }
  // A part has to be an object, so an array holding a number is an error and not an empty label.
  EXPECT_FALSE(Decode<InlayLabel>("[1]"));
}

// One URI appears in both members of the edit. Its edits must end up in a single list with those
// of changes ahead of those of documentChanges, here "1" and then "2", and a URI found only in
// documentChanges gets its own list.
TEST(WorkspaceEdit, ByFileMergesChangesFirst) {
  auto w = Decode<WorkspaceEdit>(
      R"({"changes":{"file:///a.go":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"newText":"1"}]},)"
      R"("documentChanges":[{"textDocument":{"uri":"file:///a.go","version":4},"edits":[)"
      R"({"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"newText":"2"}]},)"
      R"({"textDocument":{"uri":"file:///b.go","version":null},"edits":[)"
      R"({"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":1}},"newText":"3"}]}]})");
  ASSERT_TRUE(w) << w.error().Text();
  ASSERT_EQ(w->DocumentChanges.size(), 2u);
  EXPECT_EQ(w->DocumentChanges[0].Version, 4);
  // A null version leaves the optional empty, which keeps an unversioned document apart from one
  // at version 0.
  EXPECT_FALSE(w->DocumentChanges[1].Version);
  auto by = w->ByFile();
  ASSERT_EQ(by.size(), 2u);
  ASSERT_EQ(by["file:///a.go"].size(), 2u);
  EXPECT_EQ(by["file:///a.go"][0].NewText, "1");
  EXPECT_EQ(by["file:///a.go"][1].NewText, "2");
  EXPECT_EQ(by["file:///b.go"][0].NewText, "3");
}

TEST(CodeAction, KeepsRawAndData) {
  const char* text =
      R"([{"title":"Fill T","kind":"refactor.rewrite","data":{"fileChanges":[]},"isPreferred":true},)"
      R"({"title":"Run","command":"gopls.run","arguments":[{"x":1}]},)"
      R"({"title":"Cmd","command":{"title":"Cmd","command":"c.do","arguments":[1]},"diagnostics":[{"message":"m","severity":2}]}])";
  auto list = Decode<std::vector<CodeAction>>(text);
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_EQ(list->size(), 3u);
  const auto& fill = (*list)[0];
  EXPECT_EQ(fill.Data, R"({"fileChanges":[]})");
  // Raw is the element's own text, cut from the array without the comma that follows it.
  EXPECT_EQ(fill.Raw, R"({"title":"Fill T","kind":"refactor.rewrite","data":{"fileChanges":[]},"isPreferred":true})");
  EXPECT_TRUE(fill.IsPreferred);
  EXPECT_FALSE(fill.Edit);
  // A bare command among the actions becomes an action carrying that command.
  ASSERT_TRUE((*list)[1].Command);
  EXPECT_EQ((*list)[1].Command->Command, "gopls.run");
  EXPECT_EQ((*list)[1].Command->Arguments, R"([{"x":1}])");
  // The member named command is a string in a bare command and an object in an action, so its
  // type, not its presence, tells the two apart. Here the nested object must be the one that is
  // read.
  ASSERT_TRUE((*list)[2].Command);
  EXPECT_EQ((*list)[2].Command->Command, "c.do");
  EXPECT_EQ((*list)[2].Diagnostics.at(0).Severity, 2);
}

TEST(Diagnostics, PublishedParams) {
  auto p = Decode<PublishDiagnosticsParams>(
      R"({"uri":"file:///a.go","diagnostics":[{"range":{"start":{"line":3,"character":1},"end":{"line":3,"character":4}},)"
      R"("severity":1,"source":"compiler","message":"undefined: x","code":"UndeclaredName","data":null}]})");
  ASSERT_TRUE(p) << p.error().Text();
  // The input has no version, which decodes as 0 rather than as an error.
  EXPECT_EQ(p->Version, 0);
  ASSERT_EQ(p->Diagnostics.size(), 1u);
  EXPECT_EQ(p->Diagnostics[0].Message, "undefined: x");
  // An explicit null is kept as the four characters of its JSON text, so it differs from empty
  // data.
  EXPECT_EQ(p->Diagnostics[0].Data, "null");
}

// The child carries neither range, and the decode still succeeds: missing members do not fail a
// record, at any level of the tree.
TEST(DocumentSymbol, Children) {
  auto s = Decode<std::vector<DocumentSymbol>>(
      R"([{"name":"T","kind":23,"range":{"start":{"line":1,"character":0},"end":{"line":4,"character":1}},)"
      R"("selectionRange":{"start":{"line":1,"character":5},"end":{"line":1,"character":6}},)"
      R"("children":[{"name":"f","detail":"int","kind":8}]}])");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->at(0).Children.size(), 1u);
  EXPECT_EQ(s->at(0).Children[0].Detail, "int");
  EXPECT_EQ(s->at(0).SelectionRange.Start.Character, 5);
}

// Among the rejected inputs are a fraction and a quoted number for an integer field, a number
// beyond 64 bits, a leading zero, a trailing comma and text after the closing brace.
TEST(Decode, RejectsWhatIsNotJSONOrNotTheRecord) {
  const char* bad[] = {"", "{", R"({"line":1.5})", R"({"line":"1"})", R"({"line":1} x)", R"({"line":99999999999999999999})",
                       R"({"line":1,})", "[1]", R"({"line":01})"};
  for (const char* b : bad) EXPECT_FALSE(Decode<Position>(b)) << b;
  // What must be accepted: space around the value, a member name in another case, a negative
  // number, and null for an integer member.
  EXPECT_TRUE(Decode<Position>(R"( {"LINE":-3,"character":null} )"));
  EXPECT_EQ(Decode<Position>(R"({"LINE":-3})")->Line, -3);
  // Escapes, a pair written as two escapes, a lone surrogate, an invalid byte.
  auto s = Decode<std::string>("\"\\u00fc\\ud83d\\ude00\\ud800x\xFF\\/\"");
  ASSERT_TRUE(s);
  // Read in order, the bytes are U+00FC, the pair joined into U+1F600, U+FFFD for the lone
  // surrogate, x, U+FFFD again for the byte 0xFF, and the slash without its escape.
  EXPECT_EQ(*s, "\xC3\xBC\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD/");
}

// Members keep the order of the calls, with no sorting: b stays ahead of a. Str escapes its value,
// while Raw inserts JSON text as it is, which is how the array gets in unquoted.
TEST(JSONObject, BuildsInTheOrderGiven) {
  std::string o = jsonObject()
                      .Str("b", "x\"y")
                      .Int("a", -1)
                      .Bool("c", false)
                      .Raw("d", jsonStrings({"p", "q"}))
                      .Done();
  EXPECT_EQ(o, R"({"b":"x\"y","a":-1,"c":false,"d":["p","q"]})");
  EXPECT_EQ(jsonObject().Done(), "{}");
}

}  // namespace
}  // namespace kestrava::lsp

namespace kestrava::lsp {
namespace {

// A rope built by inserting bytes at random places: characters and stray bytes of them meet
// at leaf boundaries.
rope::Text randomRope(std::mt19937& rng) {
  // The stray bytes are parts of the whole characters in the list: E7 and AC come from a
  // three-byte one, and F0 9F with 98 80 make up the emoji. Inserted side by side they can form a
  // character; apart they are invalid. The long run of x makes the text grow quickly.
  const std::vector<std::string> pieces = {"a", "\"", "\\", "\n", "\t", "\x01", "第", "\xE7", "\xAC", "😀",
                                           "\xF0\x9F", "\x98\x80", std::string(300, 'x'), "é"};
  rope::Text t;
  for (int i = 0; i < 400; i++) {
    // The added one lets an insertion land at the very end, and it keeps the modulus from being
    // zero while the rope is still empty.
    const int64_t at = int64_t(rng() % uint32_t(t.Len() + 1));
    // A range that starts and ends at the same offset removes nothing, so this is a pure
    // insertion.
    t = t.Replace(at, at, pieces[rng() % pieces.size()]);
  }
  return t;
}

// The parameters built from the rope must equal those built from its flat string, so neither a
// character split between two leaves nor an invalid byte may come out differently. The fixed seed
// gives the same ropes on every run.
TEST(DidOpenParams, EqualTheParamsOfTheFlatText) {
  std::mt19937 rng(11);
  int leadEnds = 0;  // leaves that end on a lead byte: where a character could be cut
  for (int round = 0; round < 50; round++) {
    const rope::Text t = randomRope(rng);
    t.Chunks(0, t.Len(), [&](std::string_view leaf) {
      const unsigned char last = static_cast<unsigned char>(leaf.back());
      // Continuation bytes lie in 0x80 to 0xBF, so a leaf ending in E7 counts and one ending in AC
      // does not. A cut after F0 9F is missed, which makes this a lower bound on split characters.
      leadEnds += last >= 0xC0;
      return true;
    });
    const std::string want =
        jsonObject().Raw("textDocument", Encode(TextDocumentItem{"file:///a.go", "go", 7, t.String()})).Done();
    ASSERT_EQ(didOpenParams("file:///a.go", "go", 7, t), want) << "round " << round;
  }
  // Guards the test itself: with no leaf ending on a lead byte, the comparisons above could pass
  // without having met the hard case.
  EXPECT_GT(leadEnds, 0);
}

}  // namespace
}  // namespace kestrava::lsp
