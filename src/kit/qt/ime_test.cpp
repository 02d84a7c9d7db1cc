// Input methods through Qt: pre-edit and commit events edit the focused text field, and
// the cursor rectangle the window reports follows its caret.
#include <gtest/gtest.h>
#include <QInputMethodEvent>
#include <QTest>

#include "kit/frame.h"
#include "kit/qt/qt_window.h"
#include "kit/qt/test_app.h"
#include "kit/text_input.h"

namespace kestrava::kit::qt {
namespace {

struct FieldWindow {
  QtShaper shaper;
  std::string value = "ab";
  QtWindow win{
      [this](Frame& f) { f.column([&] { f.textField(value, {.focus = true}).width(200); }).padding(10); },
      shaper};
  FieldWindow() {
    win.resize(300, 100);
    win.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
    win.render();
  }
  void send(QInputMethodEvent& e) {
    QApplication::sendEvent(&win, &e);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    win.render();
  }
  // As the platform asks it (public in QWidget).
  QVariant query(Qt::InputMethodQuery q) const {
    return static_cast<const QWidget&>(win).inputMethodQuery(q);
  }
  QRectF caret() const { return query(Qt::ImCursorRectangle).toRectF(); }
};

TEST(InputMethodTest, PreeditThenCommitIntoAField) {
  FieldWindow w;
  ASSERT_TRUE(w.query(Qt::ImEnabled).toBool());
  EXPECT_TRUE(w.win.testAttribute(Qt::WA_InputMethodEnabled));
  // The field was focused with its caret at the start; move it to the end first.
  QTest::keyClick(&w.win, Qt::Key_End);
  QCoreApplication::processEvents();
  w.win.render();
  const QRectF before = w.caret();
  EXPECT_GT(before.x(), 10);  // inside the field, in window coordinates

  QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, 2, 1}};
  QInputMethodEvent ni(QStringLiteral("ni"), attrs);
  w.send(ni);
  EXPECT_EQ(w.value, "abni");
  EXPECT_GT(w.caret().x(), before.x());
  // The pre-edit is the input method's own: left out of the text and positions it is told.
  EXPECT_EQ(w.query(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
  EXPECT_EQ(w.query(Qt::ImCursorPosition).toInt(), 2);

  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("你"));
  w.send(commit);
  EXPECT_EQ(w.value, "ab你");
  EXPECT_EQ(w.query(Qt::ImCursorPosition).toInt(), 3);
  EXPECT_GT(w.caret().x(), before.x());
  EXPECT_EQ(w.win.kit().textInputClient()->MarkedRange(), (Utf16Range{-1, -1}));
}

TEST(InputMethodTest, ACommitReplacingTextBeforeThePreeditDropsThePreedit) {
  FieldWindow w;
  QTest::keyClick(&w.win, Qt::Key_End);
  QCoreApplication::processEvents();
  w.win.render();
  QInputMethodEvent ni(QStringLiteral("ni"), {});
  w.send(ni);
  ASSERT_EQ(w.value, "abni");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("你"), -1, 1);  // in place of the "b"
  w.send(commit);
  EXPECT_EQ(w.value, "a你");
  EXPECT_EQ(w.query(Qt::ImCursorPosition).toInt(), 2);
}

TEST(InputMethodTest, ACancelledPreeditLeavesTheText) {
  FieldWindow w;
  QInputMethodEvent ni(QStringLiteral("ni"), {});
  w.send(ni);
  EXPECT_EQ(w.value, "niab");
  QInputMethodEvent cancel(QString(), {});
  w.send(cancel);
  EXPECT_EQ(w.value, "ab");
}

}  // namespace
}  // namespace kestrava::kit::qt
