/*
 * Tests the numbers behind the key codes, the two default binding tables and the way from a key
 * press to a command. readTable turns a test data file into bindings with the help of chordNamed,
 * keyNamed and commandNamed, and the result is compared with DefaultBindings. The lookup cases
 * each make one keymap::lookup call with a pending chord of their own, while the protocol cases
 * send a row of presses through pressKey and carry one chord from press to press. Both run against
 * the real default tables, so changing a default binding can change what they expect.
 */
#include "editor/core/keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

// Stored bindings depend on these numbers.
static_assert(uint16_t(Key::Enter) == 1 && uint16_t(Key::Down) == 15 && uint16_t(Key::F1) == 16 &&
              uint16_t(Key::F12) == 27 && uint16_t(Key::Minus) == 28 && uint16_t(Key::Backquote) == 38 &&
              uint16_t(Key::D0) == 40 && uint16_t(Key::D9) == 49 && uint16_t(Key::A) == 50 &&
              uint16_t(Key::Z) == 75);
// Standing in a static_assert, this also requires both helpers to stay usable in constant
// expressions.
static_assert(DigitKey(7) == Key::D7 && LetterKey('Q') == Key::Q);
// One bit per modifier, so a set is the bitwise or of its parts: Ctrl+Shift is 2 | 1 = 3.
static_assert(ModShift == 1 && ModCtrl == 2 && ModAlt == 4 && ModSuper == 8);

// Every logical key keeps its number: stored and workbench-supplied bindings use them.
TEST(KeyCodes, NumbersAreFixed) {
  struct Case {
    Key key;
    uint16_t number;
  };
  const Case cases[] = {
      {Key::None, 0},
      {Key::Enter, 1},
      {Key::Escape, 2},
      {Key::Backspace, 3},
      {Key::Tab, 4},
      {Key::Space, 5},
      {Key::Delete, 6},
      {Key::Insert, 7},
      {Key::Home, 8},
      {Key::End, 9},
      {Key::PageUp, 10},
      {Key::PageDown, 11},
      {Key::Left, 12},
      {Key::Right, 13},
      {Key::Up, 14},
      {Key::Down, 15},
      {Key::F1, 16},
      {Key::F2, 17},
      {Key::F3, 18},
      {Key::F4, 19},
      {Key::F5, 20},
      {Key::F6, 21},
      {Key::F7, 22},
      {Key::F8, 23},
      {Key::F9, 24},
      {Key::F10, 25},
      {Key::F11, 26},
      {Key::F12, 27},
      {Key::Minus, 28},
      {Key::Equal, 29},
      {Key::Comma, 30},
      {Key::Period, 31},
      {Key::Slash, 32},
      {Key::Semicolon, 33},
      {Key::Quote, 34},
      {Key::LeftBracket, 35},
      {Key::RightBracket, 36},
      {Key::Backslash, 37},
      {Key::Backquote, 38},
      {Key::D0, 40},
      {Key::D1, 41},
      {Key::D5, 45},
      {Key::D9, 49},
      {Key::A, 50},
      {Key::K, 60},
      {Key::L, 61},
      {Key::Z, 75},
  };
  for (const Case& c : cases) EXPECT_EQ(uint16_t(c.key), c.number);
  // The table above only samples the digits and letters; these loops check that both runs have no
  // gaps. Digit 9 must be 40 + 9 = 49 and 'Z' must be 50 + 25 = 75.
  for (int d = 0; d <= 9; d++) EXPECT_EQ(uint16_t(DigitKey(d)), 40 + d);
  for (char l = 'A'; l <= 'Z'; l++) EXPECT_EQ(uint16_t(LetterKey(l)), 50 + (l - 'A')) << l;
}

// ---- reading the bindings as people write them: "Ctrl+K, then Ctrl+L" ----

Key keyNamed(const std::string& name) {
  // Built on the first call and reused by later ones.
  static const std::map<std::string, Key> named = [] {
    std::map<std::string, Key> m = {
        {"Enter", Key::Enter}, {"Escape", Key::Escape}, {"Backspace", Key::Backspace}, {"Tab", Key::Tab},
        {"Space", Key::Space}, {"Delete", Key::Delete}, {"Insert", Key::Insert},       {"Home", Key::Home},
        {"End", Key::End},     {"PageUp", Key::PageUp}, {"PageDown", Key::PageDown},   {"Left", Key::Left},
        {"Right", Key::Right}, {"Up", Key::Up},         {"Down", Key::Down},
    };
    // Relies on F1 to F12 being consecutive: i = 12 gives 16 + 12 - 1 = 27, which is F12.
    for (int i = 1; i <= 12; i++) m["F" + std::to_string(i)] = Key(uint16_t(Key::F1) + i - 1);
    // The order of these characters is the order of the key numbers from Minus (28) to Backquote
    // (38). Moving a character here would silently name the wrong key.
    const std::string punct = "-=,./;'[]\\`";
    for (size_t i = 0; i < punct.size(); i++) m[std::string(1, punct[i])] = Key(28 + i);
    for (int d = 0; d <= 9; d++) m[std::to_string(d)] = DigitKey(d);
    for (char c = 'A'; c <= 'Z'; c++) m[std::string(1, c)] = LetterKey(c);
    return m;
  }();
  // An unknown name gives Key::None instead of failing here; readTable checks the first key of
  // each line for it.
  auto it = named.find(name);
  return it == named.end() ? Key::None : it->second;
}

// Parses one chord such as "Ctrl+Shift+K". What stands before a plus sign is a modifier and what
// follows the last one is the key, so this example gives {2 | 1, Key::K}. Without a plus sign the
// loop does not run and the whole text names the key.
std::pair<Mods, Key> chordNamed(const std::string& text) {
  static const std::map<std::string, Mods> mods = {
      {"Shift", ModShift}, {"Ctrl", ModCtrl}, {"Alt", ModAlt}, {"Cmd", ModSuper}};
  Mods m = 0;
  size_t from = 0;
  for (size_t plus; (plus = text.find('+', from)) != std::string::npos; from = plus + 1) {
    // An unknown modifier makes at() throw, which fails the running test rather than yielding a
    // weaker chord.
    m |= mods.at(text.substr(from, plus - from));
  }
  return {m, keyNamed(text.substr(from))};
}

// Finds a command by comparing its name with String() of each command number. An unknown name
// records a test failure and returns None, so that reading goes on and the remaining lines are
// checked as well.
Command commandNamed(const std::string& name) {
  for (uint16_t n = 0; n < CommandCount; n++) {
    if (String(Command(n)) == name) return Command(n);
  }
  ADD_FAILURE() << "no command " << name;
  return Command::None;
}

// "Keys<TAB>command" per line.
std::vector<Binding> readTable(const std::string& file) {
  // A file that cannot be opened is reported here. The loop then reads nothing, and the size check
  // in the table test fails too.
  std::ifstream in(std::string(KESTRAVA_TESTDATA) + "/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<Binding> out;
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    std::string keys = line.substr(0, tab);
    Binding b;
    b.Command = commandNamed(line.substr(tab + 1));
    // Without ", then " the position is npos, so substr(0, then) takes the whole text and the
    // binding stays a single chord. The separator is 7 characters long, hence the + 7 for the
    // second chord.
    size_t then = keys.find(", then ");
    std::tie(b.Mods, b.Key) = chordNamed(keys.substr(0, then));
    if (then != std::string::npos) std::tie(b.ThenMods, b.ThenKey) = chordNamed(keys.substr(then + 7));
    EXPECT_NE(b.Key, Key::None) << line;
    out.push_back(b);
  }
  return out;
}

// Formats a binding with numbers for failure messages. Ctrl+K, then Ctrl+L starts with "2+60
// 2+61", followed by the command's name. The modifiers go through std::to_string, because
// streaming a uint8_t would print a character.
std::string describe(const Binding& b) {
  std::string s = std::to_string(b.Mods) + "+" + std::to_string(uint16_t(b.Key));
  if (b.ThenKey != Key::None)
    s += " " + std::to_string(b.ThenMods) + "+" + std::to_string(uint16_t(b.ThenKey));
  return s + " " + std::string(String(b.Command));
}

// ---- the default tables ----

struct TableCase {
  // Becomes the suffix of the generated test names, so it must be unique and made of letters and
  // digits.
  const char* name;
  Mods primary;
  const char* file;
  // Expected entry count, kept apart from the file so that a line lost from both the file and the
  // table is still noticed.
  size_t total;
  // Names of the commands to which this table gives no keys.
  std::set<std::string> unbound;
};

std::set<std::string> macUnbound() {
  return {"selectToBracket",
          "splitSelectionIntoLines",
          "duplicateSelection",
          "sortLines",
          "sortLinesCaseInsensitive",
          "reverseLines",
          "uniqueLines",
          "uppercase",
          "lowercase",
          "titleCase",
          "snakeCase",
          "kebabCase",
          "camelCase",
          "pascalCase",
          "trimTrailingWhitespace",
          "foldSelection"};
}

// The PC table leaves unbound whatever the Mac table does, and these commands on top. A command
// that gets a key only on the Mac therefore moves from macUnbound to this list.
std::set<std::string> pcUnbound() {
  std::set<std::string> s = macUnbound();
  s.insert({"moveParagraphUp", "moveParagraphDown", "selectSubwordLeft", "selectSubwordRight",
            "selectParagraphUp", "selectParagraphDown", "selectPrevious", "cutToLineEnd", "transpose",
            "scrollCursorCenter", "toggleLineNumbers"});
  return s;
}

class DefaultTable : public ::testing::TestWithParam<TableCase> {};

// The order of the entries counts as well as their content, since entries are compared by index.
TEST_P(DefaultTable, EqualsTheTestdataFileEntryByEntry) {
  const TableCase& c = GetParam();
  std::vector<Binding> got = DefaultBindings(c.primary);
  std::vector<Binding> want = readTable(c.file);
  // Both sizes are asserted before the loop, because it indexes both lists up to c.total.
  ASSERT_EQ(want.size(), c.total);
  ASSERT_EQ(got.size(), c.total);
  for (size_t i = 0; i < c.total; i++) {
    EXPECT_EQ(got[i], want[i]) << "entry " << i << ": got " << describe(got[i]) << ", want "
                               << describe(want[i]);
  }
}

TEST_P(DefaultTable, EndsWithTheGeneratedFoldLevels) {
  const TableCase& c = GetParam();
  std::vector<Binding> got = DefaultBindings(c.primary);
  // Without this check the unsigned got.size() - 9 below would wrap around for a short list.
  ASSERT_GE(got.size(), 9u);
  for (int n = 1; n <= 9; n++) {
    // n = 1 reads the ninth entry from the end and n = 9 the last one. The expected command is
    // counted up from FoldLevel1, so the nine fold level commands must have consecutive numbers.
    const Binding& b = got[got.size() - 9 + n - 1];
    EXPECT_EQ(b, (Binding{c.primary, Key::K, c.primary, DigitKey(n),
                          Command(uint16_t(Command::FoldLevel1) + n - 1)}));
  }
}

// Looks for bindings that lookup could not reach. The first match wins, so a second entry with the
// same keys would be dead, and a single chord wins over sequences that begin with it.
TEST_P(DefaultTable, ChordsAreUnambiguous) {
  std::set<std::pair<Mods, Key>> singles, firsts;
  std::set<std::tuple<Mods, Key, Mods, Key>> sequences;
  for (const Binding& b : DefaultBindings(GetParam().primary)) {
    if (b.ThenKey == Key::None) {
      EXPECT_TRUE(singles.insert({b.Mods, b.Key}).second) << "bound twice: " << describe(b);
    } else {
      EXPECT_TRUE(sequences.insert({b.Mods, b.Key, b.ThenMods, b.ThenKey}).second)
          << "bound twice: " << describe(b);
      // The result of this insert is not checked, since several sequences may share a first chord,
      // as the Ctrl+K ones do.
      firsts.insert({b.Mods, b.Key});
    }
  }
  // Compared only after the loop, so that it does not matter whether the single chord or the
  // sequence comes first in the table.
  for (const auto& f : firsts) {
    EXPECT_FALSE(singles.contains(f))
        << "single chord also starts a sequence: " << int(f.first) << "+" << uint16_t(f.second);
  }
}

TEST_P(DefaultTable, EveryCommandIsNamedAndTheRestAreUnbound) {
  std::set<std::string> unbound;
  // Starts with the names of all commands but number 0 and strikes out each one the table binds. A
  // newly added command fails this test until it gets a key or is entered in the unbound list.
  for (uint16_t n = 1; n < CommandCount; n++) unbound.insert(std::string(String(Command(n))));
  for (const Binding& b : DefaultBindings(GetParam().primary)) {
    ASSERT_GT(uint16_t(b.Command), 0) << describe(b);
    ASSERT_LT(uint16_t(b.Command), CommandCount) << describe(b);
    unbound.erase(std::string(String(b.Command)));
  }
  EXPECT_EQ(unbound, GetParam().unbound);
}

INSTANTIATE_TEST_SUITE_P(Tables, DefaultTable,
                         ::testing::Values(TableCase{"PC", ModCtrl, "keys_pc.txt", 104, pcUnbound()},
                                           TableCase{"Mac", ModSuper, "keys_mac.txt", 133, macUnbound()}),
                         [](const auto& info) { return std::string(info.param.name); });

// The argument only chooses between two fixed tables and is not put into the bindings: with ModAlt
// the entries still use Ctrl.
TEST(DefaultBindings, AnyPrimaryButSuperGivesThePCTable) {
  std::vector<Binding> pc = DefaultBindings(ModCtrl);
  EXPECT_EQ(DefaultBindings(0), pc);
  EXPECT_EQ(DefaultBindings(ModAlt), pc);
  EXPECT_NE(DefaultBindings(ModSuper), pc);
}

// Changing a returned list must not reach later callers, which shared storage behind the function
// would allow.
TEST(DefaultBindings, FreshListEachCall) {
  std::vector<Binding> a = DefaultBindings(ModCtrl);
  a[0].Command = Command::None;
  EXPECT_EQ(DefaultBindings(ModCtrl)[0].Command, Command::MoveLeft);
}

// ---- lookup ----

constexpr Mods S = ModShift, C = ModCtrl, A = ModAlt, M = ModSuper;

// ThenKey None is what marks a binding as a single chord.
Binding single(Mods m, Key k, Command c) { return {m, k, 0, Key::None, c}; }
Binding sequence(Mods m, Key k, Mods tm, Key tk, Command c) { return {m, k, tm, tk, c}; }
// A pending chord has the form pressKey stores: only the first modifiers and key are set, with no
// second key and no command.
std::optional<Binding> waiting(Mods m, Key k) { return Binding{.Mods = m, .Key = k}; }

// One lookup and its expected result. An empty want means that nothing matched, which differs from
// a want of Command::None: there a binding was found that turns the keys off.
struct LookupCase {
  const char* name;
  Mods primary;
  std::vector<Binding> user;
  std::optional<Binding> pending;
  Mods mods;
  Key key;
  std::optional<Command> want;  // the found binding's command; none when nothing matched
  bool wantPending;
};

TEST(Lookup, Cases) {
  const LookupCase cases[] = {
      {"plain key", C, {}, {}, 0, Key::Left, Command::MoveLeft, false},
      {"shifted", C, {}, {}, S, Key::Left, Command::SelectLeft, false},
      {"modifier sets must be equal", C, {}, {}, C | A | S, Key::Left, {}, false},
      {"unbound key", C, {}, {}, 0, Key::Q, {}, false},
      {"first key of sequences", C, {}, {}, C, Key::K, {}, true},
      {"Ctrl+Shift+K is a single chord", C, {}, {}, C | S, Key::K, Command::DeleteLine, false},
      {"Ctrl+Z", C, {}, {}, C, Key::Z, Command::Undo, false},
      {"Ctrl+Alt+Z is not Ctrl+Z", C, {}, {}, C | A, Key::Z, Command::RevertHunk, false},
      {"Ctrl+Shift+Z", C, {}, {}, C | S, Key::Z, Command::Redo, false},
      {"Ctrl+Y", C, {}, {}, C, Key::Y, Command::Redo, false},
      {"second key", C, {}, waiting(C, Key::K), C, Key::L, Command::ToggleFold, false},
      {"second key without its modifier", C, {}, waiting(C, Key::K), 0, Key::L, {}, false},
      {"second key repeats the first", C, {}, waiting(C, Key::K), C, Key::K, {}, false},
      {"generated fold level", C, {}, waiting(C, Key::K), C, Key::D5, Command::FoldLevel5, false},
      {"fold all", C, {}, waiting(C, Key::K), C, Key::D0, Command::FoldAll, false},
      {"pending chord that starts nothing", C, {}, waiting(C, Key::Z), C, Key::L, {}, false},
      {"single chords do not complete a sequence", C, {}, waiting(C, Key::K), 0, Key::Left, {}, false},
      {"Mac sequence first key", M, {}, {}, M, Key::K, {}, true},
      {"Mac second key without modifiers",
       M,
       {},
       waiting(M, Key::K),
       0,
       Key::Z,
       Command::ToggleSoftWrap,
       false},
      {"Mac Ctrl+K", M, {}, {}, C, Key::K, Command::CutToLineEnd, false},
      {"user binding to none is found",
       C,
       {single(C, Key::D, Command::None)},
       {},
       C,
       Key::D,
       Command::None,
       false},
      {"user sequence hides a default single",
       C,
       {sequence(C, Key::L, 0, Key::X, Command::Copy)},
       {},
       C,
       Key::L,
       {},
       true},
      {"user sequence completes",
       C,
       {sequence(C, Key::L, 0, Key::X, Command::Copy)},
       waiting(C, Key::L),
       0,
       Key::X,
       Command::Copy,
       false},
      {"user single replaces default sequences",
       C,
       {single(C, Key::K, Command::Copy)},
       {},
       C,
       Key::K,
       Command::Copy,
       false},
      {"user single wins over a user sequence listed before it",
       C,
       {sequence(C, Key::J, 0, Key::X, Command::Copy), single(C, Key::J, Command::Cut)},
       {},
       C,
       Key::J,
       Command::Cut,
       false},
      {"user list searched first for a second key",
       C,
       {sequence(C, Key::K, C, Key::L, Command::None)},
       waiting(C, Key::K),
       C,
       Key::L,
       Command::None,
       false},
      {"defaults still searched after the user list",
       C,
       {single(C, Key::Q, Command::Copy)},
       {},
       C,
       Key::Z,
       Command::Undo,
       false},
  };
  for (const LookupCase& c : cases) {
    std::vector<Binding> defaults = DefaultBindings(c.primary);
    // The keymap holds spans, so c.user and defaults must stay alive and unchanged while it is
    // used.
    keymap km{c.user, defaults};
    keyMatch got = km.lookup(c.pending, c.mods, c.key);
    if (c.want) {
      // An assertion rather than an expectation, because the next line dereferences the binding.
      ASSERT_TRUE(got.binding) << c.name;
      EXPECT_EQ(got.binding->Command, *c.want) << c.name;
    } else {
      // The message is built only when the check fails, so the binding is dereferenced only when
      // there is one.
      EXPECT_FALSE(got.binding) << c.name << ": found " << describe(*got.binding);
    }
    EXPECT_EQ(got.pending, c.wantPending) << c.name;
  }
}

// ---- the two-key protocol against a fake command runner ----

struct ran {
  // One call of the fake runner, comparable so that whole lists of calls can be checked at once.
  Command command;
  bool sequence;
  bool operator==(const ran&) const = default;
};

struct press {
  Mods mods;
  Key key;
  // Expected return value of pressKey.
  bool handled;
  std::vector<ran> runs;  // what the runner saw for this press
  // Whether a first chord is waiting once this press is done.
  bool pendingAfter;
};

struct ProtocolCase {
  const char* name;
  Mods primary;
  std::vector<Binding> user;
  std::vector<press> presses;
};

// The fake runner uses every key except cancel, which it reports as having nothing to do.
void playProtocol(const ProtocolCase& c) {
  std::vector<Binding> defaults = DefaultBindings(c.primary);
  keymap km{c.user, defaults};
  // Lives across all presses of the case; it is the only state pressKey keeps between calls.
  std::optional<Binding> chord;
  bool wasPending = false;
  for (size_t i = 0; i < c.presses.size(); i++) {
    const press& p = c.presses[i];
    // New for each press, so a command run by the wrong press shows up at that press.
    std::vector<ran> runs;
    bool handled = pressKey(chord, km, p.mods, p.key, [&](Command cmd, bool seq) {
      runs.push_back({cmd, seq});
      // Returning false for Cancel lets the cases tell whether pressKey passes the runner's answer
      // on or ignores it.
      return cmd != Command::Cancel;
    });
    EXPECT_EQ(handled, p.handled) << c.name << ", press " << i;
    EXPECT_EQ(runs, p.runs) << c.name << ", press " << i;
    EXPECT_EQ(chord.has_value(), p.pendingAfter) << c.name << ", press " << i;
    // A chord that starts waiting holds only the press's modifiers and key.
    if (chord && !wasPending) {
      EXPECT_EQ(*chord, (Binding{.Mods = p.mods, .Key = p.key})) << c.name << ", press " << i;
    }
    // Remembered so that the check above applies only to the press that starts the waiting. A
    // press without a key leaves an older chord in place, which would not equal that press.
    wasPending = chord.has_value();
  }
}

TEST(PressKey, Protocol) {
  // Where a case goes on after the sequence, the extra press shows that the state was cleared.
  // After Ctrl+K twice, Ctrl+L runs SelectLine as a single chord and not ToggleFold, so the second
  // Ctrl+K did not start a new sequence. An event with Key::None does not use up the waiting
  // chord.
  const ProtocolCase cases[] = {
      {"sequence runs its command",
       C,
       {},
       {{C, Key::K, true, {}, true}, {C, Key::L, true, {{Command::ToggleFold, true}}, false}}},
      {"a second key that completes nothing is swallowed; the chord lasts one press",
       C,
       {},
       {{C, Key::K, true, {}, true}, {0, Key::L, true, {}, false}, {0, Key::L, false, {}, false}}},
      {"first key twice leaves nothing pending",
       C,
       {},
       {{C, Key::K, true, {}, true},
        {C, Key::K, true, {}, false},
        {C, Key::L, true, {{Command::SelectLine, false}}, false}}},
      {"a single chord passes the runner's answer on",
       C,
       {},
       {{0, Key::Escape, false, {{Command::Cancel, false}}, false},
        {C, Key::Z, true, {{Command::Undo, false}}, false}}},
      {"the second key's result does not matter",
       C,
       {sequence(C, Key::K, 0, Key::Escape, Command::Cancel)},
       {{C, Key::K, true, {}, true}, {0, Key::Escape, true, {{Command::Cancel, true}}, false}}},
      {"user binding to none leaves the key unhandled",
       C,
       {single(C, Key::D, Command::None)},
       {{C, Key::D, false, {}, false}, {C, Key::L, true, {{Command::SelectLine, false}}, false}}},
      {"user sequence to none swallows both keys",
       C,
       {sequence(C, Key::K, C, Key::L, Command::None)},
       {{C, Key::K, true, {}, true}, {C, Key::L, true, {}, false}}},
      {"an event without a key keeps the chord",
       C,
       {},
       {{C, Key::K, true, {}, true},
        {0, Key::None, false, {}, true},
        {C, Key::D9, true, {{Command::FoldLevel9, true}}, false}}},
      {"unbound key", C, {}, {{0, Key::Q, false, {}, false}}},
      {"Mac: Cmd+K then Z, and Ctrl+K at once",
       M,
       {},
       {{M, Key::K, true, {}, true},
        {0, Key::Z, true, {{Command::ToggleSoftWrap, true}}, false},
        {C, Key::K, true, {{Command::CutToLineEnd, false}}, false}}},
  };
  for (const ProtocolCase& c : cases) playProtocol(c);
}

}  // namespace
}  // namespace kestrava::editor
