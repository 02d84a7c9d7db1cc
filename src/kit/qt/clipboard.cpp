/*
 * Reads and writes the system clipboard as UTF-8 through Qt, and sets an adapter over those two
 * functions as the kit's clipboard.
 */
#include "kit/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "kit/qt/qt_text.h"
#include "kit/services.h"

namespace kestrava::kit::qt {

std::string ReadClipboard() {
  QClipboard* c = QGuiApplication::clipboard();
  return c ? ToUtf8(c->text(QClipboard::Clipboard)) : std::string();
}

void WriteClipboard(std::string_view text) {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(ToQString(text), QClipboard::Clipboard);
}

namespace {

class qtClipboard final : public Clipboard {
 public:
  std::string read() override { return ReadClipboard(); }
  void write(std::string_view text) override { WriteClipboard(text); }
};

}  // namespace

void InstallClipboard() {
  // Static, so that the address given to SetClipboard stays valid after this call.
  static qtClipboard platform;
  SetClipboard(&platform);
}

}  // namespace kestrava::kit::qt
