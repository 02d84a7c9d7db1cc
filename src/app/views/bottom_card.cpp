// The card under the editor row (the bottom panel when open, and always the status bar),
// and the splitter that sizes the panel.
#include "app/views/bottom_card.h"

#include <algorithm>

#include "app/app.h"
#include "base/format.h"
#include "editor/syntax/language.h"
#include "i18n/catalog.h"
#include "look/icons.h"
#include "look/ui_scale.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// The lower limit of a dragged height, and also of panelMaxH, so the two limits can never cross.
constexpr float kPanelMin = 96;
// The height a double click on the splitter restores.
constexpr float kPanelDefault = 168;

std::string_view languageName(const editor::Buffer& b) {
  const syntax::Language* lang = b.Language();
  return lang ? std::string_view(lang->Name) : i18n::T("view.plainText");
}

// A Markdown or SVG document in its rendered form, or a document no editor shows.
bool viewerShown(const Doc& d) {
  // Markdown and SVG count as viewer documents only while preview is on, plain text never does,
  // and the remaining kinds always do.
  const auto k = d.kind;
  if (k == files::fileKind::Markdown || k == files::fileKind::SVG) return d.preview;
  return k != files::fileKind::Text;
}

}  // namespace

void segment(kit::Frame& f, std::string_view text, kit::Color colour) {
  f.text(text).fontSize(look::uiText(11)).textColor(colour).padding(0, 7).noShrink();
}

void divider(kit::Frame& f) { f.box().size(1, 12).noShrink().background(f.theme().border); }

void statusCount(kit::Frame& f, std::string_view icon, int64_t count, kit::Color colour) {
  f.row([&] {
     look::icon(f, icon, 11, colour);
     f.text(Sprintf("%d", count)).fontSize(look::uiText(11)).textColor(colour);
   })
      .gap(3)
      .padding(0, 6)
      .alignItems(kit::Align::Center)
      .noShrink();
}

// A window 860 high allows 560. One 350 high would leave 50, so the minimum of 96 is returned
// instead.
float panelMaxH(kit::Frame& f) { return std::max(f.size().h - 300, kPanelMin); }

void App::bottomCard(kit::Frame& f) {
  f.key("bottomCard")
      .column([&] {
        // The rule belongs to the panel: with the panel closed the card is the status bar alone.
        if (panel) {
          panelBody(f);
          f.box().fillWidth().height(1).noShrink().background(th.border);
        }
        f.row([&] {
           if (Doc* d = doc())
             statusBar(f, *d);
           else
             emptyStatusBar(f);
         }).fillWidth();
      })
      .fillWidth()
      .noShrink()
      .radius(th.cornerRadius)
      .background(th.surface)
      .clip();
}

// During a drag the height follows the pointer from the value it had at the start, and the session
// is saved once, on the first frame after the drag ends.
void App::panelSplitter(kit::Frame& f) {
  auto s = f.key("panelSplitter")
               .box()
               .fillWidth()
               .height(6)
               .noShrink()
               .cursor(kit::CursorShape::ResizeUpDown)
               .keepFocusOnClick();
  if (s.doubleClicked()) {
    panelH = kPanelDefault;
    saveSession();
  }
  if (s.dragged(kit::Axis::Vertical, &panelDrag)) {
    // The starting height is caught once per drag. panelDrag holds the whole offset since the
    // press, so subtracting it from a panelH that already moved would count earlier steps twice.
    if (!panelHeld) {
      panelHeld = true;
      panelBase = panelH;
    }
    // Dragging up gives a negative y and a taller panel: from 168, a drag of -40 gives 208. The
    // window's limit is applied last and is itself at least 96.
    const float h = std::max(panelBase - panelDrag.y, kPanelMin);
    panelH = std::min(h, panelMaxH(f));
  } else if (panelHeld) {
    // Clearing the flag lets the next drag catch a new starting height, and clearing the offset
    // leaves nothing over from this one.
    panelHeld = false;
    panelDrag = {};
    saveSession();
  }
}

void App::statusBar(kit::Frame& f, Doc& d) {
  // This also covers a document without a buffer, which the code below dereferences.
  if (viewerShown(d) || !d.buf) {
    viewerStatusBar(f, d);
    return;
  }
  const editor::Pos at = d.st.CursorPos();
  const editor::Buffer& b = *d.buf;
  int64_t errors = 0, warnings = 0;
  for (const Problem& p : d.problems) {
    // Only severities 0 and 1 are counted; problems of other severities leave both counts alone.
    if (p.Severity == 0) errors++;
    if (p.Severity == 1) warnings++;
  }
  const kit::Color muted = th.textMuted;
  // Puts the divider before its text, so the first segment is drawn by segment directly and the
  // bar never opens with a rule.
  auto next = [&](std::string_view text, kit::Color c) {
    divider(f);
    segment(f, text, c);
  };
  // An empty text draws nothing at all, which avoids two dividers side by side.
  auto more = [&](const std::string& text) {
    if (!text.empty()) next(text, muted);
  };
  f.key("statusBar")
      .row([&] {
        // Positions count from 0 and are shown from 1. Columns count bytes: after a two-byte é at
        // the line's start, Col is 2 and the bar shows 3.
        segment(f, Sprintf(i18n::T("view.status.pos"), at.Line + 1, at.Col + 1), muted);
        next(Sprintf(i18n::T("view.status.lines"), b.LineCount()), muted);
        next(files::encodingLabel(d.enc), muted);
        // A line ending with a carriage return in it is shown as CRLF, a lone CR included.
        next(b.LineEnding().find('\r') != std::string::npos ? "CRLF" : "LF", muted);
        if (d.truncated) next(i18n::T("view.status.readonly"), th.warning);
        // Takes the free width, which pushes what follows to the right edge.
        f.box().grow();
        statusCount(f, "error", errors, errors > 0 ? th.danger : muted);
        statusCount(f, "warning", warnings, warnings > 0 ? th.warning : muted);
        more(coverStatText(d.path));
        more(diffStatText(d.path));
        if (gst.info.OK) {
          next("⎇ " + gst.info.Branch, muted);
          if (gst.info.Dirty > 0) next(Sprintf(i18n::T("view.status.changes"), gst.info.Dirty), th.warning);
        }
        more(lspStatus(&d));
        next(languageName(b), muted);
        statusPanelHint(f);
      })
      .fillWidth()
      .height(24)
      .padding(0, 2)
      .alignItems(kit::Align::Center);
}

void App::emptyStatusBar(kit::Frame& f) {
  const kit::Color muted = th.textMuted;
  f.key("emptyStatusBar")
      .row([&] {
        // Dividers here come after their text, not before, because the panel hint closes the row.
        if (!root.empty()) segment(f, sys::BaseName(root), muted);
        f.box().grow();
        if (gst.info.OK) {
          segment(f, "⎇ " + gst.info.Branch, muted);
          divider(f);
          if (gst.info.Dirty > 0) {
            segment(f, Sprintf(i18n::T("view.status.changes"), gst.info.Dirty), th.warning);
            divider(f);
          }
        }
        // A null document asks for the status text that applies when no document is open.
        if (const std::string lsp = lspStatus(nullptr); !lsp.empty()) {
          segment(f, lsp, muted);
          divider(f);
        }
        statusPanelHint(f);
      })
      .fillWidth()
      .height(24)
      .padding(0, 8)
      .alignItems(kit::Align::Center);
}

}  // namespace kestrava::app
