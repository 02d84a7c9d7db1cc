// A window with one focused text field for the real input-method test (run.sh): it
// touches the file named by its argument once it has the keyboard focus, and exits 0 as
// soon as the field holds "你", or 1 after 30 seconds with what the field holds.
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include "kit/frame.h"
#include "kit/qt/qt_shaper.h"
#include "kit/qt/qt_window.h"
#include "kit/text_input.h"

using namespace kestrava::kit;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <ready file>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  qt::QtShaper shaper;
  std::string value;
  qt::QtWindow win(
      [&](Frame& f) { f.column([&] { f.textField(value, {.focus = true}).width(300); }).padding(10); },
      shaper);
  win.move(0, 0);
  win.resize(400, 80);
  win.show();
  win.activateWindow();

  bool ready = false, preedit = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!ready && QGuiApplication::focusWindow() == win.windowHandle()) {
      ready = true;
      std::ofstream(argv[1]) << "ready\n";
    }
    if (TextInputClient* c = win.kit().textInputClient()) {
      Utf16Range m = c->MarkedRange();
      if (m.end > m.start) preedit = true;
    }
    if (value == "\xE4\xBD\xA0") {  // 你
      std::printf("committed \"%s\"%s\n", value.c_str(), preedit ? " after a pre-edit" : "");
      app.exit(0);
    }
  });
  poll.start(20);
  QTimer::singleShot(30000, [&] {
    std::printf("timed out: the field holds \"%s\"%s\n", value.c_str(),
                preedit ? " (a pre-edit was seen)" : "");
    app.exit(1);
  });
  return app.exec();
}
