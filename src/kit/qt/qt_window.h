#pragma once
// A kit window as a top-level Qt widget: frameless unless asked for the system's frame
// (the workbench draws its own title bar), fed by Qt's input events, running the kit's
// frame loop on the UI thread.
//
// Frames run in tick(): queued input, posted closures and due timers go into
// Window::runFrame; when it produced something, the widget is updated and paintEvent
// paints the last tree through QtPainter. Wakeups from other threads post one event.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "kit/qt/accessible.h"
#include "kit/qt/input_translator.h"
#include "kit/qt/qt_shaper.h"
#include "kit/window.h"

namespace kestrava::kit::qt {

struct WakeTarget;

class QtWindow final : public QWidget {
 public:
  enum class Decoration : unsigned char { Frameless, System };
  QtWindow(ViewFn view, QtShaper& shaper, Decoration d = Decoration::Frameless);
  ~QtWindow() override;

  Window& kit() { return *kit_; }
  Services services() const { return kit_->services(); }

  void setTitle(std::string_view title);
  void setDocumentEdited(bool edited);  // the unsaved-changes mark next to the title
  void setMinimumContentSize(Size s);
  bool setIconPng(std::span<const unsigned char> png);  // false when the bytes are no image
  // Moves the window with the pointer (a press on the workbench's own title bar).
  void startMove();

  // Runs a frame when one is due or none has run yet, and paints the window into an
  // image at its device scale. Golden-image tests compare this.
  QImage render();
  bool savePng(const std::string& path);

  uint64_t paints() const { return paints_; }  // frames painted on screen so far
  // Runs after each paint of the window (benchmarks timing input to its painted frame).
  void setPaintedHook(std::function<void()> fn) { painted_ = std::move(fn); }

  // Hooks of the application shell. A key-down is offered to takeKey before the kit sees
  // it; a key it takes (with the text it types) never reaches the kit. After each full
  // frame, leftKeys gets the frame's key-downs that no element took; it runs last in the
  // frame's turn, so it may hide or close this window. A close asked by the window system
  // goes to closeRequest, which closes the window itself or not at all.
  void setKeyHooks(std::function<bool(const KeyDown&)> takeKey,
                   std::function<void(const std::vector<KeyDown>&)> leftKeys);
  void setCloseRequest(std::function<void()> fn);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery q) const override;
  // Tab and Shift+Tab belong to the kit, not to Qt's focus chain.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void tick();
  void schedule();
  void afterFrame();
  void armTimer();
  void paintInto(QPainter& p);

  QtShaper& shaper_;
  std::unique_ptr<Window> kit_;
  std::unique_ptr<AccessBridge> access_;  // goes before the window it reads
  std::shared_ptr<WakeTarget> wake_;
  InputTranslator input_;
  std::vector<InputEvent> events_;
  QTimer timer_;
  bool hadFrame_ = false, inTick_ = false, tickAgain_ = false;
  Size frameSize_;  // what the last frame was laid out for
  float frameScale_ = 0;
  uint64_t paints_ = 0;
  std::function<bool(const KeyDown&)> takeKey_;
  std::function<void(const std::vector<KeyDown>&)> leftKeys_;
  std::function<void()> closeRequest_;
  std::function<void()> painted_;
};

}  // namespace kestrava::kit::qt
