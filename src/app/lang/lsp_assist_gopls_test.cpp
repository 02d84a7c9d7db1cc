// Completion, hover, go to definition and Format Document with Debian's gopls in a headless
// workbench on a scratch module, without network: typed into the editor through frames.
#include <cstdio>

#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "app/views/workbench_fixture.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using testing::envGuard;

const char kMain[] = "package main\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n\nfunc main() {\n\tf, _ := os.Open(\"x\")\n"
                     "\t_ = f\n\tfmt\n\thelper()\n}\n";
const char kOther[] = "package main\n\n// helper does nothing.\nfunc helper() {}\n";
const char kMessy[] = "package main\n\nfunc   messy( a int,b int )  int {\nif a>b {\n        return a\n}\n"
                      "  return b }\n";

struct goplsBench {
  testing::Workbench w;
  std::string scratch = w.h.home();
  envGuard home{"HOME", scratch + "/home"}, gopath{"GOPATH", scratch + "/gopath"},
      gocache{"GOCACHE", scratch + "/gocache"}, proxy{"GOPROXY", "off"}, flags{"GOFLAGS", "-mod=mod"},
      toolchain{"GOTOOLCHAIN", "local"};
  std::string root = scratch + "/w";

  goplsBench() {
    setServerLookup({});  // the real gopls from PATH
    w->clock = &w.h.window().clock;
    testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
    testing::writeFile(root + "/main.go", kMain);
    testing::writeFile(root + "/other.go", kOther);
    testing::writeFile(root + "/messy.go", kMessy);
  }
  ~goplsBench() {
    w->closeAllLSP();
    w.h.settle();
  }
  bool until(const std::function<bool()>& done) { return w.drawUntil(done); }
  std::shared_ptr<Doc> open(const std::string& name) {
    auto d = w->loadDoc(root + "/" + name);
    if (!d) return nullptr;
    w->wantFocus = true;
    w.redraw();
    w.redraw();
    return until([&] { return (*d)->opened && (*d)->st.ed().focused; }) ? *d : nullptr;
  }
};

// What the Go installation's gofmt prints for the file.
std::string gofmtOf(const std::string& path) {
  std::string out;
  FILE* p = popen(("gofmt '" + path + "'").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

int64_t at(std::string_view text, std::string_view what, int64_t plus = 0) {
  return int64_t(text.find(what)) + plus;
}

TEST(AssistGopls, CompletionHoverDefinitionAndFormat) {
  KESTRAVA_NEED_PROGRAM("gopls");
  goplsBench g;
  g.w->setRoot(g.root);
  ASSERT_TRUE(g.until([&] { return g.w->lsps.count("go") > 0; })) << g.w->lspRun("go")->state;
  auto d = g.open("main.go");
  ASSERT_TRUE(d);

  // "." typed after fmt: gopls's list, Println a function with its snippet; Enter takes it.
  d->st.GoTo(d->buf->Pos(at(kMain, "\tfmt\n", 4)));
  g.w.frames.type(".");
  const editor::completions& c = d->st.ed().complete;
  auto println = [&]() -> const editor::Completion* {
    if (!c.shown) return nullptr;
    for (const auto& it : c.items)
      if (it.Label == "Println") return &it;
    return nullptr;
  };
  ASSERT_TRUE(g.until([&] { return println() != nullptr; }));
  EXPECT_EQ(println()->Kind, editor::CompletionFunction);
  ASSERT_NE(println()->Snippet, nullptr);
  EXPECT_TRUE(println()->Snippet->Text().starts_with("Println(")) << println()->Snippet->Text();
  g.w.frames.type("Printl");
  g.w.redraw();
  ASSERT_TRUE(g.until([&] { return println() != nullptr && c.items[size_t(c.filtered[0])].Label == "Println"; }));
  g.w.frames.key(kit::Key::Enter);
  g.w.redraw();
  const std::string typed = d->buf->String();
  const int64_t open = at(typed, "fmt.Println(", 11);
  ASSERT_NE(typed.find("\tfmt.Println()\n"), std::string::npos) << typed;
  EXPECT_EQ(d->st.Cursor(), open + 1) << typed;

  // A hover on os.Open: the signature and its prose, without fences or escapes.
  d->st.ed().hover.close();
  g.w->hover(*d, {at(typed, "os.Open", 4), d->buf->Version()});
  const editor::hover& h = d->st.ed().hover;
  ASSERT_TRUE(g.until([&] { return h.shown; }));
  EXPECT_TRUE(h.text.starts_with("func os.Open(name string) (*os.File, error)") ||
              h.text.starts_with("func Open(name string) (*File, error)"))
      << h.text;
  EXPECT_NE(h.text.find("O_RDONLY"), std::string::npos) << h.text;
  EXPECT_EQ(h.text.find("```"), std::string::npos) << h.text;
  EXPECT_EQ(h.text.find('\\'), std::string::npos) << h.text;
  EXPECT_EQ(d->buf->Slice(h.start, h.end), "Open");

  // Go to definition of helper: the other file, the caret on its name.
  g.w->definition(*d, at(typed, "helper()", 2));
  ASSERT_TRUE(g.until([&] { return g.w->active == g.root + "/other.go"; }));
  Doc* other = g.w->doc();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->st.CursorPos(), (editor::Pos{3, 5}));

  // Format Document: exactly what gofmt prints, undone by one undo.
  KESTRAVA_NEED_PROGRAM("gofmt");
  auto messy = g.open("messy.go");
  ASSERT_TRUE(messy);
  const std::string want = gofmtOf(g.root + "/messy.go");
  ASSERT_NE(want, kMessy);
  g.w->FormatCurrent();
  ASSERT_TRUE(g.until([&] { return messy->buf->String() != kMessy; }));
  EXPECT_EQ(messy->buf->String(), want);
  ASSERT_TRUE(messy->buf->Undo());
  EXPECT_EQ(messy->buf->String(), kMessy);
}

}  // namespace
}  // namespace kestrava::app
