// The application shell offscreen: accelerators from synthesised key events, the endings
// of windows and of the application, questions asked from other threads, delayed posts.
#include "kit/qt/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QBuffer>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "kit/frame.h"
#include "kit/qt/shell_internal.h"
#include "kit/testing/menu_items.h"

namespace kestrava::kit::qt {
namespace {

using detail::WidgetOf;

// Runs the loop; a test that fails to end it is ended after a while.
int run(std::function<void()> ready) {
  // Qt keeps referring to argc and argv for as long as the application object lives, so they are
  // static rather than locals of one call.
  static int argc = 1;
  static char name[] = "kestrava-shell-test";
  static char* argv[] = {name, nullptr};
  return Shell::Run(argc, argv, [&] {
    // The timer is made inside the ready callback, since a QTimer needs the application's thread
    // and loop. Exit code 1 makes the callers' checks of rc fail as well.
    QTimer::singleShot(30000, [] {
      ADD_FAILURE() << "the test did not end the loop";
      QCoreApplication::exit(1);
    });
    ready();
  });
}

// Lets the window run the frames its input asked for.
void settle() {
  // One round may not be enough: handling one event can post another, such as the frame that a key
  // press asks for, so the queue is pumped five times.
  for (int i = 0; i < 5; i++) QCoreApplication::processEvents();
}

ShellWindow window(std::string title, ViewFn view = {}) {
  ShellWindowOptions o;
  o.title = std::move(title);
  o.size = {400, 300};
  o.view = std::move(view);
  ShellWindow w = ShellWindow::Create(std::move(o));
  w.Show();
  return w;
}

using testing::Item;

// Wraps the items in a single top-level menu, so a test lists only the entries it cares about.
std::vector<AppMenuItem> bar(std::vector<AppMenuItem> items) {
  return {testing::Menu("Menu", std::move(items))};
}

// The same chord is pressed twice with the filter's answer flipped in between. The letter typed
// after each chord then shows, by where it lands in the text, whether the field saw the chord.
TEST(ShellKeys, ARolelessChordIsTakenBeforeAFocusedTextFieldUnlessTheFilterRefuses) {
  std::string text = "abc";
  int selectAll = 0;
  bool letField = false;
  const int rc = run([&] {
    ShellWindow w = window("keys", [&](Frame& f) {
      TextFieldOptions o;
      // Focus is asked for only in pass 0 and while the text is untouched, so the frames that
      // follow the typing do not request it again.
      o.focus = f.pass() == 0 && text == "abc";
      f.key("field").textField(text, o).width(200).height(30);
    });
    w.SetMain();
    // A failed ASSERT in here returns from the lambda only. Shell::Quit is then not reached, and
    // the 30 second timer in run() ends the loop.
    ASSERT_TRUE(w.SetMenuBar(bar({Item("Select All", "CmdOrCtrl+A", [&] { selectAll++; })})));
    w.SetAcceleratorFilter([&](Chord c) {
      EXPECT_EQ(c, (Chord{ModCtrl, Key::A}));
      // True lets the menu take the chord, false passes it on to the focused element.
      return !letField;
    });
    QtWindow* q = WidgetOf(w);
    // Builds the first frame at once, so that the field exists and holds the focus before any key
    // is sent.
    q->render();
    ASSERT_TRUE(w.Kit()->textFieldFocused());
    QTest::keyClick(q, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(q, Qt::Key_X);
    settle();
    EXPECT_EQ(selectAll, 1);
    EXPECT_EQ(text, "xabc");  // the field never saw Ctrl+A: the caret stayed at the start
    letField = true;
    QTest::keyClick(q, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(q, Qt::Key_Y);
    settle();
    // Still 1 from the first half: the refused chord did not run the menu item.
    EXPECT_EQ(selectAll, 1);
    EXPECT_EQ(text, "y");  // the field selected all, then Y replaced it
    Shell::Quit();
  });
  EXPECT_EQ(rc, 0);
}

// Three presses of the same key go through off, on, on, off: only the middle one is consumed by
// the pane, so only that one leaves the state as it was.
TEST(ShellKeys, FullScreenOnF11OnlyWhenNoElementConsumedTheKey) {
  bool consume = false;
  const int rc = run([&] {
    ShellWindow w = window("f11", [&](Frame& f) {
      f.key("pane").custom().size(100, 100).focusable().requestFocus().onInput([&](const InputEvent& e) {
        const KeyDown* k = e.as<KeyDown>();
        // The return value tells the shell whether the key was consumed. With consume false the
        // pane sees F11 and lets it through.
        return consume && k && k->key == Key::F11;
      });
    });
    w.SetMain();
    // The item names no accelerator, so F11 comes from its role.
    ASSERT_TRUE(w.SetMenuBar(bar({Item("", "", {}, AppMenuItem::Role::ToggleFullScreen)})));
    QtWindow* q = WidgetOf(w);
    q->render();
    QTest::keyClick(q, Qt::Key_F11);
    settle();
    EXPECT_TRUE(w.IsFullScreen());
    consume = true;
    QTest::keyClick(q, Qt::Key_F11);
    settle();
    EXPECT_TRUE(w.IsFullScreen());  // the element took it
    consume = false;
    QTest::keyClick(q, Qt::Key_F11);
    settle();
    EXPECT_FALSE(w.IsFullScreen());
    Shell::Quit();
  });
  EXPECT_EQ(rc, 0);
}

TEST(ShellKeys, AChordArrivingAsAShiftedSymbolMatchesTheUnshiftedKey) {
  int terminals = 0, quits = 0;
  const int rc = run([&] {
    ShellWindow w = window("symbols");
    w.SetMain();
    // One bad accelerator makes the result an error, but the other items still work: the chords
    // sent below reach both New Terminal and Quit.
    Result<void> r =
        w.SetMenuBar(bar({Item("New Terminal", "Ctrl+Shift+`", [&] { terminals++; }),
                          Item("Broken", "Ctrl+Nope", {}), Item("Quit", "", {}, AppMenuItem::Role::Quit)}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(),
              "accelerator of \"Broken\": unknown name \"Nope\" in accelerator \"Ctrl+Nope\"");
    // Counts without a veto, so the Ctrl+Q below also ends the loop. That is why this test has no
    // Shell::Quit of its own.
    Shell::OnBeforeQuit([&](QuitEvent&) { quits++; });
    QtWindow* q = WidgetOf(w);
    q->render();
    // X11 reports Shift+` as the tilde.
    QTest::keyClick(q, Qt::Key_AsciiTilde, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(terminals, 1);
    QTest::keyClick(q, Qt::Key_Q, Qt::ControlModifier);  // the quit role's own chord
    settle();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(terminals, 1);
  EXPECT_EQ(quits, 1);
}

TEST(ShellEndings, AVetoedCloseLeavesTheWindowShown) {
  int asked = 0, closed = 0;
  const int rc = run([&] {
    ShellWindow w = window("veto");
    w.SetMain();
    w.OnClose([&](CloseEvent& e) {
      // The first close makes asked 1 and is refused, the second makes it 2 and goes through, so
      // closed ends at 1.
      if (++asked == 1) e.veto();
    });
    w.OnClosed([&] { closed++; });
    w.Close();
    EXPECT_TRUE(w.IsVisible());
    EXPECT_TRUE(w.valid());
    WidgetOf(w)->close();  // the window system's close goes the same way
    // The handle is invalid as soon as close() returns. As this was the main window, its closing
    // also ends the loop, with no call to Shell::Quit.
    EXPECT_FALSE(w.valid());
    EXPECT_FALSE(w.IsVisible());
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closed, 1);
}

TEST(ShellEndings, AVetoedQuitKeepsTheLoopAndASecondQuitEndsItWithOneWillQuit) {
  int before = 0, willQuit = 0, closes = 0;
  bool stillRunning = false;
  const int rc = run([&] {
    ShellWindow w = window("quit");
    w.SetMain();
    w.OnClose([&](CloseEvent&) { closes++; });
    Shell::OnBeforeQuit([&](QuitEvent& q) {
      // The first Quit makes before 1 and is vetoed; the one from the posted closure makes it 2
      // and passes.
      if (++before == 1) q.veto();
    });
    Shell::OnWillQuit([&] { willQuit++; });
    Shell::Quit();
    EXPECT_EQ(closes, 0);  // the veto came before any window was asked
    // The loop goes on: a posted closure runs, and quits again.
    w.Services().post([&, w] {
      // Read before quitting again: the window must still show and will-quit must not have run
      // after the vetoed attempt.
      stillRunning = w.IsVisible() && willQuit == 0;
      Shell::Quit();
      Shell::Quit();  // a quit already done asks nothing more
    });
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(stillRunning);
  // Three Quit calls but two questions, because the last one comes after the quit was already
  // done.
  EXPECT_EQ(before, 2);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(willQuit, 1);
}

TEST(ShellEndings, AWindowThatVetoesItsCloseStopsTheQuit) {
  int willQuit = 0;
  bool vetoAbout = true, aboutClosedFirst = false;
  const int rc = run([&] {
    ShellWindow main = window("main");
    main.SetMain();
    ShellWindow about = window("about");
    about.OnClose([&](CloseEvent& e) {
      if (vetoAbout) e.veto();
    });
    // Captures a copy of the other window's handle and records whether that window was already
    // gone when the main one was asked. A later call overwrites an earlier one, so the quit that
    // succeeds decides the value.
    main.OnClose([&, about](CloseEvent&) { aboutClosedFirst = !about.valid(); });
    Shell::OnWillQuit([&] { willQuit++; });
    Shell::Quit();
    // A quit stopped by one window leaves both open, so the second attempt starts from the same
    // state with the veto switched off.
    EXPECT_TRUE(main.IsVisible());
    EXPECT_TRUE(about.IsVisible());
    EXPECT_EQ(willQuit, 0);
    vetoAbout = false;
    Shell::Quit();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(willQuit, 1);
  EXPECT_TRUE(aboutClosedFirst);  // the main window is asked last
}

TEST(ShellEndings, ClosingTheSecondWindowOnlyClosesItClosingTheMainOneQuits) {
  int aboutClosed = 0, before = 0, willQuit = 0;
  bool mainAfterAbout = false;
  const int rc = run([&] {
    ShellWindow main = window("main");
    main.SetMain();
    ShellWindow about = window("about");
    about.OnClosed([&] { aboutClosed++; });
    Shell::OnBeforeQuit([&](QuitEvent& q) {
      before++;
      q.veto();  // no window is left to keep: not honoured after the main one closed
    });
    Shell::OnWillQuit([&, about] {
      willQuit++;
      EXPECT_FALSE(about.valid());  // the others are closed before will-quit
    });
    about.Close();
    EXPECT_FALSE(about.valid());
    EXPECT_EQ(aboutClosed, 1);
    // The delay lets the loop go on after the second window has closed. If that closing had ended
    // the application, this closure would not run and mainAfterAbout would stay false.
    main.Services().postAfter(std::chrono::milliseconds(20), [&, main] {
      mainAfterAbout = main.IsVisible() && before == 0;
      ShellWindow again = window("about again");
      again.OnClosed([&] { aboutClosed++; });
      // "about again" is still open here, and closing the main window closes it too. That brings
      // aboutClosed from 1 to 2.
      main.Close();
    });
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(mainAfterAbout);
  EXPECT_EQ(aboutClosed, 2);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(willQuit, 1);
}

// The blocking form waits for an answer that the UI thread has to produce, so waiting on that very
// thread would never end. It returns an error instead, as it does when no loop runs.
TEST(ShellQuestions, TheBlockingFormOnTheUIThreadAnswersAnErrorAndWithoutALoopToo) {
  Result<int> outside = MessageBox({});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().Text(), "a message box: the application shell is not running");
  // Starts as a success, so the check for an error below also proves that the call stored its
  // result.
  Result<int> onUi = 0;
  Result<std::vector<std::string>> picked;
  run([&] {
    onUi = MessageBox({});
    picked = OpenDialog({});
    Shell::Quit();
  });
  ASSERT_FALSE(onUi);
  EXPECT_EQ(onUi.error().Text(),
            "a message box would block the UI thread; ask with the asynchronous form there");
  ASSERT_FALSE(picked);
}

TEST(ShellQuestions, ClosingTheMainWindowAnswersAnOpenQuestionWithItsCancelIndex) {
  // A start value that is no button index (0 to 2), so an answer that was never stored cannot pass
  // for the cancel index.
  Result<int> answer = -5;
  std::thread worker;
  run([&] {
    ShellWindow main = window("main");
    main.SetMain();
    // The worker blocks inside MessageBox until the box is answered. It is joined only after run()
    // returns, because joining on the UI thread would hold up the loop that has to show and cancel
    // the box.
    worker = std::thread([&, main] {
      MessageBoxOptions o;
      o.window = main;
      o.title = "Unsaved changes";
      o.buttons = {"Save all", "Don't save", "Cancel"};
      o.cancelIndex = 2;
      answer = MessageBox(o);
    });
    // Close once the box shows.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [main, weak = std::weak_ptr(poll)] {
      // The box is looked for among the application's top-level widgets, as the blocking call
      // gives the test no handle to it.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return main.Close();
      if (auto p = weak.lock()) main.Services().postAfter(std::chrono::milliseconds(10), *p);
    };
    (*poll)();
  });
  worker.join();
  // Cancelling through the window's end counts as an ordinary answer, index 2, and not as an
  // error.
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, 2);
}

TEST(ShellQuestions, TheScriptAnswersOnTheUIThreadAndNoOtherWindowAppears) {
  std::vector<std::string> seen;
  int extraWindows = 0;
  Result<int> a = -1, b = -1;
  Result<std::vector<std::string>> paths;
  std::vector<int> async;
  run([&] {
    ShellWindow main = window("main");
    main.SetMain();
    DialogScript s;
    s.messageBox = [&](const MessageBoxOptions& o) -> Result<int> {
      EXPECT_TRUE(Shell::OnUiThread());
      // Needs no lock although several threads ask: the script runs on the UI thread, one question
      // at a time.
      seen.push_back(o.title);
      // Chosen by title, not by order of arrival, since the two workers below race. "first" gets
      // 1; "second" and "async" both get 2.
      return o.title == "first" ? 1 : 2;
    };
    s.openDialog = [&](const OpenDialogOptions& o) -> Result<std::vector<std::string>> {
      EXPECT_TRUE(o.foldersOnly);
      return std::vector<std::string>{"/tmp/picked"};
    };
    SetDialogScript(std::move(s));
    MessageBoxOptions o;
    o.title = "async";
    MessageBoxAsync(o, [&](Result<int> r) { async.push_back(r.value_or(-1)); });
    EXPECT_TRUE(async.empty());  // answered after the call returned
    std::thread([&, main] {
      MessageBoxOptions first, second;
      first.title = "first";
      second.title = "second";
      std::thread other([&] { b = MessageBox(second); });
      a = MessageBox(first);
      other.join();
      OpenDialogOptions p;
      p.foldersOnly = true;
      paths = OpenDialog(p);
      // Widgets may be looked at only on the UI thread, so the count is posted there. It is posted
      // after the last answer is stored, so the loop cannot end before a, b and paths are set.
      main.Services().post([&, main] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w != WidgetOf(main)) extraWindows++;
        Shell::Quit();
      });
    }).detach();
  });
  EXPECT_EQ(a.value_or(-1), 1);
  EXPECT_EQ(b.value_or(-1), 2);
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, std::vector<std::string>{"/tmp/picked"});
  EXPECT_EQ(async, std::vector<int>{2});
  // Only the number of questions is checked, one asynchronous and two blocking, because the order
  // of the workers' two is not fixed.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(extraWindows, 0);
}

TEST(ShellWindows, DelayedPostsRunOnTheUIThreadAndAClosedWindowDropsThem) {
  std::atomic<int> ran = 0, dropped = 0;
  bool onUi = false;
  run([&] {
    ShellWindow main = window("main");
    main.SetMain();
    ShellWindow other = window("other");
    // Due after 30 ms, but its window closes right away, so the closure must be discarded rather
    // than run late.
    other.Services().postAfter(std::chrono::milliseconds(30), [&] { dropped++; });
    other.Close();
    std::thread([&, s = main.Services()] {
      // 120 ms is well past the other post's 30 ms, so a closure that was wrongly kept would have
      // run before this one quits.
      s.postAfter(std::chrono::milliseconds(120), [&] {
        onUi = Shell::OnUiThread();
        ran++;
        Shell::Quit();
      });
    }).join();
  });
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(onUi);
  EXPECT_EQ(dropped, 0);
}

// The locale outlives the loop, so the test starts from zh-Hans and has to put it back at the end
// for whatever runs next in the process.
TEST(ShellWindows, LocaleIconAndWindowControls) {
  std::string frameLocale;
  run([&] {
    EXPECT_EQ(Shell::Locale(), "zh-Hans");
    EXPECT_EQ(QLocale().script(), QLocale::SimplifiedChineseScript);
    ShellWindow w = window("main", [&](Frame& f) { frameLocale = f.locale(); });
    w.SetMain();
    Shell::SetOfferedLocales({"en", "zh-Hans"});
    ASSERT_TRUE(Shell::SetLocale("en"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_FALSE(Shell::SetLocale("fr"));
    Shell::SetOfferedLocales({"en"});
    Result<void> r = Shell::SetLocale("zh-Hans");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "locale \"zh-Hans\" is not offered");
    // A refused locale changes nothing: the one set before stays in force.
    EXPECT_EQ(Shell::Locale(), "en");
    // Renders a frame now, so the view function runs and copies the locale that the frame carries.
    WidgetOf(w)->render();
    EXPECT_EQ(frameLocale, "en");

    // Four bytes that are not a PNG: the icon is refused with a false result.
    const unsigned char junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(w.SetIconPng(junk));
    // Encodes a real 16 by 16 picture in memory, so the accepting case needs no file on disk.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    img.save(&buf, "PNG");
    EXPECT_TRUE(w.SetIconPng({reinterpret_cast<const unsigned char*>(png.data()), size_t(png.size())}));

    EXPECT_EQ(w.GetCaptionTheme(), CaptionTheme::Dark);
    w.SetCaptionTheme(CaptionTheme::Light);
    EXPECT_EQ(w.GetCaptionTheme(), CaptionTheme::Light);
    w.ToggleMaximize();
    EXPECT_TRUE(w.IsMaximized());
    w.ToggleMaximize();
    EXPECT_FALSE(w.IsMaximized());
    w.ToggleFullScreen();
    EXPECT_TRUE(w.IsFullScreen());
    w.ToggleFullScreen();
    EXPECT_FALSE(w.IsFullScreen());
    std::thread([w] { w.SetTitle("from a worker"); }).join();  // posted to the UI thread
    // Posted after the title change and so run after it. Checking straight after the join could
    // come too early, since the worker only queues its change.
    w.Services().post([w] {
      // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as stored,
      // though it is not shown to the user as such.
      EXPECT_EQ(WidgetOf(w)->windowTitle(), "from a worker[*]");
      Shell::Quit();
    });
  });
  // The offer is cleared first: while only "en" is offered, going back to zh-Hans would be
  // refused, as checked above.
  Shell::SetOfferedLocales({});
  ASSERT_TRUE(Shell::SetLocale("zh-Hans"));
}

}  // namespace
}  // namespace kestrava::kit::qt
