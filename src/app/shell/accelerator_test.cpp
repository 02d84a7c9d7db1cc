// The menu's accelerators on the real main window (offscreen), fed Qt key events: who gets
// a chord, the menu or the focused element.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "kit/element.h"
#include "kit/qt/shell.h"
#include "kit/qt/shell_testing.h"
#include "kit/text_field.h"
#include "term/screen.h"

namespace kestrava::app {
namespace {

using kit::Key;
using namespace std::chrono_literals;

// A modal card over the workbench with a text field, and the keys that bubbled out of it.
struct Probe {
  bool open = false, focusField = false;
  std::string field;
  std::vector<kit::Chord> seen;

  void view(kit::Frame& f) {
    f.modal(open, [&] {
      f.key("probe").element([&](kit::Element box) {
        box.onInput([this](const kit::InputEvent& e) {
          if (const auto* k = e.as<kit::KeyDown>()) seen.push_back({k->mods, k->key});
          return false;
        });
        kit::TextFieldOptions o;
        o.focus = focusField;
        f.textField(field, o).width(200);
      });
    });
  }
  bool saw(kit::Chord c) const { return std::find(seen.begin(), seen.end(), c) != seen.end(); }
};

// Runs the loop until done answers true or 60 s passed (a guard against a hang); answers done().
bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  kit::qt::ProcessEventsUntil([&] { return done() || std::chrono::steady_clock::now() > end; });
  return done();
}

TEST(Accelerators, TheMenuTakesItsChordsUnlessAModalOrAFocusedFieldHasThem) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::HeadlessApp h;
  const std::string file = h.home() + "/proj/main.go";
  testing::writeFile(file, "package main\n");
  Probe probe;
  char name[] = "app_menu_test";
  char* argv[] = {name, nullptr};
  int argc = 1;

  // A failed step ends the loop, or Run would never return.
  auto giveUp = [](std::string_view why) {
    ADD_FAILURE() << why;
    kit::qt::Shell::Quit();
  };
  kit::qt::Shell::Run(argc, argv, [&] {
    h->Start({file});
    const kit::qt::ShellWindow w = h->win->shell();
    kit::qt::SetView(w, [&](kit::Frame& f) {
      h->view(f);
      probe.view(f);
    });
    if (!waitFor([&] { return h->doc() != nullptr; })) return giveUp("main.go did not open");
    Doc& d = *h->doc();
    auto text = [&] { return d.buf->String(); };
    auto press = [&](Key k, kit::Mods m = 0, std::string_view typed = {}) { kit::qt::PressKey(w, k, m, typed); };
    // Where the keyboard is: the editor, the modal's field, or the field the editor's find
    // bar focused when it opened (which the editor must not take back).
    enum Where { Editor, Modal, FindBar };
    auto show = [&](Where at) {
      const bool modal = at == Modal;
      probe.open = probe.focusField = modal;
      h->wantFocus = at == Editor;
      w.Services().redraw();
      // The editor takes its focus back in a frame still to come: wait for that one too.
      waitFor([&] {
        return !h->wantFocus && w.Kit()->modalOpen() == modal && w.Kit()->textFieldFocused() == (at != Editor);
      });
      probe.focusField = false;
      probe.seen.clear();
    };
    show(Editor);
    press(Key::X, 0, "x");
    if (text() != "xpackage main\n") return giveUp("typing did not reach the editor: " + text());
    w.Services().writeClipboard("pasted");

    const kit::Mods ctrl = kit::ModCtrl;
    struct Case {
      const char* what;
      Where at;
      kit::Chord chord;
      std::function<bool()> holds;
    };
    const std::vector<Case> cases = {
        {"Ctrl+S in the editor saves", Editor, {ctrl, Key::S},
         [&] { return testing::readFile(file) == "xpackage main\n" && !d.buf->Modified(); }},
        {"Ctrl+V in a modal's field pastes into the field", Modal, {ctrl, Key::V},
         [&] { return probe.field == "pasted" && text() == "xpackage main\n"; }},
        // The field has no undo of its own: the key passes through its card and stops there.
        {"Ctrl+Z in a modal's field leaves the document's edit", Modal, {ctrl, Key::Z},
         [&] { return probe.saw({ctrl, Key::Z}) && probe.field == "pasted" && text() == "xpackage main\n"; }},
        {"Ctrl+Enter while a modal is open goes to the modal", Modal, {ctrl, Key::Enter},
         [&] { return probe.saw({ctrl, Key::Enter}) && probe.field == "pasted" && probe.open; }},
        {"F11 in a modal toggles full screen", Modal, {0, Key::F11}, [&] { return w.IsFullScreen(); }},
        {"F11 in the editor toggles full screen back", Editor, {0, Key::F11}, [&] { return !w.IsFullScreen(); }},
        {"Ctrl+Z in the editor undoes the document's edit", Editor, {ctrl, Key::Z},
         [&] { return text() == "package main\n"; }},
        {"Ctrl+V in the editor pastes into the document", Editor, {ctrl, Key::V},
         [&] { return text() == "pastedpackage main\n"; }},
        {"Ctrl+F reaches the editor's key hook", Editor, {ctrl, Key::F},
         [&] { return waitFor([&] { return d.st.ed().find.open; }); }},
        {"Ctrl+V in the find bar pastes into its field", FindBar, {ctrl, Key::V},
         [&] { return d.st.ed().find.query == "pasted" && text() == "pastedpackage main\n"; }},
        {"Ctrl+S in the find bar saves", FindBar, {ctrl, Key::S},
         [&] { return testing::readFile(file) == "pastedpackage main\n"; }},
    };
    for (const Case& c : cases) {
      show(c.at);
      press(c.chord.key, c.chord.mods);
      EXPECT_TRUE(c.holds()) << c.what << " (document " << text() << ", field " << probe.field << ")";
    }
    h->allowExit = true;
    kit::qt::Shell::Quit();
  });
}

TEST(Accelerators, AFocusedTerminalKeepsItsCopyAndPasteChords) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SHELL", "/bin/sh", 1);  // sh -i reads no start-up file
  setenv("PS1", "$ ", 1);
  setenv("ENV", "", 1);
  testing::HeadlessApp h;
  const std::string file = h.home() + "/proj/main.go";
  testing::writeFile(file, "package main\n");
  char name[] = "app_menu_test";
  char* argv[] = {name, nullptr};
  int argc = 1;
  auto giveUp = [](std::string_view why) {
    ADD_FAILURE() << why;
    kit::qt::Shell::Quit();
  };
  kit::qt::Shell::Run(argc, argv, [&] {
    h->Start({file});
    const kit::qt::ShellWindow w = h->win->shell();
    if (!waitFor([&] { return h->doc() != nullptr; })) return giveUp("main.go did not open");
    h->ToggleTerminal();
    auto shows = [&](std::string_view want) {
      if (h->terms.empty() || !h->terms[size_t(h->termIdx)]->t) return false;
      const term::Screen s = h->terms[size_t(h->termIdx)]->t->Snapshot();
      for (int r = 0; r < s.rows; ++r)
        if (s.line(r) == want) return true;
      return false;
    };
    if (!waitFor([&] { return shows("$") && h->termView != 0 && w.Kit()->focus() == h->termView; }))
      return giveUp("the terminal did not start with the focus");
    // Ctrl+Shift+V is also the View menu's preview toggle: the terminal pastes.
    w.Services().writeClipboard("echo pasted");
    kit::qt::PressKey(w, Key::V, kit::Mods(kit::ModCtrl | kit::ModShift), {});
    EXPECT_TRUE(waitFor([&] { return shows("$ echo pasted"); })) << "the paste did not reach the shell";
    h->allowExit = true;
    kit::qt::Shell::Quit();
  });
}

}  // namespace
}  // namespace kestrava::app
