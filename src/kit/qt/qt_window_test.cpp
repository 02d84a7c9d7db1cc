// The window's frame loop and its input path, offscreen.
#include "kit/qt/qt_window.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QTest>

#include "kit/frame.h"
#include "kit/qt/clipboard.h"
#include "kit/qt/test_app.h"

namespace kestrava::kit::qt {
namespace {

constexpr int kGuardMs = 60000;  // a wait's limit: only a guard against a hang

// A window whose view is one focused element that records the raw events it gets.
struct Recording {
  // Declared before win, as are the other members that the view uses, so they exist when the
  // window is built and outlive it on destruction.
  QtShaper shaper;
  std::vector<InputEvent> got;
  int views = 0;
  bool takeKeys = false;  // consume key-downs (a bound key) or let their text come
  QtWindow win{
      [this](Frame& f) {
        views++;
        f.custom().fillWidth().fillHeight().focusable().requestFocus().onInput([this](const InputEvent& e) {
          got.push_back(e);
          return takeKeys || !e.as<KeyDown>();
        });
      },
      shaper};

  // Key events need an exposed, active window, so the constructor waits for both before a test
  // sends input.
  Recording() {
    win.resize(300, 200);
    win.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
    win.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&win));
  }

  // Runs the queued frame, then picks the events of type T out of everything recorded so far. The
  // record is not cleared, so a later call also sees the events of earlier ones.
  template <class T>
  std::vector<T> all() {
    // Deliver the window's wake event: the frame with the queued input runs now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::vector<T> out;
    for (const InputEvent& e : got)
      if (auto* x = e.as<T>()) out.push_back(*x);
    return out;
  }
};

// Keys arrive by their unshifted identity: Ctrl+Shift+"{" as LeftBracket with both modifiers, and
// Qt's Backtab as Tab with Shift. Of the three clicks only the plain "x" may produce text.
TEST(QtWindowTest, KeysReachTheFocusedElementAsLogicalKeys) {
  Recording r;
  QTest::keyClick(&r.win, Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(&r.win, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(&r.win, 'x');
  std::vector<KeyDown> keys;
  for (const KeyDown& k : r.all<KeyDown>())
    if (k.key != Key::None) keys.push_back(k);
  // The filter above leaves out key-downs without a logical key, such as those for the modifiers
  // themselves, so three remain.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, Key::LeftBracket);
  EXPECT_EQ(keys[0].mods, ModCtrl | ModShift);
  EXPECT_EQ(keys[1].key, Key::Tab);
  EXPECT_EQ(keys[1].mods, ModShift);
  EXPECT_EQ(keys[2].key, Key::X);
  const auto typed = r.all<TextInput>();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].text, "x");
}

// The text that a key types follows its key-down only if no element consumes it. Here the element
// takes both keys, so both key-downs are recorded but no TextInput.
TEST(QtWindowTest, AKeyTheElementTakesTypesNothing) {
  Recording r;
  r.takeKeys = true;
  QTest::keyClick(&r.win, 'x');
  QTest::keyClick(&r.win, 'y', Qt::ShiftModifier);
  int keys = 0;
  for (const KeyDown& k : r.all<KeyDown>()) keys += k.key != Key::None;  // Shift is a key-down too
  EXPECT_EQ(keys, 2);
  EXPECT_TRUE(r.all<TextInput>().empty());
}

TEST(QtWindowTest, AModifierReleaseReachesTheView) {
  QtShaper shaper;
  std::vector<Mods> seen;
  QtWindow win([&](Frame& f) { seen.push_back(f.modifiers()); }, shaper);
  win.resize(100, 100);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  // The event's own modifier flags exclude Ctrl on its press and, below, still include it on its
  // release. The view must see the state after the event: ModCtrl first, then 0.
  QTest::keyPress(&win, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), ModCtrl);
  QTest::keyRelease(&win, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.back(), 0);
}

TEST(QtWindowTest, DoubleClickAndWheelReachTheElement) {
  Recording r;
  // Sent to the QWindow rather than the widget, so the clicks pass through Qt's own window-level
  // delivery. The element must get two presses, counted 1 and 2.
  QTest::mouseDClick(r.win.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
  // Qt reports 120 units per wheel notch, so -240 is two notches. At three lines a notch this
  // makes six lines, and the sign flips: a negative Qt delta gives a positive dy.
  QWheelEvent wheel(QPointF(40, 50), r.win.mapToGlobal(QPointF(40, 50)), QPoint(), QPoint(0, -240),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&r.win, &wheel);
  const auto downs = r.all<PointerDown>();
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].clicks, 1);
  EXPECT_EQ(downs[1].clicks, 2);
  EXPECT_EQ(downs[1].pos, (Point{40, 50}));
  const auto wheels = r.all<Wheel>();
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_FLOAT_EQ(wheels[0].dy, 2 * 3 * WheelLinePixels);
}

// Four workers post 250 closures each while the UI thread waits in its event loop. Every closure
// must run once, on the UI thread and in its worker's order, and a frame must follow that sees the
// final count of 1000.
TEST(QtWindowTest, PostFromWorkersRunsEachClosureOnceOnTheUiThreadThenAFrame) {
  constexpr int Threads = 4, PerThread = 250;
  QtShaper shaper;
  std::atomic<int> ran{0};
  int seenByView = -1;
  QtWindow win([&](Frame&) { seenByView = ran.load(); }, shaper);
  win.resize(100, 100);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));

  const std::thread::id ui = std::this_thread::get_id();
  std::map<int, int> last;  // worker -> last sequence number run; UI thread only
  // Plain ints and a plain map suffice because they are changed only in closures that are expected
  // on the UI thread.
  int wrongThread = 0, outOfOrder = 0;
  std::vector<std::thread> workers;
  const Services s = win.services();
  for (int t = 0; t < Threads; t++) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < PerThread; i++) {
        s.post([&, t, i] {
          if (std::this_thread::get_id() != ui) wrongThread++;
          // A worker's first closure inserts -1, so sequence number 0 passes the same "previous is
          // i - 1" check as the later ones.
          auto [it, fresh] = last.try_emplace(t, -1);
          if (it->second != i - 1) outOfOrder++;
          it->second = i;
          ran++;
        });
      }
    });
  }
  const int total = Threads * PerThread;
  // Waits on what the view saw, not on ran, so it also proves that a frame came after the last
  // closure.
  EXPECT_TRUE(QTest::qWaitFor([&] { return seenByView == total; }, kGuardMs));
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(ran.load(), total);
  EXPECT_EQ(wrongThread, 0);
  EXPECT_EQ(outOfOrder, 0);
}

// Tells two kinds of request apart: a repaint asked for while drawing runs the draw callback again
// without rebuilding the view, while redrawAt brings a frame that calls the view.
TEST(QtWindowTest, RepaintsAskedByDrawCallbacksSkipTheViewAndRedrawAtRunsIt) {
  QtShaper shaper;
  int views = 0, draws = 0;
  bool askRepaint = false;
  QtWindow win(
      [&](Frame& f) {
        views++;
        f.custom().size(20, 20).draw([&](Painter& p, Rect) {
          draws++;
          if (askRepaint) p.requestRepaintAfter(std::chrono::milliseconds(20));
          // Cleared after one request, otherwise each repaint would ask for the next.
          askRepaint = false;
        });
      },
      shaper);
  win.resize(100, 100);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  ASSERT_TRUE(QTest::qWaitFor([&] { return draws > 0; }, kGuardMs));
  QTest::qWait(30);  // the first paints pass
  // Baselines are taken once the first paints have settled, so that a late one is not counted
  // below.
  const int views0 = views, draws0 = draws;

  askRepaint = true;
  win.update();
  // Two more draws are needed: one from update() and one from the repaint it asks for 20 ms later.
  // The view count must stay as it was.
  EXPECT_TRUE(QTest::qWaitFor([&] { return draws >= draws0 + 2; }, kGuardMs));
  EXPECT_EQ(views, views0);

  win.services().redrawAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
  EXPECT_TRUE(QTest::qWaitFor([&] { return views > views0; }, kGuardMs));
}

TEST(QtWindowTest, TitleMarkMinimumSizeAndIcon) {
  QtShaper shaper;
  QtWindow win([](Frame&) {}, shaper);
  win.setTitle("main.go — Kestrava");
  win.setDocumentEdited(true);
  // Compared by prefix because setTitle appends the "[*]" placeholder.
  EXPECT_TRUE(win.windowTitle().startsWith(QString::fromUtf8("main.go — Kestrava")));
  EXPECT_TRUE(win.isWindowModified());
  win.setMinimumContentSize({720, 480});
  EXPECT_EQ(win.minimumSize(), QSize(720, 480));
  EXPECT_TRUE(win.windowFlags() & Qt::FramelessWindowHint);

  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(icon.save(&buf, "PNG"));
  EXPECT_TRUE(
      win.setIconPng(std::span(reinterpret_cast<const unsigned char*>(png.constData()), size_t(png.size()))));
  EXPECT_FALSE(win.windowIcon().isNull());
  const unsigned char junk[] = {1, 2, 3};
  // Three bytes that are no PNG must be refused with false.
  EXPECT_FALSE(win.setIconPng(junk));
}

// Checks both directions: text written through the window's services is read back by the clipboard
// function, and text written there is read by a default-constructed Services.
TEST(ClipboardTest, AWindowMakesThePlatformClipboardTheServicesOne) {
  QtShaper shaper;
  QtWindow win([](Frame&) {}, shaper);
  win.services().writeClipboard("经由 services");
  EXPECT_EQ(ReadClipboard(), "经由 services");
  WriteClipboard("back");
  EXPECT_EQ(Services().readClipboard(), "back");  // the process's, without a window too
}

TEST(ClipboardTest, PlainTextRoundTrips) {
  WriteClipboard("复制 copy\n第二行");
  EXPECT_EQ(ReadClipboard(), "复制 copy\n第二行");
  // Writing an empty string must replace the earlier text, so the read may not return the old
  // content.
  WriteClipboard("");
  EXPECT_EQ(ReadClipboard(), "");
}

}  // namespace
}  // namespace kestrava::kit::qt
