// The least a Qt program does to show a window: a QApplication and one frameless widget of
// the workbench's size, shown and left to paint until it is killed. The peer of the
// workbench's start-up in bench/app_bench.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w(nullptr, Qt::FramelessWindowHint);
  w.resize(1320, 860);
  w.show();
  return QApplication::exec();
}
