// The built-in Chinese documentation through the workbench's hover path with Debian's gopls:
// the hover of everyday standard-library declarations (functions, types, a method, constant
// groups, a variable) shows the table's translation. One gopls session for all of them.
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "app/views/workbench_fixture.h"
#include "base/json.h"
#include "base/test_paths.h"
#include "i18n/catalog.h"
#include "i18n/doc_translation.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using testing::envGuard;

struct named {
  const char* pkg;   // import path
  const char* decl;  // as the keys file names it
  const char* use;   // a statement naming it; the hover is asked at its last identifier
};

const named kDecls[] = {
    {"strconv", "Atoi", "_ = strconv.Atoi"},
    {"time", "Now", "_ = time.Now"},
    {"encoding/json", "Marshal", "_ = json.Marshal"},
    {"net/http", "HandleFunc", "_ = http.HandleFunc"},
    {"os", "ReadFile", "_ = os.ReadFile"},
    {"sync", "WaitGroup", "var _ sync.WaitGroup"},
    {"fmt", "Println", "_ = fmt.Println"},
    {"strings", "Split", "_ = strings.Split"},
    {"bytes", "Buffer", "var _ bytes.Buffer"},
    {"errors", "New", "_ = errors.New"},
    {"io", "EOF", "_ = io.EOF"},
    {"bufio", "NewScanner", "_ = bufio.NewScanner"},
    {"path/filepath", "Join", "_ = filepath.Join"},
    {"time", "Duration", "var _ time.Duration"},
    {"sort", "Slice", "_ = sort.Slice"},
    {"context", "WithCancel", "_ = context.WithCancel"},
    {"sync", "Mutex.Lock", "_ = (*sync.Mutex).Lock"},
    {"time", "Time.Format", "_ = time.Time.Format"},
    {"os", "O_RDONLY", "_ = os.O_RDONLY"},
    {"time", "Nanosecond", "_ = time.Nanosecond"},
};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The hover key the generator took for a declaration.
std::string hoverKey(const json::Value& keys, const named& n) {
  for (const auto& e : keys)
    if (e.at("pkg") == n.pkg && e.at("decl") == n.decl && !e.contains("from"))
      return e.at("key").get<std::string>();
  return {};
}

TEST(DocTableGopls, HoversOfEverydayDeclarationsShowTheTablesChinese) {
  KESTRAVA_NEED_PROGRAM("gopls");
  auto keys = json::Parse(readAll(KESTRAVA_SOURCE_DIR + "/data/docs.zh-CN.keys.json"));
  ASSERT_TRUE(keys.has_value() && keys->is_array());
  testing::Workbench w;
  const std::string scratch = w.h.home();
  envGuard home{"HOME", scratch + "/home"}, gopath{"GOPATH", scratch + "/gopath"},
      gocache{"GOCACHE", KESTRAVA_GOCACHE}, proxy{"GOPROXY", "off"}, flags{"GOFLAGS", "-mod=mod"},
      toolchain{"GOTOOLCHAIN", "local"};
  i18n::SetLang("zh-CN");
  setServerLookup({});  // the real gopls from PATH
  w->clock = &w.h.window().clock;

  std::string text = "package main\n\nimport (\n";
  std::set<std::string> imports;
  for (const named& n : kDecls)
    if (imports.insert(n.pkg).second) text += "\t\"" + std::string(n.pkg) + "\"\n";
  text += ")\n\nfunc main() {\n";
  for (const named& n : kDecls) text += "\t" + std::string(n.use) + "\n";
  text += "}\n";
  const std::string root = scratch + "/w";
  testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
  testing::writeFile(root + "/main.go", text);

  auto until = [&](const std::function<bool()>& done) { return w.drawUntil(done); };
  w->setRoot(root);
  ASSERT_TRUE(until([&] { return w->lsps.count("go") > 0; }));
  auto loaded = w->loadDoc(root + "/main.go");
  ASSERT_TRUE(loaded);
  std::shared_ptr<Doc> d = *loaded;
  w->wantFocus = true;
  w.redraw();
  w.redraw();
  ASSERT_TRUE(until([&] { return d->opened && d->st.ed().focused; }));

  const editor::hover& h = d->st.ed().hover;
  for (const named& n : kDecls) {
    SCOPED_TRACE(std::string(n.pkg) + " " + n.decl);
    const std::string key = hoverKey(*keys, n);
    ASSERT_NE(key, "");
    const std::string chinese(i18n::DocTranslation("zh-CN", key));
    ASSERT_NE(chinese, "");
    const std::string line = std::string("\t") + n.use + "\n";
    const std::string_view ident = std::string_view(n.decl).substr(std::string_view(n.decl).rfind('.') + 1);
    const int64_t at = int64_t(text.find(line) + line.rfind(ident));
    d->st.ed().hover.close();
    // Asked again every two seconds: gopls answers nothing while it still loads the packages.
    int polls = 0;
    ASSERT_TRUE(until([&] {
      if (polls++ % 20 == 0) w->hover(*d, {at, d->buf->Version()});
      return h.shown && !h.text.empty();
    }));
    const std::string shown = w->hoverTranslation(h.text);
    EXPECT_NE(shown.find(chinese), std::string::npos) << shown;
  }
  w->closeAllLSP();
  w.h.settle();
}

}  // namespace
}  // namespace kestrava::app
