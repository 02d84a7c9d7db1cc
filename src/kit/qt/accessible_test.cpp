// The window's accessibility tree as Qt's accessibility sees it: roles, names, the text
// interface in UTF-16 offsets, and the events sent as the focused field changes.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QTest>

#include "kit/frame.h"
#include "kit/qt/accessible.h"
#include "kit/qt/qt_window.h"
#include "kit/qt/test_app.h"
#include "kit/text_input.h"

namespace kestrava::kit::qt {
namespace {

// Global because the sink is a plain function pointer and cannot carry state of its own; the test
// that uses it clears it first.
std::vector<QAccessible::Event> events;
// Keeps the type alone, since the event is a local object of the sender and is gone after the
// call.
void recordEvent(QAccessibleEvent* e) { events.push_back(e->type()); }

// A window with a toolbar holding one button, and a focused text field whose emoji makes code
// points and UTF-16 units differ. The value and shaper are declared before the window because the
// window uses both.
struct AccessWindow {
  QtShaper shaper;
  std::string value = "a😀b";
  QtWindow win{[this](Frame& f) {
                 f.column([&] {
                    f.row([&] { f.plainButton("Run"); }).role(Role::Toolbar).accessibleName("Tools");
                    f.textField(value, {.placeholder = {}, .focus = true}).width(200);
                  }).padding(10);
               },
               shaper};
  AccessWindow() {
    win.resize(300, 120);
    win.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
    // Draws a frame explicitly, so that the queries that follow have a current tree.
    win.render();
  }
  QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(&win); }
  // Found by role, so the tests don't depend on the field's position among the children. Null when
  // there is none.
  QAccessibleInterface* field() {
    QAccessibleInterface* r = root();
    for (int i = 0; i < r->childCount(); i++)
      if (r->child(i)->role() == QAccessible::EditableText) return r->child(i);
    return nullptr;
  }
  // Handles pending events, then draws a frame. Without the frame the bridge would go on answering
  // from the tree it read before the input.
  void pump() {
    QCoreApplication::processEvents();
    win.render();
  }
};

TEST(AccessibleTest, NodesBecomeInterfacesWithRolesAndNames) {
  AccessWindow w;
  QAccessibleInterface* root = w.root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->role(), QAccessible::Window);
  ASSERT_EQ(root->childCount(), 2);
  QAccessibleInterface* bar = root->child(0);
  EXPECT_EQ(bar->role(), QAccessible::ToolBar);
  EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Tools"));
  EXPECT_EQ(bar->parent(), root);
  ASSERT_EQ(bar->childCount(), 1);
  QAccessibleInterface* run = bar->child(0);
  EXPECT_EQ(run->role(), QAccessible::Button);
  EXPECT_EQ(run->text(QAccessible::Name), QStringLiteral("Run"));
  EXPECT_EQ(bar->indexOfChild(run), 0);
  // The point lies on the button, yet the window answers with the toolbar, since childAt() goes
  // down one level only.
  EXPECT_EQ(root->childAt(run->rect().center().x(), run->rect().center().y()), bar);
  EXPECT_EQ(w.root()->child(0), bar) << "an interface lives as long as its node";
}

TEST(AccessibleTest, TextInterfaceSpeaksUtf16) {
  AccessWindow w;
  QAccessibleInterface* f = w.field();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->state().focused);
  EXPECT_TRUE(f->state().editable);
  QAccessibleTextInterface* t = f->textInterface();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->characterCount(), 4);  // the emoji is two UTF-16 units
  EXPECT_EQ(t->text(0, 4), QString::fromUtf8("a😀b"));
  // The caret moves past three code points, which the text interface must report as unit 4.
  QTest::keyClick(&w.win, Qt::Key_End);
  w.pump();
  EXPECT_EQ(t->cursorPosition(), 4);
  // The first step selects "b" and the second the whole emoji, so the selection starts at unit 1,
  // not at 2 within the pair.
  QTest::keyClick(&w.win, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&w.win, Qt::Key_Left, Qt::ShiftModifier);
  w.pump();
  int s = -1, e = -1;
  t->selection(0, &s, &e);
  EXPECT_EQ(s, 1);  // before the emoji
  EXPECT_EQ(e, 4);
  EXPECT_FALSE(t->characterRect(0).isEmpty());
}

// A focused custom text whose value is a window of two lines into a longer text: its
// input-method client counts from the longer text's start.
struct windowedText final : TextInputClient {
  std::string TextForRange(Utf16Range) override { return {}; }
  Utf16Range Selection() override { return {}; }
  Utf16Range MarkedRange() override { return {-1, -1}; }
  void ReplaceText(Utf16Range, const std::string&) override {}
  void SetMarkedText(const std::string&, Utf16Range, Utf16Range) override {}
  void UnmarkText() override {}
  // Unlike any line box below in place and size, so an answer taken from this client by mistake
  // would fail the height check.
  Rect BoundsForRange(Utf16Range) override { return {250, 100, 1, 1}; }
  // Differs from the -1 expected below, which shows that the client was not asked.
  int IndexForPoint(Point) override { return 7; }
};

TEST(AccessibleTest, AWindowedValueIsPlacedByItsLineBoxes) {
  QtShaper shaper;
  windowedText client;
  QtWindow win{[&](Frame& f) {
                 f.box()
                     .width(200)
                     .height(60)
                     .focusable()
                     .requestFocus()
                     .role(Role::TextField)
                     .textInput(&client)
                     .accessible([](AccessibleNode& n) {
                       // The value is set without a selection, which is how client() recognises a
                       // window into longer text and holds back the input-method client although
                       // the node has the focus.
                       n.value = "ab\ncd";
                       n.lines = {{0, 0, {0, 0, 200, 20}}, {1, 0, {0, 20, 200, 20}}};
                     });
               },
               shaper};
  win.resize(300, 120);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  win.render();
  win.render();
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&win);
  ASSERT_EQ(root->childCount(), 1);
  QAccessibleInterface* f = root->child(0);
  ASSERT_TRUE(f->state().focused);
  QAccessibleTextInterface* t = f->textInterface();
  ASSERT_TRUE(t);
  // Offset 4 is the "d" after the newline, so it takes the second box, 20 below the first.
  const QRect second = t->characterRect(4);
  EXPECT_EQ(second.height(), 20);
  EXPECT_EQ(second.top() - t->characterRect(0).top(), 20) << "the box of the offset's own line";
  EXPECT_EQ(t->offsetAtPoint(second.center()), -1);
}

TEST(AccessibleTest, ARangeAnswersTheValueInterface) {
  QtShaper shaper;
  QtWindow win{[&](Frame& f) {
                 f.row([&] {
                   f.box().width(100).role(Role::Group).accessibleName("Lines");
                   f.box().width(1).role(Role::Separator).accessibleName("Divider").accessible([](AccessibleNode& n) {
                     // In order: minimum, maximum, current value and step, as the checks below
                     // read them back. The group beside it has no range and so must offer no value
                     // interface.
                     n.range = AccessibleRange{200, 790, 300, 10};
                   });
                 });
               },
               shaper};
  win.resize(300, 120);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  win.render();
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&win);
  ASSERT_EQ(root->childCount(), 2);
  QAccessibleInterface* group = root->child(0);
  QAccessibleInterface* split = root->child(1);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_FALSE(group->valueInterface());
  EXPECT_EQ(split->role(), QAccessible::Separator);
  EXPECT_EQ(split->text(QAccessible::Name), QStringLiteral("Divider"));
  QAccessibleValueInterface* v = split->valueInterface();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->minimumValue().toDouble(), 200);
  EXPECT_EQ(v->maximumValue().toDouble(), 790);
  EXPECT_EQ(v->currentValue().toDouble(), 300);
  EXPECT_EQ(v->minimumStepSize().toDouble(), 10);
}

TEST(AccessibleTest, FocusedFieldChangesAreSentWhileListenedTo) {
  AccessWindow w;
  SetAccessEventSink(recordEvent);
  events.clear();
  w.win.kit().services().redraw();
  // The first frame with the sink in place reports the focus and stores the field's text and caret
  // as the baseline. Typing has to wait until after it, because a focus change sends no text or
  // caret events.
  w.pump();
  QTest::keyClicks(&w.win, "x");
  w.pump();
  // Reset before the checks, so that later tests don't record into the shared list.
  SetAccessEventSink(nullptr);
  auto has = [](QAccessible::Event k) { return std::find(events.begin(), events.end(), k) != events.end(); };
  EXPECT_TRUE(has(QAccessible::Focus));
  EXPECT_TRUE(has(QAccessible::TextUpdated) || has(QAccessible::TextInserted));
  EXPECT_TRUE(has(QAccessible::TextCaretMoved));
  EXPECT_EQ(w.value, "xa😀b");
}

TEST(AccessibleTest, OffsetsBetweenCodePointsAndUtf16) {
  const QString s = QString::fromUtf8("é😀x");
  struct Case {
    int cp, unit;
  };
  // The emoji takes two units, so unit 2 lies inside it and is left out: code point 2 starts at
  // unit 3.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}}) {
    EXPECT_EQ(Utf16OfCodePoint(s, c.cp), c.unit) << c.cp;
    EXPECT_EQ(CodePointOfUtf16(s, c.unit), c.cp) << c.unit;
  }
  // A count past the end stops at the text's length of 4 units.
  EXPECT_EQ(Utf16OfCodePoint(s, 99), 4);
}

}  // namespace
}  // namespace kestrava::kit::qt
