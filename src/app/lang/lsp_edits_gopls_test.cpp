// Code actions, references and rename with Debian's gopls in a headless workbench on a
// scratch module, without network: gopls's fill command edits the buffer through its own
// edit request and keeps running; a rename across two files still builds; a rename across
// three files, each left unsaved, leaves no false errors once the frames have run.
#include <dirent.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "base/log.h"
#include "kit/testing/harness.h"
#include "lsp/uri.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using testing::envGuard;

const char kMain[] = "package main\n\ntype T struct {\n\tA int\n\tB string\n}\n\nfunc main() {\n\tt := T{}\n\t_ = t\n"
                     "\thelper()\n}\n";
const char kOther[] = "package main\n\nfunc helper() {}\n\nfunc use() { helper() }\n";

struct goplsWorkbench {
  testing::HeadlessApp h;
  std::string scratch = h.home();
  envGuard home{"HOME", scratch + "/home"}, gopath{"GOPATH", scratch + "/gopath"},
      gocache{"GOCACHE", scratch + "/gocache"}, proxy{"GOPROXY", "off"}, flags{"GOFLAGS", "-mod=mod"},
      toolchain{"GOTOOLCHAIN", "local"};
  std::string root = scratch + "/w";
  std::mutex mu;
  std::vector<bool> answered;  // what each of gopls's edit requests was told

  goplsWorkbench() {
    setServerLookup({});  // the real gopls from PATH
    h->clock = &h.window().clock;
    testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
    testing::writeFile(root + "/main.go", kMain);
    testing::writeFile(root + "/other.go", kOther);
    h->lspApplyEdit = [this](std::string_view params) {
      lsp::ApplyEditResult r = h->serverEdit(params);
      std::lock_guard lock(mu);
      answered.push_back(r.Applied);
      return r;
    };
  }
  ~goplsWorkbench() {
    h->closeAllLSP();
    h.settle();
  }
  // gopls may take a while on a cold cache: up to a minute.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 600; i++) {
      h.drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::shared_ptr<Doc> open(const std::string& name) {
    auto d = h->loadDoc(root + "/" + name);
    return d && until([&] { return (*d)->opened; }) ? *d : nullptr;
  }
  std::vector<bool> answers() {
    std::lock_guard lock(mu);
    return answered;
  }
};

// The gopls processes this test program started.
int goplsChildren() {
  int n = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    auto info = sys::testing::ReadProcInfo(pid_t(std::atol(e->d_name)));
    n += info && info->comm == "gopls" && info->parent == getpid() && info->state != 'Z';
  }
  closedir(proc);
  return n;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1; echo rc=$?").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(EditsGopls, FillStructThroughTheServersEditRequest) {
  KESTRAVA_NEED_PROGRAM("gopls");
  goplsWorkbench g;
  g.h->setRoot(g.root);
  ASSERT_TRUE(g.until([&] { return g.h->lsps.count("go") > 0; })) << g.h->lspRun("go")->state;
  auto d = g.open("main.go");
  ASSERT_TRUE(d);
  d->st.GoTo({8, 8});  // between the braces of T{}
  int64_t fill = -1;
  // gopls offers the fix once it has type-checked the package.
  ASSERT_TRUE(g.until([&] {
    if (g.h->pal.open && g.h->pal.action) {
      for (const paletteItem& it : g.h->pal.items)
        if (it.Label == "Fill T") fill = it.Idx;
      if (fill >= 0) return true;
    }
    if (App::tasksRunning() == 0) g.h->CodeActions();
    return false;
  }));
  g.h->applyAction(fill);
  ASSERT_TRUE(g.until([&] { return d->buf->String().find("B: \"\"") != std::string::npos; })) << d->buf->String();
  const std::string filled = d->buf->String();
  EXPECT_NE(filled.find("T{\n\t\tA: 0,\n\t\tB: \"\",\n\t}"), std::string::npos) << filled;
  ASSERT_TRUE(g.until([&] { return !g.answers().empty() && App::tasksRunning() == 0; }));
  EXPECT_EQ(g.answers(), std::vector<bool>{true});
  EXPECT_EQ(goplsChildren(), 1) << "gopls is still running";
  EXPECT_TRUE(g.h->lsps.count("go"));
}

TEST(EditsGopls, ReferencesAndARenameAcrossTwoFilesThatStillBuilds) {
  KESTRAVA_NEED_PROGRAM("gopls");
  KESTRAVA_NEED_PROGRAM("go");
  goplsWorkbench g;
  g.h->setRoot(g.root);
  ASSERT_TRUE(g.until([&] { return g.h->lsps.count("go") > 0; })) << g.h->lspRun("go")->state;
  auto d = g.open("main.go");
  ASSERT_TRUE(d);
  d->st.GoTo({10, 2});  // on helper()

  g.h->FindReferences();
  ASSERT_TRUE(g.until([&] { return g.h->pal.open && g.h->pal.refs && App::tasksRunning() == 0; }));
  std::vector<std::pair<std::string, int64_t>> rows;
  for (const paletteItem& it : g.h->pal.items) rows.emplace_back(it.Label, it.Line);
  std::sort(rows.begin(), rows.end());
  const std::vector<std::pair<std::string, int64_t>> want = {{"main.go", 11}, {"other.go", 3}, {"other.go", 5}};
  EXPECT_EQ(rows, want);

  g.h->RenameSymbol();
  ASSERT_TRUE(g.h->ren.open);
  EXPECT_EQ(g.h->ren.from, "helper");
  g.h->ren.to = "assist";
  g.h->confirmRename();
  auto other = [&] { return g.h->find(g.root + "/other.go"); };
  ASSERT_TRUE(g.until([&] { return other() && other()->buf->String().find("assist") != std::string::npos; }));
  for (const auto& doc : {d, other()}) {
    SCOPED_TRACE(doc->path);
    const std::string renamed = doc->buf->String();
    EXPECT_EQ(renamed.find("helper"), std::string::npos) << renamed;
    EXPECT_TRUE(doc->buf->Modified());
    ASSERT_TRUE(doc->buf->Undo());
    EXPECT_EQ(doc->buf->String(), doc == d ? kMain : kOther) << "one undo step";
    ASSERT_TRUE(doc->buf->Redo());
    ASSERT_TRUE(g.h->writeDocFile(*doc));
  }
  EXPECT_TRUE(run("cd '" + g.root + "' && go build ./...").ends_with("rc=0\n"));
}

// The version each URI's diagnostics were last published for, from the log.
std::map<std::string, int64_t> lastPublished(const LogCapture& log) {
  std::map<std::string, int64_t> out;
  static const std::string head = "diag: 推送 uri=";
  for (const std::string& line : log.Lines()) {
    const size_t at = line.find(head);
    const size_t end = at == std::string::npos ? at : line.find(" ver=", at);
    if (end != std::string::npos)
      out[line.substr(at + head.size(), end - at - head.size())] = std::atoll(line.c_str() + end + 5);
  }
  return out;
}

TEST(EditsGopls, ARenameAcrossThreeUnsavedFilesLeavesNoFalseErrors) {
  KESTRAVA_NEED_PROGRAM("gopls");
  goplsWorkbench g;
  testing::writeFile(g.root + "/toml/decode.go",
                     "package toml\n\n// DecodeFile reads a file.\nfunc DecodeFile(path string) error { return nil }\n");
  testing::writeFile(g.root + "/toml/decode_test.go",
                     "package toml\n\nimport \"testing\"\n\nfunc TestDecode(t *testing.T) {\n\tif err := DecodeFile(\"x\"); "
                     "err != nil {\n\t\tt.Fatal(err)\n\t}\n}\n");
  testing::writeFile(g.root + "/cmd/tool/main.go",
                     "package main\n\nimport \"example.com/w/toml\"\n\nfunc main() { _ = toml.DecodeFile(\"x\") }\n");
  LogCapture log;
  kit::testing::Harness frames([&](kit::Frame& f) { g.h->view(f); }, {1000, 700});
  // Frames run as the window would run them, between the posted closures.
  auto framed = [&](const std::function<bool()>& done) {
    return g.until([&] {
      frames.window.services().redraw();
      frames.frame();
      return done();
    });
  };
  g.h->setRoot(g.root);
  ASSERT_TRUE(g.until([&] { return g.h->lsps.count("go") > 0; })) << g.h->lspRun("go")->state;
  auto d = g.open("toml/decode.go");
  ASSERT_TRUE(d);
  d->st.GoTo({3, 7});  // inside DecodeFile
  g.h->RenameSymbol();
  ASSERT_TRUE(g.h->ren.open);
  g.h->ren.to = "LoadFile";
  g.h->confirmRename();
  const std::vector<std::string> names = {"toml/decode.go", "toml/decode_test.go", "cmd/tool/main.go"};
  auto docOf = [&](const std::string& n) { return g.h->find(g.root + "/" + n); };
  ASSERT_TRUE(framed([&] {
    for (const std::string& n : names)
      if (!docOf(n) || docOf(n)->buf->String().find("LoadFile") == std::string::npos) return false;
    return true;
  })) << (g.h.window().record().messages.empty() ? "" : g.h.window().record().messages.back().message);
  // This gopls publishes a file's list only when it changed: an error of its own in each
  // file, typed after the rename, makes it answer for the text each buffer then holds (a
  // tab whose edits never reach it gets no such answer).
  const std::string planted = "\nvar _ int = \"planted\"\n";
  for (const std::string& n : names) docOf(n)->buf->Edit({{docOf(n)->buf->Len(), docOf(n)->buf->Len(), planted}});
  ASSERT_TRUE(framed([&] {
    const auto published = lastPublished(log);
    for (const std::string& n : names) {
      auto it = published.find(docOf(n)->uri);
      if (it == published.end() || it->second != int64_t(docOf(n)->buf->Version())) return false;
    }
    return true;
  }));
  for (const std::string& n : names) {
    std::vector<std::string> texts;
    for (const Problem& p : docOf(n)->problems) texts.push_back(p.Text);
    ASSERT_EQ(texts.size(), 1u) << n << ": " << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("planted"), std::string::npos) << n << ": " << texts[0];
  }
  for (const std::string& n : names) {
    EXPECT_TRUE(docOf(n)->buf->Modified()) << n;
    EXPECT_EQ(docOf(n)->buf->String().find("DecodeFile"), std::string::npos) << n;
  }
}

}  // namespace
}  // namespace kestrava::app
