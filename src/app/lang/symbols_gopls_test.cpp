// The outline and go to symbol with Debian's gopls on a scratch module, without network:
// the document's symbols in source order as gopls nests them, and a search that lists the
// module's function but none of the Go installation's matches gopls also sends.
#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "app/shell/paths.h"
#include "lsp/client.h"
#include "lsp/uri.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::envGuard;

const char kCode[] = R"(package main

import (
	"fmt"
	"os"
)

type Greeter struct {
	Name string
}

func (g *Greeter) Greet() string { return "hi " + g.Name }

func Getenv(key string) string { return os.Getenv(key) }

func main() {
	fmt.Println((&Greeter{Name: Getenv("USER")}).Greet())
}
)";

struct goplsModule {
  testing::HeadlessApp h;
  envGuard home{"HOME", h.home() + "/home"}, gopath{"GOPATH", h.home() + "/gopath"},
      gocache{"GOCACHE", h.home() + "/gocache"}, proxy{"GOPROXY", "off"}, flags{"GOFLAGS", "-mod=mod"},
      toolchain{"GOTOOLCHAIN", "local"};
  std::string root = h.home() + "/w";
  std::shared_ptr<Doc> d;

  goplsModule() {
    setServerLookup({});  // the real gopls from PATH
    h->clock = &h.window().clock;
    testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
    testing::writeFile(root + "/main.go", kCode);
    h->setRoot(root);
    if (!until([&] { return h->lsps.count("go") > 0; })) return;
    if (auto r = h->loadDoc(root + "/main.go")) d = *r;
    until([&] { return d && d->opened; });
  }
  ~goplsModule() {
    h->closeAllLSP();
    h.settle();
  }
  // gopls may take a while on a cold cache: up to a minute.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 6; i++)
      if (h.drainUntil(done)) return true;
    return false;
  }
};

TEST(GoplsSymbols, TheOutlineInSourceOrder) {
  KESTRAVA_NEED_PROGRAM("gopls");
  goplsModule m;
  ASSERT_TRUE(m.d) << m.h->lspRun("go")->state;
  m.h->panelKind = 1;
  m.h->syncOutline(*m.d);
  ASSERT_TRUE(m.until([&] { return !m.h->outline.empty(); }));
  std::vector<std::string> got;
  for (const outlineItem& it : m.h->outline) got.push_back(Sprintf("%d %s %d:%d", it.Depth, it.Name, it.Line, it.Col));
  const std::vector<std::string> want = {"0 Greeter 7:5", "1 Name 8:1", "0 (*Greeter).Greet 11:18", "0 Getenv 13:5",
                                         "0 main 15:5"};
  EXPECT_EQ(got, want);
}

TEST(GoplsSymbols, ASearchListsTheModulesFunctionOnly) {
  KESTRAVA_NEED_PROGRAM("gopls");
  goplsModule m;
  ASSERT_TRUE(m.d) << m.h->lspRun("go")->state;
  // What gopls itself answers: the module's Getenv and the Go installation's.
  auto raw = m.h->lsps["go"]->WorkspaceSymbols(lsp::Context::WithTimeout(60s), "Getenv");
  ASSERT_TRUE(raw) << raw.error().Text();
  size_t outside = 0;
  for (const auto& s : *raw) outside += !within(m.root, lsp::URIToPath(s.Location.URI));
  EXPECT_GT(outside, 0u);

  m.h->OpenSymbols();
  m.h->pal.query = "Getenv";
  m.h->refreshPalette();
  m.h.advance(180ms);
  ASSERT_TRUE(m.until([&] { return !m.h->pal.waiting; }));
  std::vector<std::string> got;
  for (const paletteItem& it : m.h->pal.items) got.push_back(Sprintf("%s | %s | %d", it.Text, it.Label, it.Line));
  EXPECT_EQ(got, std::vector<std::string>{"Getenv | 函数 · main.go | 14"});
}

}  // namespace
}  // namespace kestrava::app
