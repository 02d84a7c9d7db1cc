// Keys, typed text and edit actions through the editor's input handler.
#include "editor/core/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/run.h"
#include "editor/core/testing/input_test_util.h"
#include "kit/testing/fake_clipboard.h"

namespace kestrava::editor {
namespace {

using Fx = testing::inputEditor;

// Sends events through input with a runner that records the commands instead of running them.
struct recorder {
  std::vector<Command> ran;
  bool answer = true;
  bool send(Editor& e, kit::EventData d) {
    auto run = [this](Editor&, Command c) {
      ran.push_back(c);
      return answer;
    };
    return input(e, kit::InputEvent{std::move(d), {}}, run);
  }
  bool key(Editor& e, Mods mods, Key k) { return send(e, kit::KeyDown{k, mods, ""}); }
};

TEST(Keys, ASequenceThatCompletesNothingSwallowsBothKeys) {
  Fx f("^ab");
  recorder r;
  EXPECT_TRUE(r.key(f.e, ModCtrl, Key::K));
  EXPECT_TRUE(f.e.chord.has_value());
  EXPECT_TRUE(r.key(f.e, 0, Key::X));
  EXPECT_FALSE(f.e.chord.has_value());
  EXPECT_TRUE(r.ran.empty());
  EXPECT_FALSE(r.key(f.e, ModCtrl | ModAlt | ModShift, Key::Q));  // no binding: passes on
  EXPECT_FALSE(r.key(f.e, 0, Key::None));
}

// Another writer gets in before the command's edit: the command runs again on the synced
// view, still as the second key of its sequence.
TEST(Keys, ASecondKeyRerunAfterAStaleViewKeepsItsSequence) {
  options o;
  o.bindings = {{ModCtrl, Key::K, ModCtrl, Key::B, Command::Backspace}};
  Fx f("abc^", "", o);
  EXPECT_TRUE(f.keyDown(Key::K, ModCtrl));
  std::vector<Command> ran;
  auto run = [&](Editor& e, Command c) {
    ran.push_back(c);
    if (ran.size() == 1) f.b->Edit({{0, 0, "Z"}});
    return editor::run(e, c);
  };
  EXPECT_TRUE(input(f.e, kit::InputEvent{kit::KeyDown{Key::B, ModCtrl, ""}, {}}, run));
  EXPECT_EQ(ran, (std::vector<Command>{Command::Backspace, Command::Backspace}));
  EXPECT_EQ(f.shown(), "Zab^");
}

TEST(Keys, CommandsWithNothingToDoPassTheirKeyOn) {
  Fx f("^ab");
  EXPECT_FALSE(f.keyDown(Key::Escape));  // cancel with nothing open
  recorder r;
  r.answer = false;
  EXPECT_TRUE(r.key(f.e, 0, Key::Right));  // other commands consume their key anyway
  EXPECT_FALSE(r.key(f.e, 0, Key::Tab));
  EXPECT_EQ(r.ran, (std::vector<Command>{Command::MoveRight, Command::Tab}));
}

TEST(Keys, AReadOnlyEditorRefusesEditingKeysAndText) {
  kit::testing::FakeClipboard clip;
  options o;
  o.readOnly = true;
  Fx f("[ab]cd", "", o);
  EXPECT_FALSE(f.keyDown(Key::X, ModCtrl));
  EXPECT_FALSE(f.keyDown(Key::V, ModCtrl));
  EXPECT_FALSE(f.send(kit::TextInput{"z"}));
  EXPECT_TRUE(f.keyDown(Key::C, ModCtrl));
  EXPECT_EQ(clip.text, "ab");
  EXPECT_TRUE(f.send(kit::EditAction{"cut"}));  // edit actions run; the pipeline refuses the edit
  EXPECT_EQ(f.e.view.text.String(), "abcd");
  EXPECT_TRUE(f.keyDown(Key::Right));
  EXPECT_EQ(f.shown(), "ab^cd");
}

TEST(Keys, TextAndEditActions) {
  Fx f("a^b");
  EXPECT_TRUE(f.send(kit::TextInput{"xy"}));
  EXPECT_EQ(f.shown(), "axy^b");
  EXPECT_TRUE(f.send(kit::EditAction{"selectAll"}));
  EXPECT_EQ(f.shown(), "[axyb]");
  EXPECT_FALSE(f.send(kit::EditAction{"transmogrify"}));
  struct {
    const char* action;
    Command c;
  } table[] = {{"copy", Command::Copy},           {"cut", Command::Cut},
               {"paste", Command::Paste},         {"pasteAndMatchStyle", Command::Paste},
               {"selectAll", Command::SelectAll}, {"undo", Command::Undo},
               {"redo", Command::Redo},           {"delete", Command::Backspace}};
  for (auto [action, c] : table) EXPECT_EQ(editActionCommand(action), c) << action;
}

// Every default binding, sent as its key presses, runs its command exactly once; with a
// hook that takes every event none runs, except the second key of a waiting sequence.
TEST(Keys, EveryDefaultBindingRunsItsCommandOnce) {
  const std::vector<Binding> table = DefaultBindings(ModCtrl);
  int sequences = 0, checked = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const Binding& b = table[i];
    bool shadowed = false;  // the same keys bound earlier in the table win
    for (size_t j = 0; j < i; ++j) {
      shadowed |= table[j].Mods == b.Mods && table[j].Key == b.Key && table[j].ThenMods == b.ThenMods &&
                  table[j].ThenKey == b.ThenKey;
    }
    if (shadowed) continue;
    Fx f("^ab");
    recorder r;
    EXPECT_TRUE(r.key(f.e, b.Mods, b.Key));
    if (b.ThenKey != Key::None) {
      ++sequences;
      EXPECT_TRUE(r.ran.empty());
      f.e.o.onInput = [](const kit::InputEvent&) { return true; };
      EXPECT_TRUE(r.key(f.e, b.ThenMods, b.ThenKey));
    }
    EXPECT_EQ(r.ran, (std::vector<Command>{b.Command})) << String(b.Command);
    ++checked;

    Fx hooked("^ab");
    hooked.e.o.onInput = [](const kit::InputEvent&) { return true; };
    recorder none;
    EXPECT_TRUE(none.key(hooked.e, b.Mods, b.Key));
    EXPECT_TRUE(none.ran.empty()) << String(b.Command);
  }
  EXPECT_GE(sequences, 9);  // the fold levels and more
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace kestrava::editor
