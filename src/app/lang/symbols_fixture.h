#pragma once
// A workbench window on a workspace whose language servers are the scripted fake, on the
// window's fake clock, for the outline page and go-to-symbol tests.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app/lang/lsp_fixture.h"
#include "app/views/workbench_fixture.h"

namespace kestrava::app::testing {

struct symbolsBench {
  Workbench w;
  fakeServers fake;
  std::string root;

  symbolsBench(std::initializer_list<const char*> markers, std::initializer_list<const char*> servers)
      : fake(w.h.home(), servers), root(w.h.home() + "/ws") {
    w.h->clock = &w.h.window().clock;
    for (const char* m : markers) writeFile(root + "/" + m, "");
    w.h->setRoot(root);
  }
  ~symbolsBench() {
    w.h->closeAllLSP();
    w.h.settle();
  }
  App* operator->() { return &w.h.app(); }
  bool ready(std::initializer_list<const char*> ids) {
    return w.h.drainUntil([&] {
      for (const char* id : ids)
        if (!w.h->lsps.count(id)) return false;
      return true;
    });
  }
  // The file written and opened as the active document, once its server has it.
  std::shared_ptr<Doc> open(const std::string& name, std::string_view text) {
    writeFile(root + "/" + name, text);
    auto d = w.h->loadDoc(root + "/" + name);
    if (!d) return nullptr;
    const std::string uri = (*d)->uri;
    if (!w.h.drainUntil([&] {
          for (const auto& l : fake.lines("open"))
            if (l[2] == uri) return true;
          return false;
        }))
      return nullptr;
    return *d;
  }
  // Waits for the workers without running what they posted, so a test can act in between.
  static bool workersDone() {
    return sys::testing::Eventually([] { return App::tasksRunning() == 0; });
  }
  void settle() { w.h.settle(); }
  void advance(Duration d) { w.h.advance(d); }
};

}  // namespace kestrava::app::testing
