#include "kit/qt/ime.h"

#include <climits>

#include <QRectF>

#include "kit/qt/qt_text.h"

namespace kestrava::kit::qt {

void ApplyInputMethodEvent(TextInputClient& c, const QInputMethodEvent& e) {
  const bool replaces = e.replacementLength() > 0 || e.replacementStart() != 0;
  if (!e.commitString().isEmpty() || replaces) {
    Utf16Range r{-1, -1};  // the marked text, or else the selection
    if (replaces) {
      // The range counts from where the pre-edit stood, which goes first, as it is not
      // part of the text the input method sees.
      const Utf16Range mark = c.MarkedRange();
      if (mark.start >= 0) {
        c.SetMarkedText("", {0, 0}, {-1, -1});
        c.UnmarkText();
      }
      const int caret = mark.start >= 0 ? mark.start : c.Selection().end;
      r = {caret + e.replacementStart(), caret + e.replacementStart() + e.replacementLength()};
    }
    c.ReplaceText(r, ToUtf8(e.commitString()));
  }
  const QString pre = e.preeditString();
  if (!pre.isEmpty()) {
    int cursor = int(pre.size());
    for (const QInputMethodEvent::Attribute& a : e.attributes())
      if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
    c.SetMarkedText(ToUtf8(pre), {cursor, cursor}, {-1, -1});
  } else if (c.MarkedRange().start >= 0) {
    c.SetMarkedText("", {0, 0}, {-1, -1});  // the pre-edit was cancelled
    c.UnmarkText();
  }
}

QVariant QueryInputMethod(TextInputClient& c, Qt::InputMethodQuery q, Rect element) {
  const Utf16Range sel = c.Selection(), mark = c.MarkedRange();
  // The input method holds the pre-edit itself: the text and positions it is told of
  // leave it out, as Qt's own editors do (the cursor rectangle still follows the caret).
  auto outside = [&](int at) {
    if (mark.start < 0 || at <= mark.start) return at;
    return at >= mark.end ? at - (mark.end - mark.start) : mark.start;
  };
  switch (q) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
      const Rect r = c.BoundsForRange({sel.end, sel.end});
      return QRectF(element.x + r.x, element.y + r.y, std::max(1.f, r.w), r.h);
    }
    case Qt::ImSurroundingText:
      if (mark.start < 0) return ToQString(c.TextForRange({0, INT_MAX}));
      return ToQString(c.TextForRange({0, mark.start}) + c.TextForRange({mark.end, INT_MAX}));
    case Qt::ImCursorPosition: return outside(sel.end);
    case Qt::ImAnchorPosition: return outside(sel.start);
    case Qt::ImCurrentSelection: return mark.start < 0 ? ToQString(c.TextForRange(sel)) : QString();
    case Qt::ImHints: return int(Qt::ImhNone);
    default: return {};
  }
}

}  // namespace kestrava::kit::qt
