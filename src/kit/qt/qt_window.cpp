/*
 * Connects a Qt widget to the kit's frame loop. Input handlers translate Qt events into a queue
 * and schedule a wake event; tick() then hands the queue to the kit with the current size, scale
 * and time. When a frame produces something, the widget asks Qt for a repaint and refreshes the
 * cursor, input method and accessibility state, and paintEvent draws the result. A single-shot
 * timer covers the kit's next deadline. Other threads touch only the shared wake target, while the
 * rest runs on the UI thread.
 */
#include "kit/qt/qt_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QInputMethod>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include "kit/qt/clipboard.h"
#include "kit/qt/images.h"
#include "kit/qt/ime.h"
#include "kit/qt/key_map.h"
#include "kit/qt/qt_painter.h"
#include "kit/qt/qt_text.h"

namespace kestrava::kit::qt {
namespace {

const QEvent::Type WakeEvent = QEvent::Type(QEvent::registerEventType());

Qt::CursorShape qtCursor(CursorShape c) {
  switch (c) {
    case CursorShape::Arrow: return Qt::ArrowCursor;
    case CursorShape::TextBeam: return Qt::IBeamCursor;
    case CursorShape::PointingHand: return Qt::PointingHandCursor;
    case CursorShape::ResizeLeftRight: return Qt::SizeHorCursor;
    case CursorShape::ResizeUpDown: return Qt::SizeVerCursor;
  }
  return Qt::ArrowCursor;
}

TimePoint now() { return std::chrono::steady_clock::now(); }

}  // namespace

// The window's address for wakeups from any thread; cleared before the widget goes.
// At most one wake event is in flight.
struct WakeTarget {
  std::mutex mu;
  QObject* target = nullptr;
  std::atomic<bool> posted{false};

  void wake() {
    // The first caller after a reset gets false and posts; others return at once, as the event in
    // flight will serve them too.
    if (posted.exchange(true)) return;
    std::lock_guard lock(mu);
    // Posting under the lock keeps the destructor from clearing the target between the check and
    // the post. An event still queued when the widget is destroyed is discarded by Qt.
    if (target) QCoreApplication::postEvent(target, new QEvent(WakeEvent));
  }
};

QtWindow::QtWindow(ViewFn view, QtShaper& shaper, Decoration d)
    : shaper_(shaper),
      kit_(std::make_unique<Window>(std::move(view), shaper)),
      wake_(std::make_shared<WakeTarget>()) {
  InstallClipboard();
  InstallQtImageDecoder();
  access_ = std::make_unique<AccessBridge>(*this, *kit_);
  if (d == Decoration::Frameless) setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  wake_->target = this;
  // The closure owns a share of the wake target, not a pointer to the window, so a late call from
  // a worker finds a valid object with a null target.
  kit_->setWakeup([w = wake_] { w->wake(); });
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  setWindowTitle(QStringLiteral("[*]"));
  // The first frame runs from the event loop, not from inside the constructor.
  schedule();
}

QtWindow::~QtWindow() {
  {
    // Waits for any wake that is just posting. After this block no thread can post to the widget,
    // and only then do its members start to go.
    std::lock_guard lock(wake_->mu);
    wake_->target = nullptr;
  }
  kit_->setWakeup({});
}

// Qt replaces the "[*]" placeholder with the platform's mark while the window is modified and
// removes it otherwise. setDocumentEdited depends on it being in the title.
void QtWindow::setTitle(std::string_view title) { setWindowTitle(ToQString(title) + QStringLiteral("[*]")); }

void QtWindow::setDocumentEdited(bool edited) { setWindowModified(edited); }

void QtWindow::setMinimumContentSize(Size s) { setMinimumSize(int(std::ceil(s.w)), int(std::ceil(s.h))); }

bool QtWindow::setIconPng(std::span<const unsigned char> png) {
  // fromRawData makes no copy of the bytes. That is enough here because the image is decoded
  // before the function returns.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, "png");
  reader.setAutoDetectImageFormat(false);  // else every image plugin is loaded and asked first
  const QImage img = reader.read();
  if (img.isNull()) return false;
  setWindowIcon(QIcon(QPixmap::fromImage(img)));
  return true;
}

void QtWindow::startMove() {
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

void QtWindow::schedule() { wake_->wake(); }

bool QtWindow::event(QEvent* e) {
  if (e->type() == WakeEvent) {
    // Reset before the frame, not after: a wake that arrives while the frame runs then posts a new
    // event, and its work is not left waiting.
    wake_->posted = false;
    tick();
    return true;
  }
  return QWidget::event(e);
}

// Runs one frame. The order at the end matters: the timer is armed and a postponed tick is
// scheduled before the leftover keys are handed out, because that hook may close the window, and
// nothing here touches the window after it.
void QtWindow::tick() {
  if (inTick_) {
    // A nested event loop inside a frame (a dialog): run again once this frame is done.
    tickAgain_ = true;
    return;
  }
  inTick_ = true;
  frameSize_ = {float(width()), float(height())};
  frameScale_ = float(devicePixelRatioF());
  FrameInput in{frameSize_, frameScale_, now(), std::move(events_)};
  // A moved-from vector has an unspecified content, so it is emptied explicitly before new input
  // is queued.
  events_.clear();
  const FrameKind k = kit_->runFrame(std::move(in));
  hadFrame_ = true;
  inTick_ = false;
  if (k != FrameKind::None) {
    update();
    afterFrame();
  }
  armTimer();
  if (std::exchange(tickAgain_, false)) schedule();
  if (k == FrameKind::Full && leftKeys_) {
    std::vector<KeyDown> left = kit_->unconsumedKeys();
    if (!left.empty()) leftKeys_(left);
  }
}

void QtWindow::setKeyHooks(std::function<bool(const KeyDown&)> takeKey,
                           std::function<void(const std::vector<KeyDown>&)> leftKeys) {
  takeKey_ = std::move(takeKey);
  leftKeys_ = std::move(leftKeys);
}

void QtWindow::setCloseRequest(std::function<void()> fn) { closeRequest_ = std::move(fn); }

void QtWindow::closeEvent(QCloseEvent* e) {
  // With a hook set, Qt's close is refused and the decision is left to the hook. Without one, the
  // widget closes as usual.
  if (!closeRequest_) return QWidget::closeEvent(e);
  e->ignore();
  closeRequest_();
}

// The cursor shape, and for input methods whether the focused element takes text and
// where its caret is now, so that candidate windows follow it.
void QtWindow::afterFrame() {
  setCursor(qtCursor(kit_->cursor()));
  const bool text = kit_->textInputClient() != nullptr;
  // The attribute is touched only when it changes, so that frames which leave the focus alone do
  // not disturb a composition in progress.
  if (testAttribute(Qt::WA_InputMethodEnabled) != text) setAttribute(Qt::WA_InputMethodEnabled, text);
  if (text && hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput | Qt::ImCursorRectangle);
  access_->frameDone();
}

void QtWindow::inputMethodEvent(QInputMethodEvent* e) {
  TextInputClient* c = kit_->textInputClient();
  if (!c) {
    QWidget::inputMethodEvent(e);
    return;
  }
  ApplyInputMethodEvent(*c, *e);
  e->accept();
  schedule();
}

QVariant QtWindow::inputMethodQuery(Qt::InputMethodQuery q) const {
  TextInputClient* c = kit_->textInputClient();
  if (!c) return QWidget::inputMethodQuery(q);
  QVariant v = QueryInputMethod(*c, q, kit_->focusRect());
  // An invalid answer means the kit has nothing to say on this query, so the widget's default is
  // used.
  return v.isValid() ? v : QWidget::inputMethodQuery(q);
}

void QtWindow::armTimer() {
  const std::optional<TimePoint> at = kit_->nextDeadline();
  if (!at) {
    timer_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - now()).count();
  // Rounding up keeps the timer from firing just before the deadline: 1.2 ms waits 2 ms. A
  // deadline already past gives 0. The cap of one day keeps the count within an int; for a later
  // deadline the timer fires early, and the tick arms it again.
  timer_.start(int(std::clamp<long long>(wait, 0, 24 * 3600 * 1000)));
}

void QtWindow::paintInto(QPainter& p) {
  QtPainter qp(p, shaper_);
  kit_->paint(qp);
}

void QtWindow::paintEvent(QPaintEvent*) {
  // A first frame, or a size or scale that the last frame was not laid out for.
  if (!hadFrame_ || frameSize_ != Size{float(width()), float(height())} ||
      frameScale_ != float(devicePixelRatioF()))
    tick();
  QPainter p(this);
  paintInto(p);
  paints_++;
  if (painted_) painted_();
}

QImage QtWindow::render() {
  if (!hadFrame_ || kit_->pending(now())) tick();
  const qreal scale = devicePixelRatioF();
  // Rounded up so that a fractional scale cuts nothing off: a width of 301 at scale 1.5 is 451.5
  // and gets 452 pixels.
  QImage img(QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))),
             QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paintInto(p);
  return img;
}

bool QtWindow::savePng(const std::string& path) { return render().save(QString::fromStdString(path), "PNG"); }

void QtWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  kit_->services().redraw();
}

void QtWindow::keyPressEvent(QKeyEvent* e) {
  const size_t from = events_.size();
  input_.keyPress(*e, now(), events_);
  // One key press may append several events, the key-down first and its text after it. Only those
  // from index from onwards belong to this press, so a key that the hook takes removes exactly
  // them and leaves earlier input queued.
  if (takeKey_ && from < events_.size()) {
    const KeyDown* k = events_[from].as<KeyDown>();
    if (k && k->key != Key::None && takeKey_(*k)) {
      events_.erase(events_.begin() + ptrdiff_t(from), events_.end());
      return;
    }
  }
  schedule();
}

void QtWindow::keyReleaseEvent(QKeyEvent* e) {
  input_.keyRelease(*e, now(), events_);
  schedule();
}

void QtWindow::mousePressEvent(QMouseEvent* e) {
  input_.mouse(*e, now(), events_);
  schedule();
}

void QtWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  input_.mouse(*e, now(), events_);
  schedule();
}

void QtWindow::mouseReleaseEvent(QMouseEvent* e) {
  input_.mouse(*e, now(), events_);
  schedule();
}

void QtWindow::mouseMoveEvent(QMouseEvent* e) {
  input_.mouse(*e, now(), events_);
  schedule();
}

void QtWindow::wheelEvent(QWheelEvent* e) {
  input_.wheel(*e, now(), events_);
  schedule();
}

void QtWindow::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  input_.leave(now(), events_);
  schedule();
}

void QtWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange) {
    kit_->setActive(isActiveWindow());
    // Modifiers released while another window had the keyboard sent us no key release.
    events_.push_back({ModifiersChanged{ModifierBits(QGuiApplication::queryKeyboardModifiers())}, now()});
    schedule();
  }
}

}  // namespace kestrava::kit::qt
