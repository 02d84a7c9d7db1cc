// Key, pointer and wheel translation, driven by QTest through a widget that records
// what the translator makes of Qt's events.
#include "kit/qt/input_translator.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include "kit/qt/key_map.h"
#include "kit/qt/test_app.h"

namespace kestrava::kit::qt {
namespace {

// The fixed settings (400 ms, 4 pixels, 3 wheel lines) keep the expected numbers below independent
// of the platform's style hints. The events get a default time, since click counting reads the Qt
// event's own timestamp instead.
class Recorder : public QWidget {
 public:
  Recorder() : tr(400, 4, 3) {
    resize(200, 100);
    // Without tracking, Qt withholds moves made with no button held, and the translator would not
    // see them.
    setMouseTracking(true);
  }
  InputTranslator tr;
  std::vector<InputEvent> got;

 protected:
  void keyPressEvent(QKeyEvent* e) override { tr.keyPress(*e, {}, got); }
  void keyReleaseEvent(QKeyEvent* e) override { tr.keyRelease(*e, {}, got); }
  void mousePressEvent(QMouseEvent* e) override { tr.mouse(*e, {}, got); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { tr.mouse(*e, {}, got); }
  void mouseReleaseEvent(QMouseEvent* e) override { tr.mouse(*e, {}, got); }
  void mouseMoveEvent(QMouseEvent* e) override { tr.mouse(*e, {}, got); }
  void wheelEvent(QWheelEvent* e) override { tr.wheel(*e, {}, got); }
  // QWidget offers Tab and Backtab to this method before keyPressEvent; returning false declines
  // the focus change, so that both keys reach the translator.
  bool focusNextPrevChild(bool) override { return false; }
};

// Copies out the key presses in order; as gives null for an event of another type. KeyUp and
// TextInput events are skipped, so a typed letter counts once here.
std::vector<KeyDown> keyDowns(const std::vector<InputEvent>& evs) {
  std::vector<KeyDown> out;
  for (const InputEvent& e : evs)
    if (auto* k = e.as<KeyDown>()) out.push_back(*k);
  return out;
}

// The text typed, one entry per TextInput event, in order. It shows what keyPress decided to type,
// which can be less than the text its KeyDown events carry.
std::vector<std::string> texts(const std::vector<InputEvent>& evs) {
  std::vector<std::string> out;
  for (const InputEvent& e : evs)
    if (auto* t = e.as<TextInput>()) out.push_back(t->text);
  return out;
}

// One key press as Qt reports it and the logical key and modifier bits that must come of it; name
// labels a failure.
struct KeyCase {
  const char* name;
  Qt::Key qtKey;  // what the platform reports (shifted symbols included)
  Qt::KeyboardModifiers qtMods;
  Key key;
  Mods mods;
};

// The rows cover each route through LogicalKey. Shift+1 arrives as Key_Exclam, is in neither
// unshifted table and becomes D1 through the shifted one. The last two rows must miss that table:
// the brace comes without Shift, and the asterisk has Shift but also the keypad flag, which
// ModifierBits then drops, leaving ModShift alone.
const KeyCase kKeys[] = {
    {"a", Qt::Key_A, Qt::NoModifier, Key::A, 0},
    {"Shift+A", Qt::Key_A, Qt::ShiftModifier, Key::A, ModShift},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, Key::Z, ModCtrl},
    {"digit 7", Qt::Key_7, Qt::NoModifier, Key::D7, 0},
    {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, Key::D0, ModCtrl},
    {"Shift+1 as !", Qt::Key_Exclam, Qt::ShiftModifier, Key::D1, ModShift},
    {"minus", Qt::Key_Minus, Qt::NoModifier, Key::Minus, 0},
    {"Shift+= as +", Qt::Key_Plus, Qt::ShiftModifier, Key::Equal, ModShift},
    {"slash", Qt::Key_Slash, Qt::ControlModifier, Key::Slash, ModCtrl},
    {"backquote", Qt::Key_QuoteLeft, Qt::NoModifier, Key::Backquote, 0},
    {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, Key::LeftBracket, ModCtrl},
    {"Ctrl+Shift+[ as {", Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier, Key::LeftBracket,
     ModCtrl | ModShift},
    {"Ctrl+Shift+] as }", Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier, Key::RightBracket,
     ModCtrl | ModShift},
    {"Ctrl+Shift+\\ as |", Qt::Key_Bar, Qt::ControlModifier | Qt::ShiftModifier, Key::Backslash,
     ModCtrl | ModShift},
    {"F1", Qt::Key_F1, Qt::NoModifier, Key::F1, 0},
    {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, Key::F3, ModShift},
    {"F12", Qt::Key_F12, Qt::NoModifier, Key::F12, 0},
    {"Enter", Qt::Key_Return, Qt::NoModifier, Key::Enter, 0},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Key::Enter, 0},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, Key::Tab, 0},
    {"Shift+Tab as Backtab", Qt::Key_Backtab, Qt::ShiftModifier, Key::Tab, ModShift},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, Key::Escape, 0},
    {"Alt+Left", Qt::Key_Left, Qt::AltModifier, Key::Left, ModAlt},
    {"Alt+Shift+F5", Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier, Key::F5, ModAlt | ModShift},
    {"Super+K", Qt::Key_K, Qt::MetaModifier, Key::K, ModSuper},
    {"Ctrl+Alt+Down", Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, Key::Down, ModCtrl | ModAlt},
    {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, Key::Space, ModCtrl},
    {"PageDown", Qt::Key_PageDown, Qt::NoModifier, Key::PageDown, 0},
    {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, Key::Delete, ModShift},
    {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, Key::Insert, ModCtrl},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, Key::Backspace, 0},
    {"{ without Shift (another layout)", Qt::Key_BraceLeft, Qt::NoModifier, Key::None, 0},
    {"keypad *", Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier, Key::None, ModShift},
};

// One translator serves all the rows, so the recorded events are cleared before each; keyClick
// also releases the key, which leaves none down for the next row.
TEST(InputTranslatorTest, KeyPressesGiveLogicalKeysAndModifiers) {
  Recorder w;
  for (const KeyCase& c : kKeys) {
    w.got.clear();
    QTest::keyClick(&w, c.qtKey, c.qtMods);
    // QTest presses the modifier keys first; the key itself comes last.
    std::vector<KeyDown> k = keyDowns(w.got);
    ASSERT_FALSE(k.empty()) << c.name;
    EXPECT_EQ(k.back().key, c.key) << c.name;
    EXPECT_EQ(k.back().mods, c.mods) << c.name;
  }
}

// Ctrl and Alt are in the mask that stops keyPress from typing, while Shift is not, so of the four
// clicks the first and last give text.
TEST(InputTranslatorTest, PlainKeysTypeTextAndShortcutsDoNot) {
  Recorder w;
  QTest::keyClick(&w, 'A', Qt::ShiftModifier);
  QTest::keyClick(&w, 'a', Qt::ControlModifier);
  QTest::keyClick(&w, 'a', Qt::AltModifier);
  QTest::keyClick(&w, ' ');
  EXPECT_EQ(texts(w.got), (std::vector<std::string>{"A", " "}));
}

// Calls the translator directly, so that the auto-repeat flag and the unpaired release are exactly
// as written. The repeat gives a second KeyDown but no second entry in the list of keys down; its
// release is ignored, the first real release removes the entry, and the next finds none to pair
// with.
TEST(InputTranslatorTest, KeyReleasesPairWithTheirPresses) {
  Recorder w;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  for (QKeyEvent* e : {&down, &repeat}) w.tr.keyPress(*e, {}, w.got);
  for (QKeyEvent* e : {&repeatUp, &up, &up}) w.tr.keyRelease(*e, {}, w.got);
  std::vector<Key> ups;
  for (const InputEvent& e : w.got)
    if (auto* u = e.as<KeyUp>()) ups.push_back(u->key);
  EXPECT_EQ(ups, std::vector<Key>{Key::Space});  // one, for the first press, at the real release
  EXPECT_EQ(keyDowns(w.got).size(), 2u);
}

// KeyText empties the first three texts, so those presses give a KeyDown without a TextInput. The
// last has Qt key code 0, hence no logical key, yet its text must still be typed: text does not
// depend on knowing the key.
TEST(InputTranslatorTest, ControlCharactersAreDroppedFromKeyText) {
  Recorder w;
  QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  QKeyEvent han(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("中"));
  for (QKeyEvent* e : {&ctrlA, &enter, &tab, &han}) w.tr.keyPress(*e, {}, w.got);
  std::vector<KeyDown> k = keyDowns(w.got);
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[0].text, "");
  EXPECT_EQ(k[1].text, "");
  EXPECT_EQ(k[2].text, "");
  EXPECT_EQ(k[3].text, "中");
  EXPECT_EQ(k[3].key, Key::None);
  EXPECT_EQ(texts(w.got), (std::vector<std::string>{"中"}));
}

// The click count of each press, in order. Reading counts rather than the number of presses shows
// where a series went on and where it started over.
std::vector<int> pressClicks(const std::vector<InputEvent>& evs) {
  std::vector<int> out;
  for (const InputEvent& e : evs)
    if (auto* d = e.as<PointerDown>()) out.push_back(d->clicks);
  return out;
}

// The window must be shown first, since windowHandle is null until the native window exists.
// Clicking that handle lets Qt itself decide how the second press reaches the widget: if a double
// click follows a press already seen, the held bit makes the translator skip it, so the counts
// stay 1, 2.
TEST(InputTranslatorTest, DoubleClickThroughTheWindowSystemCountsTwo) {
  Recorder w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
  EXPECT_EQ(pressClicks(w.got), (std::vector<int>{1, 2}));
  int ups = 0;
  for (const InputEvent& e : w.got)
    if (auto* u = e.as<PointerUp>()) {
      ups++;
      EXPECT_EQ(u->pos, (Point{20, 30}));
    }
  EXPECT_EQ(ups, 2);
}

// Sends one mouse event synchronously, with a chosen timestamp, so that click intervals are exact
// and do not depend on how fast the test runs.
void send(QWidget& w, QEvent::Type type, QPointF pos, uint64_t ms, Qt::MouseButton b = Qt::LeftButton) {
  // Qt's buttons() is the state after the event, so a release no longer includes its own button;
  // moves here are made with none held.
  const bool up = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
  const Qt::MouseButtons held = up ? Qt::MouseButtons() : Qt::MouseButtons(b);
  QMouseEvent e(type, pos, w.mapToGlobal(pos), b, held, Qt::NoModifier);
  e.setTimestamp(ms);
  QApplication::sendEvent(&w, &e);
}

// Each press is compared with the press before it, not with the first or with a release. The third
// comes 150 ms after the second and (2, 1) away, within 400 ms and 4 pixels, so it counts 3. The
// press at 2000 is 700 ms after that one; the one at 2100 is soon enough but 30 pixels off.
TEST(InputTranslatorTest, TripleClickCountsThreeAndSlowOrFarClicksStartOver) {
  Recorder w;
  const QPointF p(50, 40);
  // The order widgets see: the second press arrives as a double click.
  send(w, QEvent::MouseButtonPress, p, 1000);
  send(w, QEvent::MouseButtonRelease, p, 1050);
  // The release before it has cleared the held bit, so this double click is taken as a press and
  // counts 2.
  send(w, QEvent::MouseButtonDblClick, p, 1150);
  send(w, QEvent::MouseButtonRelease, p, 1200);
  send(w, QEvent::MouseButtonPress, p + QPointF(2, 1), 1300);
  send(w, QEvent::MouseButtonRelease, p, 1350);
  send(w, QEvent::MouseButtonPress, p, 2000);  // too late
  send(w, QEvent::MouseButtonRelease, p, 2010);
  send(w, QEvent::MouseButtonPress, p + QPointF(30, 0), 2100);  // too far
  send(w, QEvent::MouseButtonRelease, p, 2110);
  send(w, QEvent::MouseButtonPress, p + QPointF(30, 0), 2200, Qt::RightButton);  // other button
  EXPECT_EQ(pressClicks(w.got), (std::vector<int>{1, 2, 3, 1, 1, 1}));
  // The right press has no release after it, so it is the last event recorded.
  EXPECT_EQ(w.got.back().as<PointerDown>()->button, SecondaryButton);
}

// The press carries no modifier yet and the release still carries Ctrl, the state before each key
// took effect. The translator adds the key's own flag on the press and removes it on the release,
// giving ModCtrl and then 0.
TEST(InputTranslatorTest, ModifierKeysReportTheSetHeldNow) {
  Recorder w;
  send(w, QEvent::MouseMove, {10, 10}, 5, Qt::NoButton);
  w.got.clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(&w, &press);
  QApplication::sendEvent(&w, &release);
  ASSERT_EQ(w.got.size(), 2u);
  ASSERT_NE(w.got[0].as<KeyDown>(), nullptr);
  EXPECT_EQ(w.got[0].as<KeyDown>()->key, Key::None);
  EXPECT_EQ(w.got[0].as<KeyDown>()->mods, ModCtrl);
  ASSERT_NE(w.got[1].as<ModifiersChanged>(), nullptr);
  EXPECT_EQ(w.got[1].as<ModifiersChanged>()->mods, 0);
}

// Shift's release leaves Ctrl in the set, and a held mouse button does not hold the report back.
// The letter was never pressed here, so its release adds nothing and one event is left.
TEST(InputTranslatorTest, AModifierReleaseIsReportedWhileAButtonIsHeldAndOutside) {
  Recorder w;
  send(w, QEvent::MouseButtonPress, {10, 10}, 5, Qt::LeftButton);
  w.got.clear();
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
  QApplication::sendEvent(&w, &release);
  QKeyEvent letter(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(&w, &letter);
  ASSERT_EQ(w.got.size(), 1u);
  ASSERT_NE(w.got[0].as<ModifiersChanged>(), nullptr);
  EXPECT_EQ(w.got[0].as<ModifiersChanged>()->mods, ModCtrl);
}

// ButtonOf gives -1 for the middle button, and mouse() must test for that before using the number
// as a bit shift.
TEST(InputTranslatorTest, MiddleButtonIsIgnored) {
  Recorder w;
  send(w, QEvent::MouseButtonPress, {5, 5}, 10, Qt::MiddleButton);
  send(w, QEvent::MouseButtonRelease, {5, 5}, 20, Qt::MiddleButton);
  EXPECT_TRUE(w.got.empty());
}

// Deltas as Qt gives them and the scroll expected. An empty pixel delta is null, which sends the
// translator to the angle delta.
struct WheelCase {
  const char* name;
  QPoint pixel, angle;
  float dx, dy;
};

// With 3 lines of 16 pixels, one eighth of a degree is 48 / 120 = 0.4 pixels, so -60 gives 24
// after the change of sign. In the last row the pixel delta (3, -25) is negated as it is, without
// scaling, and the angle is ignored.
TEST(InputTranslatorTest, WheelDeltasArePixelsTowardsTheEnd) {
  // Three lines of 16 pixels per notch (120 eighths of a degree).
  const WheelCase cases[] = {
      {"notch towards the user", {}, {0, -120}, 0, 48},
      {"notch away from the user", {}, {0, 120}, 0, -48},
      {"half notch", {}, {0, -60}, 0, 24},
      {"tilt right", {}, {-120, 0}, 48, 0},
      {"touchpad pixels win", {3, -25}, {0, -120}, -3, 25},
  };
  Recorder w;
  for (const WheelCase& c : cases) {
    w.got.clear();
    // Shift is held throughout to show that it is passed on as a bit and does not swap the axes.
    QWheelEvent e(QPointF(7, 9), w.mapToGlobal(QPointF(7, 9)), c.pixel, c.angle, Qt::NoButton,
                  Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
    ASSERT_EQ(w.got.size(), 1u) << c.name;
    const Wheel* wh = w.got[0].as<Wheel>();
    ASSERT_NE(wh, nullptr) << c.name;
    EXPECT_FLOAT_EQ(wh->dx, c.dx) << c.name;
    EXPECT_FLOAT_EQ(wh->dy, c.dy) << c.name;
    EXPECT_EQ(wh->pos, (Point{7, 9})) << c.name;
    EXPECT_EQ(wh->mods, ModShift) << c.name;
  }
}

}  // namespace
}  // namespace kestrava::kit::qt
