#pragma once
// The workbench's window with a workspace of files open in tabs, for the tests of the tab
// bar, its menu, the editor area and the minimap.
#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "i18n/catalog.h"

namespace kestrava::app::testing {

struct Tabs {
  Workbench w;
  std::string root;

  // Each name a file with a line of Go in the workspace, opened in this order; the last is active.
  explicit Tabs(std::vector<std::string> names = {}, kit::Size size = {1000, 700}) : w(size) {
    root = w.openWorkspace();
    for (const std::string& n : names) open(n);
    w.redraw();
    w.frames.settle();
  }
  std::string path(const std::string& name) const { return root + "/" + name; }
  std::shared_ptr<Doc> open(const std::string& name, std::string_view text = "package p\n") {
    writeFile(path(name), text);
    auto d = w->loadDoc(path(name));
    EXPECT_TRUE(d.has_value()) << name;
    return d ? *d : nullptr;
  }
  void edit(size_t i) { w->docs[i]->buf->Edit({editor::Edit{0, 0, "// edited\n"}}); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& d : w->docs) out.push_back(d->path.substr(root.size() + 1));
    return out;
  }
  // The posted work and the background tasks, then the frames they ask for.
  void settle() {
    EXPECT_TRUE(w.h.settle());
    w.redraw();
    w.frames.settle();
  }
};

// The English texts while it lives.
struct English {
  English() { i18n::SetLang(i18n::kLangEnglish); }
  ~English() { i18n::SetLang(i18n::kLangChinese); }
};

}  // namespace kestrava::app::testing
