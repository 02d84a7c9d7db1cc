#pragma once
// Input methods: Qt's input-method events and queries onto the focused element's
// text-input client. Ranges are UTF-16 units, as both sides count them.
#include <QInputMethodEvent>
#include <QVariant>

#include "kit/geometry.h"
#include "kit/text_input.h"

namespace kestrava::kit::qt {

// A commit (with its replacement range, relative to the caret) and a pre-edit with its
// cursor become ReplaceText, SetMarkedText and UnmarkText calls.
void ApplyInputMethodEvent(TextInputClient& c, const QInputMethodEvent& e);

// The answer to a query; element is the client's element rectangle in the window, which
// turns its element-pixel rectangles into window ones. Null for queries not answered.
QVariant QueryInputMethod(TextInputClient& c, Qt::InputMethodQuery q, Rect element);

}  // namespace kestrava::kit::qt
