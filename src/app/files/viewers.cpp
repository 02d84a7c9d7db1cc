// Viewers for documents not edited as text: pictures with fit and zoom, rendered Markdown,
// and an information page with the file's first bytes; the bar above them, their status
// bar, the source/rendered switch and opening a file with its default application.
#include <algorithm>

#include "app/app.h"
#include "app/files/markdown_view.h"
#include "app/views/bottom_card.h"
#include "base/format.h"
#include "files/viewer_text.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "sys/launcher.h"

namespace kestrava::app {
namespace {

using files::fileKind;

// The bitmap goes first and the vector picture is the fallback. With neither decoded this is an
// empty image, which callers test for to choose another view.
const kit::Image& viewerSrc(const Doc& d) { return d.img.empty() ? d.svg : d.img; }

bool viewerKind(fileKind k) { return !files::editable(k); }

std::string label(const Doc& d) { return files::formatLabel(d.fmtKey, d.kind); }

// The largest rectangle of the picture's proportions inside r, centred; a bitmap is
// never enlarged past its own pixels, a vector picture is.
kit::Rect fitted(const kit::Image& img, kit::Rect r) {
  const kit::Size s = img.size();
  // A picture without a size would mean dividing by zero below, so the area is returned unchanged.
  if (s.w <= 0 || s.h <= 0) return r;
  // The tighter side decides: 200 × 100 in a 100 × 100 area gives min(0.5, 1) = 0.5, so 100 × 50
  // placed 25 down. A 50 × 50 bitmap would get 2, which the next line cuts to 1, leaving it at its
  // own size with 25 on each side.
  float k = std::min(r.w / s.w, r.h / s.h);
  if (!img.vector()) k = std::min(k, 1.f);
  const float w = s.w * k, h = s.h * k;
  return {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

}  // namespace

// An SVG is decoded from the buffer, so unsaved edits show, a bitmap from the raw bytes. The
// document's picture is replaced only after decoding succeeds, which keeps the last good one on an
// error. Other kinds succeed without doing anything.
Result<void> App::decodeViewer(Doc& d) {
  if (d.kind == fileKind::SVG) {
    auto pic = kit::DecodeImage(d.buf->String());
    if (!pic) return std::unexpected(pic.error());
    d.svg = *pic;
  } else if (d.kind == fileKind::Image) {
    auto pic = kit::DecodeImage(d.raw);
    if (!pic) return std::unexpected(pic.error());
    d.img = *pic;
  }
  return Ok();
}

void App::TogglePreview() {
  Doc* d = doc();
  if (!d) return;
  if (d->kind == fileKind::Markdown) {
    d->preview = !d->preview;
  } else if (d->kind == fileKind::SVG) {
    // Only the way from source to picture decodes. If that fails, the alert gives the parser's
    // error and the source stays in view; going back to the source cannot fail.
    if (!d->preview) {
      if (auto r = decodeViewer(*d); !r) {
        alert(std::string(i18n::T("viewer.badSvg")), r.error().Text());
        return;
      }
    }
    d->preview = !d->preview;
  } else {
    return;
  }
  refresh();
}

Result<void> App::openExternal(const std::string& path) { return sys::OpenWithDefaultApp(path); }

// The label doubles as the key. Active outranks hover in the text colour, while both share one
// background. The action runs at once, while the frame is still being built.
void App::viewerButton(kit::Frame& f, std::string_view text, bool active, const std::function<void()>& action) {
  f.key(text);
  auto b = f.button([&] { f.text(text).fontSize(look::uiText(11)).singleLine(); })
               .padding(2, 7)
               .radius(3)
               .cursor(kit::CursorShape::PointingHand)
               .noShrink();
  const bool hover = b.hovered();
  b.background(active || hover ? th.hoveredSurface : kit::Color{});
  b.textColor(active ? th.text : hover ? th.accent : th.textMuted);
  if (b.clicked()) action();
}

// A zoom of 0 means fitted to the area; any other value is a factor on the picture's own size.
void App::zoomButtons(kit::Frame& f, Doc& d) {
  auto set = [this, &d](float z) {
    d.zoom = z;
    refresh();
  };
  viewerButton(f, i18n::T("viewer.fit"), d.zoom == 0, [&] { set(0); });
  viewerButton(f, "1:1", d.zoom == 1, [&] { set(1); });
  // Out of fit there is no factor to divide, so the first step goes to 0.75. The limit is tested
  // before the step, so the result can land just below it: 0.21 becomes about 0.17, and there it
  // stops.
  viewerButton(f, "\u2212", false, [&] {
    if (d.zoom == 0)
      set(0.75f);
    else if (d.zoom > 0.2f)
      set(d.zoom / 1.25f);
  });
  // From fit the first step is 1:1. Here too the last step may pass the limit: starting at 1,
  // twelve steps give about 14.6 and the thirteenth about 18.2.
  viewerButton(f, "+", false, [&] {
    if (d.zoom == 0)
      set(1);
    else if (d.zoom < 16)
      set(d.zoom * 1.25f);
  });
}

namespace {

void barText(kit::Frame& f, std::string_view s, float size, kit::Color c) {
  f.text(s).fontSize(size).textColor(c).singleLine().noShrink();
}

}  // namespace

// The bar above every viewer: what the file is, its size and picture size, and its buttons.
static void viewerBar(App& a, kit::Frame& f, Doc& d) {
  const kit::Theme& th = a.th;
  const float s11 = look::uiText(11);
  f.key("viewerBar")
      .row([&] {
        barText(f, label(d), s11, th.text);
        barText(f, "·", s11, th.textMuted);
        barText(f, files::humanSize(d.size), s11, th.textMuted);
        const kit::Image& src = viewerSrc(d);
        // The picture size is left out for documents without a decoded picture, whose width and
        // height are not positive.
        if (src.size().w > 0 && src.size().h > 0) {
          barText(f, "·", s11, th.textMuted);
          barText(f, Sprintf("%.0f × %.0f", double(src.size().w), double(src.size().h)), 11, th.textMuted);
        }
        // An empty box that takes the spare width and so pushes the buttons to the right end.
        f.box().grow();
        // Zoom belongs to whatever has a picture, an SVG included, which then also gets its source
        // switch from the next condition. Markdown has no picture and gets only the way back to
        // the editor.
        if (!src.empty())
          a.zoomButtons(f, d);
        else if (d.kind == fileKind::Markdown)
          a.viewerButton(f, i18n::T("viewer.toEditor"), false, [&a] { a.TogglePreview(); });
        if (d.kind == fileKind::SVG)
          a.viewerButton(f, i18n::T(d.preview ? "viewer.toSource" : "viewer.toPreview"), false,
                         [&a] { a.TogglePreview(); });
        // The path is copied into the action; a failure to launch is shown as an alert.
        a.viewerButton(f, i18n::T("viewer.openExternal"), false, [&a, path = d.path] {
          if (auto r = a.openExternal(path); !r) a.alert(std::string(i18n::T("viewer.openFailed")), r.error().Text());
        });
      })
      .fillWidth()
      .height(28)
      .noShrink()
      .padding(0, 8)
      .gap(4)
      .alignItems(kit::Align::Center)
      .border(kit::Insets(0, 0, 1, 0), th.border);
}

// The picture fitted into the area, or at its zoom inside a 12-pixel margin, scrolling.
static void pictureView(App& a, kit::Frame& f, Doc& d) {
  const kit::Image& src = viewerSrc(d);
  f.key("picture")
      .box([&] {
        if (d.zoom == 0) {
          f.row([&] {
             // Holds its own copy of the image, so painting does not depend on the document. The
             // fit is worked out from the rectangle given at drawing time and so follows the
             // area's size.
             f.custom().grow().draw([src](kit::Painter& p, kit::Rect r) { p.image(src, fitted(src, r)); });
           })
              .grow()
              .fillWidth()
              .padding(12)
              .alignItems(kit::Align::Stretch);
          return;
        }
        const kit::Size s = src.size();
        f.scroll(kit::Axis::Vertical, [&] {
           f.scroll(kit::Axis::Horizontal, [&] {
              // noShrink keeps the zoomed size, for instance 64 × 32 at 1.25 as 80 × 40, instead
              // of squeezing it into the area, so that there is something to scroll.
              f.box([&] { f.image(src).size(s.w * d.zoom, s.h * d.zoom).noShrink(); }).padding(12).noShrink();
            }).fillWidth().scrollbars(true);
         })
            .grow()
            .fillWidth()
            .scrollbars(true);
      })
      .grow()
      .fillWidth()
      .minHeight(0)
      .background(a.th.surface);
}

// What is known of a file no viewer can show: its format, path, a notice, size and first bytes.
static void infoView(App& a, kit::Frame& f, Doc& d) {
  const kit::Theme& th = a.th;
  f.key("info")
      .scroll(kit::Axis::Vertical,
              [&] {
                f.column([&] {
                   f.text(label(d)).fontSize(look::uiText(16)).textColor(th.text);
                   f.text(d.path).fontSize(look::uiText(11)).textColor(th.textMuted).singleLine();
                   f.text(i18n::T(files::noticeKey(d.kind))).fontSize(look::uiText(12)).textColor(th.textMuted).wrap();
                   f.text(Sprintf(i18n::T("viewer.size"), files::humanSize(d.size))).fontSize(11).textColor(th.textMuted);
                   // Without raw bytes the page ends after the size, with no heading over an empty
                   // dump.
                   if (d.raw.empty()) return;
                   f.box().height(10);
                   f.text(i18n::T("viewer.hexTitle")).fontSize(look::uiText(11)).textColor(th.textMuted);
                   kit::TextStyle mono;
                   mono.family = "monospace";
                   mono.size = look::uiText(12);
                   // At most the first 512 bytes are dumped, however large the file is.
                   for (const std::string& line : files::hexDump(d.raw, 512))
                     f.text(line).font(mono).textColor(th.text).singleLine();
                 })
                    .padding(20, 24)
                    .gap(8)
                    .fillWidth();
              })
      .grow()
      .fillWidth()
      .minHeight(0)
      .background(th.background)
      .scrollbars(true);
}

void App::viewerArea(kit::Frame& f, Doc& d, bool) {
  f.key(d.path)
      .column([&] {
        viewerBar(*this, f, d);
        // The picture is asked for before the kind, so an SVG with a decoded picture is drawn,
        // while one without falls through to the information page. The last parameter is unused.
        if (!viewerSrc(d).empty())
          pictureView(*this, f, d);
        else if (d.kind == fileKind::Markdown)
          markdownView(f, d, th, light);
        else
          infoView(*this, f, d);
      })
      .grow()
      .fillWidth()
      .minHeight(0);
}

void App::viewerStatusBar(kit::Frame& f, Doc& d) {
  const kit::Color muted = th.textMuted;
  f.key("viewerStatusBar")
      .row([&] {
        segment(f, label(d), muted);
        divider(f);
        segment(f, files::humanSize(d.size), muted);
        // Kinds that can be edited, such as those with a source switch, must not be marked
        // read-only even while they are shown rendered.
        if (viewerKind(d.kind)) {
          divider(f);
          segment(f, i18n::T("viewer.readonly"), th.warning);
        }
        f.box().grow();
        // The branch appears only when the git state was read successfully.
        if (gst.info.OK) {
          segment(f, "⎇ " + gst.info.Branch, muted);
          divider(f);
        }
        statusPanelHint(f);
      })
      .fillWidth()
      .height(24)
      .padding(0, 2)
      .alignItems(kit::Align::Center);
}

}  // namespace kestrava::app
