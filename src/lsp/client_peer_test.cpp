// The client against real language servers, each in a scratch folder with its own home,
// caches and GOPATH and without network: Debian's gopls through every request, then the npm
// servers (from the checkout's own prefix) and clangd through one request each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/test_paths.h"
#include "lsp/client.h"
#include "lsp/uri.h"
#include "sys/process.h"
#include "lsp/test_util.h"
#include "sys/testing.h"

namespace kestrava::lsp {
namespace {

using namespace std::chrono_literals;
using testing::logLines;
using sys::testing::TempDir;
using sys::testing::WriteAll;

// A scratch project: its files, and the environment that keeps the server inside it.
struct project {
  TempDir dir;
  std::string root;
  std::vector<std::string> env;

  project() {
    root = dir / "w";
    // The home and cache folders lie beside the root, not in it, so the server does not take their
    // contents for workspace files.
    std::filesystem::create_directories(root);
    for (const char* d : {"home", "cache", "gopath", "gocache"}) std::filesystem::create_directories(dir / d);
    // GOPROXY=off stops module downloads and GOTOOLCHAIN=local stops the go command from fetching
    // another toolchain; -mod=mod lets it update go.mod by itself.
    env = {"HOME=" + (dir / "home"), "XDG_CACHE_HOME=" + (dir / "cache"), "GOPATH=" + (dir / "gopath"),
           "GOCACHE=" + (dir / "gocache"), "GOPROXY=off", "GOFLAGS=-mod=mod", "GOTOOLCHAIN=local"};
  }
  std::string file(const std::string& name, std::string_view text) {
    std::string p = root + "/" + name;
    WriteAll(p, text);
    return p;
  }
};

bool have(const std::string& program) { return bool(sys::LookPath(program)); }

// Each call starts a fresh limit, so a slow request does not use up the time of the next.
Context ctx() { return Context::WithTimeout(90s); }

// gopls answers some requests only once it has loaded the package; ask again until it does.
template <class F>
auto until(F&& ask) -> decltype(ask()) {
  // Asks up to 61 times with 500 ms between, so about 30 s plus the requests' own time. Errors are
  // retried like empty answers, and the last result is returned whatever it is, so the caller must
  // still check it.
  auto r = ask();
  for (int i = 0; i < 60 && (!r || r->empty()); ++i) {
    std::this_thread::sleep_for(500ms);
    r = ask();
  }
  return r;
}

const char* aGo = R"(package m

import "fmt"

// Greet says hello.
func Greet(name string) string {
	return fmt.Sprintf("hello %s", name)
}

func use() {
	x := Greet("a")
	fmt.Println(x)
}
)";

const char* bGo = "package m\n\nfunc Other() string {return Greet(\"b\")}\n";
// The unused import is there for OrganizeImports, the undefined name for the diagnostics.
const char* cGo = "package m\n\nimport \"os\"\n\nfunc broken() { undefinedThing() }\n";

TEST(Gopls, EveryRequest) {
  if (!have("gopls")) GTEST_SKIP() << "gopls is not installed (scripts/setup installs it)";
  project p;
  p.file("go.mod", "module example.com/m\n\ngo 1.19\n");
  // The files are on disk before the server starts, so it finds a complete module when it loads
  // the folder.
  std::string a = p.file("a.go", aGo), b = p.file("b.go", bGo), c = p.file("c.go", cGo);
  logLines log;
  // Guards cDiags, which the connection's reader thread writes. The mutex, the condition and the
  // list are declared before the client, so they are destroyed after it and the callback does not
  // meet dead objects.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Diagnostic> cDiags;
  Options o;
  o.Root = p.root;
  o.Env = p.env;
  o.Logf = log.fn();
  o.OnDiagnostics = [&](const std::string& uri, int64_t, const std::vector<Diagnostic>& d) {
    std::lock_guard lock(mu);
    // Empty lists are ignored: a server may publish one before it has analysed the file, and it
    // must not wipe out a real report.
    if (uri == PathToURI(c) && !d.empty()) cDiags = d;
    cv.notify_all();
  };
  auto started = Client::Start(ctx(), o);
  ASSERT_TRUE(started) << started.error().Text();
  auto& cl = **started;

  // Debian's gopls reports a long JSON text as its version: 60 bytes of it and "…".
  std::string info = log.find("语言服务器：");
  ASSERT_FALSE(info.empty());
  EXPECT_TRUE(info.starts_with("语言服务器：gopls ")) << info;
  EXPECT_LE(info.size(), std::string("语言服务器：gopls ").size() + 60 + std::string("…").size());

  std::string ua = PathToURI(a), ub = PathToURI(b), uc = PathToURI(c);
  ASSERT_TRUE(cl.DidOpen({ua, "go", 1, aGo}));
  ASSERT_TRUE(cl.DidOpen({ub, "go", 1, bGo}));
  ASSERT_TRUE(cl.DidOpen({uc, "go", 1, cGo}));
  {
    std::unique_lock lock(mu);
    // The predicate covers a report that came in before this wait began.
    ASSERT_TRUE(cv.wait_for(lock, 90s, [&] { return !cDiags.empty(); }));
    bool undefined = std::any_of(cDiags.begin(), cDiags.end(),
                                 [](const Diagnostic& d) { return d.Message.find("undefinedThing") != std::string::npos; });
    EXPECT_TRUE(undefined);
  }

  // "fmt.Pr|intln(x)" in a.go, line 11.
  auto items = until([&] { return cl.Completion(ctx(), ua, {11, 7}); });
  ASSERT_TRUE(items) << items.error().Text();
  EXPECT_TRUE(std::any_of(items->begin(), items->end(), [](const CompletionItem& i) { return i.Label == "Println"; }));

  // Greet in b.go, line 2.
  Position greetInB{2, 30};
  auto hover = cl.Hover(ctx(), ub, greetInB);
  // The first test is for a failed request, the second for a successful one with no hover.
  ASSERT_TRUE(hover && *hover) << (hover ? "no hover" : hover.error().Text());
  EXPECT_NE((*hover)->Text().find("func Greet(name string) string"), std::string::npos) << (*hover)->Text();

  auto def = cl.Definition(ctx(), ub, greetInB);
  ASSERT_TRUE(def && def->size() == 1) << (def ? "count" : def.error().Text());
  EXPECT_EQ((*def)[0].URI, ua);
  EXPECT_EQ((*def)[0].Range.Start.Line, 5);

  auto refs = cl.References(ctx(), ua, {5, 6}, true);
  ASSERT_TRUE(refs) << refs.error().Text();
  // The declaration, which the true asks for, the call in a.go and the call in b.go.
  EXPECT_EQ(refs->size(), 3u);

  auto rename = cl.Rename(ctx(), ua, {5, 6}, "Salute");
  ASSERT_TRUE(rename) << rename.error().Text();
  EXPECT_FALSE(rename->DocumentChanges.empty());
  auto byFile = rename->ByFile();
  // A file missing from the map would get an empty entry here, so the expectation fails without a
  // crash.
  EXPECT_EQ(byFile[ua].size(), 3u);  // the declaration, the call and the doc comment
  EXPECT_EQ(byFile[ub].size(), 1u);
  ASSERT_FALSE(rename->DocumentChanges.empty());
  EXPECT_TRUE(rename->DocumentChanges[0].Version);

  auto format = cl.Format(ctx(), ub, 4, false);
  ASSERT_TRUE(format) << format.error().Text();
  EXPECT_FALSE(format->empty());

  auto imports = cl.OrganizeImports(ctx(), uc);
  ASSERT_TRUE(imports) << imports.error().Text();
  EXPECT_FALSE(imports->empty());

  auto symbols = cl.DocumentSymbol(ctx(), ua);
  ASSERT_TRUE(symbols) << symbols.error().Text();
  EXPECT_TRUE(std::any_of(symbols->begin(), symbols->end(), [](const DocumentSymbol& s) {
    // The selection range covers the name alone, so it starts after "func ", at character 5.
    return s.Name == "Greet" && s.SelectionRange.Start == Position{5, 5};
  }));

  auto ws = until([&] { return cl.WorkspaceSymbols(ctx(), "Greet"); });
  ASSERT_TRUE(ws) << ws.error().Text();
  EXPECT_TRUE(std::any_of(ws->begin(), ws->end(), [&](const SymbolInformation& s) {
    // Tests for containment, since the name may carry its package in front.
    return s.Name.find("Greet") != std::string::npos && s.Location.URI == ua;
  }));

  // Hints arrive because the configuration answer carries the hints object.
  auto hints = until([&] { return cl.InlayHints(ctx(), ua, {0, 0}, {13, 0}); });
  ASSERT_TRUE(hints) << hints.error().Text();
  EXPECT_TRUE(std::any_of(hints->begin(), hints->end(), [](const InlayHint& h) {
    return h.Label.Text().find("name") != std::string::npos;
  }));

  cl.Close();
  // A request after the close fails with the connection's own error and does not wait for a reply.
  EXPECT_EQ(cl.Hover(ctx(), ua, {}).error().Text(), "lsp: 连接已关闭");
}

struct otherServer {
  const char* name;
  std::string command;
  std::vector<std::string> args;
  const char* file;
  const char* languageID;
  const char* text;
  // Each row points into a use of twice, not its definition, so the server must resolve the name
  // to answer.
  Position at;
  const char* hoverHolds;
};

class Other : public ::testing::TestWithParam<otherServer> {};

TEST_P(Other, StartHoverClose) {
  const auto& s = GetParam();
  std::string bin = KESTRAVA_NPM_BIN;
  // Set in the test's own process because both have and Client::Start look the command up there;
  // it must precede the skip test.
  sys::testing::ScopedEnv path("PATH", bin + ":" + getenv("PATH"));
  if (!have(s.command)) GTEST_SKIP() << s.command << " is not installed (scripts/setup installs it)";
  project p;
  std::string f = p.file(s.file, s.text);
  logLines log;
  Options o;
  o.Root = p.root;
  o.Env = p.env;
  o.Env.push_back("PATH=" + bin + ":" + getenv("PATH"));
  o.Command = s.command;
  o.Args = s.args;
  o.Logf = log.fn();
  auto started = Client::Start(ctx(), o);
  ASSERT_TRUE(started) << started.error().Text();
  auto& cl = **started;
  ASSERT_TRUE(cl.DidOpen({PathToURI(f), s.languageID, 1, s.text}));
  std::string text;
  // Early hovers may be empty or incomplete while the server loads, so this asks up to 120 times,
  // 500 ms apart, until the expected text appears. Unlike until, it fails on the first error.
  for (int i = 0; i < 120 && text.find(s.hoverHolds) == std::string::npos; ++i) {
    auto h = cl.Hover(ctx(), PathToURI(f), s.at);
    ASSERT_TRUE(h) << h.error().Text();
    if (*h) text = (*h)->Text();
    if (text.find(s.hoverHolds) == std::string::npos) std::this_thread::sleep_for(500ms);
  }
  EXPECT_NE(text.find(s.hoverHolds), std::string::npos) << text;
  cl.Close();
  // A full path labels the lines with the file name.
  if (s.command.starts_with("/")) {
    // Only the clangd row gives a full path. With no Name set, the label is the base name, so
    // /usr/bin/clangd logs its error output as "clangd: ".
    EXPECT_FALSE(log.find("clangd: ").empty());
  }
}

// The last argument names each case after its server, so a failure reads
// Servers/Other.StartHoverClose/clangd and not a bare index.
INSTANTIATE_TEST_SUITE_P(
    Servers, Other,
    ::testing::Values(
        otherServer{"typescript", "typescript-language-server", {"--stdio"}, "index.ts", "typescript",
                    "export function twice(n: number): number { return n * 2; }\ntwice(2);\n", {1, 1}, "twice"},
        otherServer{"pyright", "pyright-langserver", {"--stdio"}, "main.py", "python",
                    "def twice(n: int) -> int:\n    return n * 2\n\n\ntwice(2)\n", {4, 1}, "twice"},
        otherServer{"intelephense", "intelephense", {"--stdio"}, "index.php", "php",
                    "<?php\nfunction twice(int $n): int { return $n * 2; }\ntwice(2);\n", {2, 1}, "twice"},
        otherServer{"clangd", "/usr/bin/clangd", {}, "main.c", "c",
                    "int twice(int n) { return n * 2; }\nint main(void) { return twice(2); }\n", {1, 25}, "twice"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrava::lsp
