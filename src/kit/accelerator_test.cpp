// Accelerator texts of the application menu and the chords they name.
#include "kit/accelerator.h"

#include <gtest/gtest.h>

#include "kit/app_menu.h"
#include "kit/testing/menu_items.h"

namespace kestrava::kit {
namespace {

// Short names for the tables below, where 0 stands for no modifier. The rows with CmdOrCtrl expect
// Ctrl, so they hold where PrimaryModifier() is ModCtrl.
constexpr Mods Ctrl = ModCtrl, Alt = ModAlt, Shift = ModShift, Super = ModSuper;

// A text and the chord it must parse to. Several texts may share a chord, as "Cmd+K" and "Meta+K"
// do.
struct Row {
  const char* text;
  Chord chord;
};

// Takes each row both ways: the text is parsed and compared with the expected chord, then that
// chord is printed and parsed again.
TEST(Accelerator, ParsesTheMenusAndOtherSpellings) {
  // Besides the common forms, the rows fix some borders: "Ctrl+Plus" carries Shift while "Ctrl+="
  // does not, "Shift+Plus" is accepted, and F9 and F10 are resolved in different ways by the
  // parser.
  const Row rows[] = {
      // the application menu's own
      {"CmdOrCtrl+O", {Ctrl, Key::O}},
      {"CmdOrCtrl+S", {Ctrl, Key::S}},
      {"CmdOrCtrl+Alt+S", {Ctrl | Alt, Key::S}},
      {"CmdOrCtrl+W", {Ctrl, Key::W}},
      {"CmdOrCtrl+R", {Ctrl, Key::R}},
      {"CmdOrCtrl+,", {Ctrl, Key::Comma}},
      {"CmdOrCtrl+P", {Ctrl, Key::P}},
      {"CmdOrCtrl+F12", {Ctrl, Key::F12}},
      {"CmdOrCtrl+Shift+F", {Ctrl | Shift, Key::F}},
      {"F2", {0, Key::F2}},
      {"Shift+F2", {Shift, Key::F2}},
      {"CmdOrCtrl+Z", {Ctrl, Key::Z}},
      {"CmdOrCtrl+Shift+Z", {Ctrl | Shift, Key::Z}},
      {"CmdOrCtrl+X", {Ctrl, Key::X}},
      {"CmdOrCtrl+C", {Ctrl, Key::C}},
      {"CmdOrCtrl+V", {Ctrl, Key::V}},
      {"CmdOrCtrl+A", {Ctrl, Key::A}},
      {"CmdOrCtrl+/", {Ctrl, Key::Slash}},
      {"CmdOrCtrl+Alt+L", {Ctrl | Alt, Key::L}},
      {"Ctrl+F9", {Ctrl, Key::F9}},
      {"Shift+F10", {Shift, Key::F10}},
      {"Ctrl+Shift+F10", {Ctrl | Shift, Key::F10}},
      {"Shift+F9", {Shift, Key::F9}},
      {"F9", {0, Key::F9}},
      {"F8", {0, Key::F8}},
      {"F7", {0, Key::F7}},
      {"Shift+F8", {Shift, Key::F8}},
      {"Ctrl+F2", {Ctrl, Key::F2}},
      {"Alt+1", {Alt, Key::D1}},
      {"Alt+0", {Alt, Key::D0}},
      {"Alt+F12", {Alt, Key::F12}},
      {"CmdOrCtrl+Shift+R", {Ctrl | Shift, Key::R}},
      {"CmdOrCtrl+Shift+M", {Ctrl | Shift, Key::M}},
      {"CmdOrCtrl+Shift+V", {Ctrl | Shift, Key::V}},
      {"F5", {0, Key::F5}},
      {"CmdOrCtrl+Enter", {Ctrl, Key::Enter}},
      {"F11", {0, Key::F11}},
      // other spellings, any letter case
      {"CommandOrControl+Q", {Ctrl, Key::Q}},
      {"Control+Return", {Ctrl, Key::Enter}},
      {"Option+Esc", {Alt, Key::Escape}},
      {"Cmd+K", {Super, Key::K}},
      {"Command+K", {Super, Key::K}},
      {"Meta+K", {Super, Key::K}},
      {"Super+Shift+Tab", {Super | Shift, Key::Tab}},
      {"cmdorctrl+shift+f", {Ctrl | Shift, Key::F}},
      {"ctrl+a", {Ctrl, Key::A}},
      {"f1", {0, Key::F1}},
      {"Ctrl+Plus", {Ctrl | Shift, Key::Equal}},
      {"Shift+Plus", {Shift, Key::Equal}},
      {"Ctrl+-", {Ctrl, Key::Minus}},
      {"Ctrl+=", {Ctrl, Key::Equal}},
      {"Ctrl+`", {Ctrl, Key::Backquote}},
      {"Ctrl+Shift+`", {Ctrl | Shift, Key::Backquote}},
      {"Ctrl+.", {Ctrl, Key::Period}},
      {"Ctrl+;", {Ctrl, Key::Semicolon}},
      {"Ctrl+'", {Ctrl, Key::Quote}},
      {"Ctrl+[", {Ctrl, Key::LeftBracket}},
      {"Ctrl+]", {Ctrl, Key::RightBracket}},
      {"Ctrl+\\", {Ctrl, Key::Backslash}},
      {"Space", {0, Key::Space}},
      {"Backspace", {0, Key::Backspace}},
      {"Delete", {0, Key::Delete}},
      {"Insert", {0, Key::Insert}},
      {"Home", {0, Key::Home}},
      {"End", {0, Key::End}},
      {"PageUp", {0, Key::PageUp}},
      {"PageDown", {0, Key::PageDown}},
      {"Alt+Up", {Alt, Key::Up}},
      {"Alt+Down", {Alt, Key::Down}},
      {"Alt+Left", {Alt, Key::Left}},
      {"Alt+Right", {Alt, Key::Right}},
      {"9", {0, Key::D9}},
  };
  for (const Row& r : rows) {
    // Puts the row's text into failure messages, since the comparisons below print only values.
    SCOPED_TRACE(r.text);
    Result<Chord> c = ParseAccelerator(r.text);
    // Must stop the test here, because the next lines read the chord, which a failed parse does
    // not have.
    ASSERT_TRUE(c) << c.error().Text();
    EXPECT_EQ(c->mods, r.chord.mods);
    EXPECT_EQ(c->key, r.chord.key);
    // The printed form reads back to the same chord.
    const std::string printed = AcceleratorText(*c);
    Result<Chord> again = ParseAccelerator(printed);
    ASSERT_TRUE(again) << printed << ": " << again.error().Text();
    // Chords are compared, not texts, because the spelling may change on the way: "Control+Return"
    // prints as "Ctrl+Enter".
    EXPECT_EQ(*again, *c) << printed;
  }
}

// The whole message is compared, so a new wording in ParseAccelerator needs the same change here.
TEST(Accelerator, ErrorsNameTheBadPart) {
  // Parts are judged from left to right and the first bad one is reported. "Ctrl+Control+A" names
  // "Control", the part that repeats, and "Ctrl+A+B" names "B". Blanks are not trimmed, so "Ctrl "
  // is an unknown name. "Ctrl+Shift" fails only after the loop, when no key has turned up.
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"", "empty accelerator"},
      {"Ctrl+", "empty part in accelerator \"Ctrl+\""},
      {"+A", "empty part in accelerator \"+A\""},
      {"Ctrl++", "empty part in accelerator \"Ctrl++\""},
      {"Ctrl+Hyper+A", "unknown name \"Hyper\" in accelerator \"Ctrl+Hyper+A\""},
      {"F13", "unknown name \"F13\" in accelerator \"F13\""},
      {"Ctrl+Shift", "no key in accelerator \"Ctrl+Shift\""},
      {"Ctrl+A+B", "second key \"B\" in accelerator \"Ctrl+A+B\""},
      {"Ctrl+Control+A", "repeated modifier \"Control\" in accelerator \"Ctrl+Control+A\""},
      {"CmdOrCtrl+Ctrl+S", "repeated modifier \"Ctrl\" in accelerator \"CmdOrCtrl+Ctrl+S\""},
      {"Ctrl +A", "unknown name \"Ctrl \" in accelerator \"Ctrl +A\""},
  };
  for (const auto& r : rows) {
    Result<Chord> c = ParseAccelerator(r.text);
    // Stops on an unexpected success, because error() may be read only from a failed result.
    ASSERT_FALSE(c) << r.text;
    EXPECT_EQ(c.error().Text(), r.error);
  }
}

TEST(Accelerator, PrintsModifiersInOneOrder) {
  EXPECT_EQ(AcceleratorText({Ctrl | Shift, Key::F}), "Ctrl+Shift+F");
  EXPECT_EQ(AcceleratorText({Alt, Key::D1}), "Alt+1");
  EXPECT_EQ(AcceleratorText({0, Key::F11}), "F11");
  EXPECT_EQ(AcceleratorText({Ctrl, Key::Backquote}), "Ctrl+`");
  // The modifiers are combined here in the reverse of the printed order, to show that the output
  // order comes from AcceleratorText.
  EXPECT_EQ(AcceleratorText({Super | Shift | Alt | Ctrl, Key::Enter}), "Ctrl+Alt+Shift+Super+Enter");
}

using testing::Item;
using testing::Menu;

// Builds a small menu bar and looks chords up in it. Items with their own action are expected from
// plain and items with a role from role, while an accelerator that does not parse ends up in
// errors.
TEST(MenuAccelerators, FindsPlainAndRoleItemsOfTheWholeBar) {
  int saved = 0, other = 0;
  // Has the same chord as Save and stands before it, so if separators were indexed, this one would
  // be found first and the click below would not raise saved.
  AppMenuItem separator;
  separator.kind = AppMenuItem::Kind::Separator;
  separator.accelerator = "Ctrl+S";  // a separator has no chord
  // "Save" and "Also save" share a chord in two spellings. The two role items have no accelerator
  // text, so the chords expected for them below, Ctrl+Q and F11, belong to their roles.
  std::vector<AppMenuItem> bar{
      Menu("File", {separator, Item("Save", "CmdOrCtrl+S", [&] { saved++; }),
                    Item("Also save", "Ctrl+S", [&] { other++; }), Item("Broken", "Ctrl+Hyper"),
                    Item("Quit", "", {}, AppMenuItem::Role::Quit)}),
      Menu("View", {Item("", "", {}, AppMenuItem::Role::ToggleFullScreen)}),
  };
  MenuAccelerators m(bar);
  const auto* save = m.plain({Ctrl, Key::S});
  ASSERT_NE(save, nullptr);
  // Each action raises its own counter, so running it shows which of the two items was found.
  save->onClick();
  EXPECT_EQ(saved, 1);  // the first item of a chord wins
  EXPECT_EQ(other, 0);
  // F11 belongs to a role item, so the lookup of plain items must miss it.
  EXPECT_EQ(m.plain({0, Key::F11}), nullptr);
  ASSERT_NE(m.role({0, Key::F11}), nullptr);
  EXPECT_EQ(m.role({0, Key::F11})->role, AppMenuItem::Role::ToggleFullScreen);
  ASSERT_NE(m.role({Ctrl, Key::Q}), nullptr);
  EXPECT_EQ(m.role({Ctrl, Key::Q})->role, AppMenuItem::Role::Quit);
  // Exactly one error: neither the separator, nor the second Ctrl+S, nor the empty accelerators
  // count as one. The size is asserted first because the next check reads element 0.
  ASSERT_EQ(m.errors().size(), 1u);
  EXPECT_EQ(m.errors()[0].Text(),
            "accelerator of \"Broken\": unknown name \"Hyper\" in accelerator \"Ctrl+Hyper\"");
  // A bar without menus is valid input and leaves nothing to look up.
  EXPECT_TRUE(MenuAccelerators(std::vector<AppMenuItem>{}).empty());
}

}  // namespace
}  // namespace kestrava::kit
