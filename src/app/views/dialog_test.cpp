// The dialog frame in the kit's harness (fake shaper: text lines 16 high, 8 px a character).
#include "app/views/dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/testing/headless_app.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"

namespace kestrava::app {
namespace {

using kit::testing::Harness;

kit::testing::FakeImageDecoder decoder;  // the close icon

// A sample dialog 400 wide with an empty body, a plain and a primary button, and an
// onClose clearing its flag.
struct Dialog {
  bool open = true, overlay = true;
  int closes = 0, clicks = 0;
  std::vector<bool> overlayAfterPass;  // the flag as each pass left it
  dialogSpec spec;

  explicit Dialog(bool withOnClose = true) {
    spec.title = "Title";
    spec.subtitle = "Sub";
    spec.width = 400;
    spec.body = [] {};
    spec.buttons = {{.label = "Cancel", .primary = false, .disabled = false, .click = [this] { clicks++; }},
                    {.label = "OK", .primary = true, .disabled = false, .click = [this] { clicks++; }}};
    if (withOnClose)
      spec.onClose = [this] {
        closes++;
        open = false;
      };
  }
};

class DialogFrame : public ::testing::Test {
 protected:
  // Frames of the dialog alone in an 800 x 600 window; builders reach the frame by f().
  Harness& show(Dialog& d) {
    h_.emplace([this, &d](kit::Frame& f) {
      frame_ = &f;
      f.setTheme(app_->th);
      app_->showDialog(f, d.open, d.overlay, d.spec);
      d.overlayAfterPass.push_back(d.overlay);
    });
    h_->frame();
    return *h_;
  }
  kit::Frame& f() { return *frame_; }
  kit::Rect rect(std::string_view key) const { return h_->rect(key).value(); }
  // The button of the last frame with that accessible name.
  std::optional<kit::Rect> button(std::string_view name) const {
    for (const auto& n : h_->window.accessibilityTree())
      if (n.role == kit::Role::Button && n.name == name)
        return kit::Rect{float(n.bounds.x), float(n.bounds.y), float(n.bounds.w), float(n.bounds.h)};
    return std::nullopt;
  }
  void click(std::string_view name) {
    const kit::Rect r = button(name).value();
    h_->click({r.x + r.w / 2, r.y + r.h / 2});
  }

  testing::HeadlessApp app_;
  std::optional<Harness> h_;
  kit::Frame* frame_ = nullptr;
};

TEST_F(DialogFrame, EscapeAndTheBackdropCloseOnlyThroughOnClose) {
  enum class Ask { Escape, Backdrop };
  struct Case {
    Ask ask;
    bool withOnClose;
  };
  for (const Case c : {Case{Ask::Escape, true}, Case{Ask::Backdrop, true}, Case{Ask::Escape, false},
                       Case{Ask::Backdrop, false}}) {
    SCOPED_TRACE(::testing::Message()
                 << "backdrop " << (c.ask == Ask::Backdrop) << " onClose " << c.withOnClose);
    Dialog d(c.withOnClose);
    Harness& h = show(d);
    EXPECT_EQ(h.rect("close").has_value(), c.withOnClose);  // no close button without onClose
    if (c.ask == Ask::Escape)
      h.key(kit::Key::Escape).frame();
    else
      h.click({5, 5});
    EXPECT_EQ(d.open, !c.withOnClose);
    EXPECT_EQ(d.closes, c.withOnClose ? 1 : 0);
    EXPECT_EQ(h.rect("dialog").has_value(), !c.withOnClose);
    EXPECT_EQ(d.clicks, 0);
  }
}

TEST_F(DialogFrame, TheCloseButtonCallsOnClose) {
  Dialog d;
  Harness& h = show(d);
  EXPECT_EQ(button("关闭"), h.rect("close"));
  h.click(h.center("close"));
  EXPECT_EQ(d.closes, 1);
  EXPECT_FALSE(d.open);
  EXPECT_FALSE(h.rect("dialog").has_value());
}

// The overlay flag comes back for the next pass, with a frame asked of the main window.
TEST_F(DialogFrame, ARefusedCloseKeepsTheOverlay) {
  for (bool withOnClose : {false, true}) {
    SCOPED_TRACE(withOnClose);
    Dialog d(false);
    if (withOnClose) d.spec.onClose = [&d] { d.closes++; };  // asked, but stays open
    Harness& h = show(d);
    app_.drain();
    d.overlayAfterPass.clear();
    h.key(kit::Key::Escape).frame();
    EXPECT_EQ(d.closes, withOnClose ? 1 : 0);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.overlayAfterPass, std::vector<bool>(d.overlayAfterPass.size(), true));
    EXPECT_FALSE(d.overlayAfterPass.empty());
    EXPECT_EQ(app_.drain(), 1);
    h.key(kit::Key::Escape).frame();  // and it answers the next request the same way
    EXPECT_EQ(d.closes, withOnClose ? 2 : 0);
    EXPECT_TRUE(d.overlay);
    EXPECT_TRUE(h.rect("dialog").has_value());
  }
}

TEST_F(DialogFrame, AFixedHeightGrowsTheBodyAndKeepsTheFooterAtTheBottom) {
  constexpr float kContentBody = 14 + 40 + 12;  // the body's padding around its 40 px
  for (float height : {0.f, 400.f}) {
    SCOPED_TRACE(height);
    Dialog d;
    d.spec.height = height;
    d.spec.body = [this] { f().box().size(100, 40); };
    show(d);
    const kit::Rect frame = rect("dialog"), title = rect("title"), body = rect("body"),
                    footer = rect("footer");
    EXPECT_EQ(frame.w, 400);
    EXPECT_EQ(footer.bottom(), frame.bottom());
    if (height > 0) {
      EXPECT_EQ(frame.h, 400);
      EXPECT_GT(body.h, kContentBody);
    } else {
      EXPECT_EQ(body.h, kContentBody);
      // title, rule (6 + 1 + 6), body, rule, footer and nothing else
      EXPECT_EQ(frame.h, title.h + 13 + body.h + 13 + footer.h);
    }
  }
}

TEST_F(DialogFrame, AnEmptySubtitleAddsNoLine) {
  struct Case {
    std::string subtitle;
    float titleH;
  };
  for (const Case& c : {Case{"", 16}, Case{"Sub", 16 + 2 + 16}}) {
    Dialog d(false);  // no close button: the row is as high as its texts
    d.spec.subtitle = c.subtitle;
    show(d);
    EXPECT_EQ(rect("title").h, c.titleH) << c.subtitle;
  }
}

// The controls start after the 96 px slot and the 12 px gap, label or not, even in a row
// whose control is wider than the dialog.
TEST_F(DialogFrame, RowsAlignTheirControlsWithOrWithoutALabel) {
  Dialog d;
  d.spec.body = [this] {
    dialogRow(f(), "Name", [this] { f().key("a").box().size(50, 20); });
    dialogRow(f(), "", [this] { f().key("b").box().size(50, 20); });
    dialogRow(f(), "", [this] { f().key("wide").box().size(1000, 20); });
  };
  show(d);
  const float x = rect("body").x + 96 + 12;
  EXPECT_EQ(rect("a").x, x);
  EXPECT_EQ(rect("b").x, x);
  EXPECT_EQ(rect("wide").x, x);
}

TEST_F(DialogFrame, TheFooterBuilderGoesLeftAndTheButtonsRight) {
  for (bool withFooter : {false, true}) {
    SCOPED_TRACE(withFooter);
    Dialog d;
    if (withFooter) d.spec.footer = [this] { f().key("extra").box().size(30, 10); };
    show(d);
    const kit::Rect footer = rect("footer"), cancel = button("Cancel").value(), ok = button("OK").value();
    EXPECT_EQ(ok.right(), footer.right());
    EXPECT_EQ(cancel.right() + 8, ok.x);
    if (withFooter) {
      EXPECT_EQ(rect("extra").x, footer.x);
    }
  }
}

TEST_F(DialogFrame, OnlyEnabledButtonsReportClicks) {
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    Dialog d;
    d.spec.buttons[1].disabled = disabled;
    show(d);
    click("OK");
    EXPECT_EQ(d.clicks, disabled ? 0 : 1);
    EXPECT_TRUE(d.open);
  }
}

}  // namespace
}  // namespace kestrava::app
