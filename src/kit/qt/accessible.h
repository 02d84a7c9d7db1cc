#pragma once
// The bridge from a kit window's accessibility tree to Qt's accessibility (AT-SPI on
// Linux). Each kit node becomes a QAccessibleInterface; text nodes answer the text
// interface in UTF-16 offsets, converted from the tree's code points. After each frame,
// while an assistive technology listens, focus, text, caret and selection changes of the
// focused node are sent as events.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>

#include "kit/accessibility.h"

class QAccessibleEvent;
class QAccessibleInterface;
class QWidget;

namespace kestrava::kit {
class Window;
}

namespace kestrava::kit::qt {

class NodeInterface;

// Interfaces for QtWindow objects come from here; installed once per process.
void InstallAccessibility();
// Where change events go: Qt's accessibility while it is active, by default. A sink
// set here gets every event, listened to or not (tests record them); null restores Qt.
using AccessEventSink = void (*)(QAccessibleEvent*);
void SetAccessEventSink(AccessEventSink sink);

class AccessBridge {
 public:
  AccessBridge(QWidget& widget, Window& window);
  ~AccessBridge();
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // A frame ran: the tree is read again when next asked; events go out when listened to.
  void frameDone();

  // The tree of the last frame, read on first use after the frame.
  const AccessibleNode* node(uint64_t id);
  const std::vector<size_t>& childrenOf(uint64_t id);  // indices into the tree; 0: the window
  const AccessibleNode& at(size_t index) { return tree_[index]; }
  const QString& valueOf(uint64_t id);  // the node's value as a QString, converted once

  uint64_t focusedId();                             // 0 when no node has the focus
  QAccessibleInterface* interfaceFor(uint64_t id);  // 0: the window's own interface
  QWidget& widget() { return widget_; }
  Window& window() { return window_; }

 private:
  void refresh();
  void sendEvents();

  QWidget& widget_;
  Window& window_;
  bool stale_ = true;
  std::vector<AccessibleNode> tree_;
  std::unordered_map<uint64_t, size_t> index_;
  std::unordered_map<uint64_t, std::vector<size_t>> children_;
  std::unordered_map<uint64_t, QString> values_;
  std::unordered_map<uint64_t, NodeInterface*> interfaces_;  // owned by Qt's registry
  // What the last events told about the focused node.
  uint64_t focused_ = 0;
  QString focusedValue_;
  int focusedCaret_ = -1, focusedSelStart_ = -1, focusedSelEnd_ = -1;
};

// Offsets between code points and UTF-16 units of a text.
int Utf16OfCodePoint(const QString& s, int codePoint);
int CodePointOfUtf16(const QString& s, int unit);

}  // namespace kestrava::kit::qt
