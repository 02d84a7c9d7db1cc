#pragma once
// The main window's view on a headless workbench, for the view tests: App::view run by the
// kit's harness (fake shaper, recording painter, fake clock).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/testing/headless_app.h"
#include "kit/testing/harness.h"

namespace kestrava::app::testing {

struct Workbench {
  HeadlessApp h;
  std::function<void()> afterView;  // runs in each pass after the view, while its handles live
  kit::testing::Harness frames;

  explicit Workbench(kit::Size size = {1000, 700})
      : frames(
            [this](kit::Frame& f) {
              h->view(f);
              if (afterView) afterView();
            },
            size) {
    frames.frame();
  }
  App* operator->() { return &h.app(); }

  // A workspace folder in the temporary home, opened.
  std::string openWorkspace(std::string_view name = "proj") {
    const std::string root = h.home() + "/" + std::string(name);
    std::filesystem::create_directories(root);
    h->setRoot(root);
    redraw();
    return root;
  }

  // A frame with view passes, as any change of state outside the kit asks for.
  void redraw() {
    frames.window.services().redraw();
    frames.frame();
  }

  // The texts the last frame exposed, in tree order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& n : frames.window.accessibilityTree())
      if (n.role == kit::Role::Text) out.push_back(n.name);
    return out;
  }
  bool shows(std::string_view text) const {
    auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Whether a button named so (by its texts) was built.
  bool button(std::string_view name) const {
    for (const auto& n : frames.window.accessibilityTree())
      if (n.role == kit::Role::Button && n.name == name) return true;
    return false;
  }
  std::vector<std::string> frameCalls() { return h.window().record().frame; }

  // Posted work run and a frame drawn every 100 ms until done holds; false after a minute
  // (a language server on a cold cache may take that long).
  bool drawUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 600; i++) {
      h.drain();
      redraw();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

}  // namespace kestrava::app::testing
