// The outline page of the sidebar: the active document's symbols from its language server,
// asked for while the page is drawn (at most every 400 ms, only after a change of path or
// version), as indented rows that follow the caret and move it to a symbol when clicked.
#include "app/lang/outline.h"

#include <cmath>

#include "app/app.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "lsp/client.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;

constexpr Duration kOutlineEvery = 400ms;
constexpr Duration kOutlineLimit = 10s;
constexpr Duration kRowFade = 120ms;

std::weak_ptr<Doc> handleOf(const std::vector<std::shared_ptr<Doc>>& docs, const Doc& d) {
  for (const auto& o : docs)
    if (o.get() == &d) return o;
  return {};
}

// Rows are one line of the name plus their padding, so the list places them unbuilt.
float rowHeight(kit::Frame& f) {
  kit::TextStyle s;
  s.family = f.theme().fontFamily;
  s.size = look::uiText(12);
  return std::ceil(std::max(f.shaper().metrics(s).height(), 6.f)) + 2;
}

}  // namespace

void flattenSymbols(const std::vector<lsp::DocumentSymbol>& symbols, int64_t depth, std::vector<outlineItem>& items) {
  for (const lsp::DocumentSymbol& s : symbols) {
    items.push_back({s.Name, s.Kind, s.SelectionRange.Start.Line, s.SelectionRange.Start.Character, depth});
    flattenSymbols(s.Children, depth + 1, items);
  }
}

int64_t outlineRowIndex(const std::vector<outlineItem>& items, int64_t caretLine) {
  if (caretLine < 0) return -1;
  int64_t best = -1;
  for (size_t i = 0; i < items.size(); i++) {
    const int64_t line = items[i].Line;
    if (line <= caretLine && (best < 0 || line >= items[size_t(best)].Line)) best = int64_t(i);
  }
  return best;
}

kit::Color symbolColor(const kit::Theme& th, int64_t kind) {
  switch (kind) {
    case 5: case 10: case 11: case 22: case 23: case 26:
      return th.warning;
    case 6: case 9: case 12:
      return th.accent;
    case 8: case 13: case 14:
      return th.success;
    default:
      return th.textMuted;
  }
}

void App::syncOutline(Doc& d) {
  if (panelKind != 1 || !d.buf) return;
  auto c = lspFor(d);
  if (!c) return;
  const uint64_t ver = d.buf->Version();
  if (d.path == outlinePath && ver == outlineVer) return;
  const TimePoint now = clock->Now();
  if (now - outlineAt < kOutlineEvery) return;
  outlineAt = now;
  outlinePath = d.path;
  outlineVer = ver;
  Go([this, c, w = handleOf(docs, d), uri = d.uri] {
    auto symbols = c->DocumentSymbol(lsp::Context::WithTimeout(kOutlineLimit), uri);
    if (!symbols) return;  // the page keeps what it shows
    std::vector<outlineItem> items;
    flattenSymbols(*symbols, 0, items);
    Logf("outline: %d symbols from %s", int64_t(items.size()), uri);
    post([this, w, items = std::move(items)]() mutable {
      if (auto d = w.lock(); d && d.get() == doc()) outline = std::move(items);
    });
  });
}

void App::outlineView(kit::Frame& f) {
  Doc* d = doc();
  std::string_view placeholder;
  if (!d)
    placeholder = i18n::T("view.noFile");
  else if (!lspLang(d))
    placeholder = i18n::T("outline.noLang");
  else if (!lspFor(*d))
    placeholder = i18n::T("outline.notReady");
  if (placeholder.empty()) {
    // Emptied, the list forgets what it was asked for: coming back to a document whose
    // answer was dropped meanwhile asks again instead of waiting for an edit.
    if (outlinePath != d->path) {
      outline.clear();
      outlinePath.clear();
    }
    syncOutline(*d);
    if (outline.empty()) placeholder = "正在分析…";
  }
  f.key("outline")
      .column([&] {
        f.key("outlineHeader")
            .row([&] {
              f.text("大纲").fontSize(look::uiText(11)).fontWeight(700).textColor(th.textMuted);
              f.box().grow();
              f.text(Sprintf("%d", int64_t(outline.size()))).fontSize(look::uiText(10)).textColor(th.textMuted);
            })
            .padding(6, 8)
            .gap(4)
            .alignItems(kit::Align::Center)
            .border(kit::Insets(0, 0, 1, 0), th.border);
        if (!placeholder.empty()) {
          outlineEmpty(f, placeholder);
          return;
        }
        selectedOutline = outlineRowIndex(outline, d->st.CursorPos().Line);
        const float h = rowHeight(f);
        // Only the rows in view are built: a large file's thousands of symbols cost no more
        // than a screenful. Each row is its line plus the one-pixel gap below it.
        f.key("outlineRows")
            .column([&] {
              f.list(int(outline.size()), h + 1, outlineList, [&](int i) {
                 outlineRow(f, *d, i, outline[size_t(i)], h);
               })
                  .grow()
                  .height(0)
                  .fillWidth();
            })
            .grow()
            .height(0)
            .padding(2, 4);
      })
      .fillWidth()
      .fillHeight()
      .radius(th.cornerRadius)
      .background(th.surface)
      .clip();
}

void App::outlineEmpty(kit::Frame& f, std::string_view text) {
  f.key("outlineEmpty")
      .column([&] { f.text(text).fontSize(look::uiText(12)).textColor(th.textMuted).singleLine(); })
      .grow()
      .padding(10);
}

void App::outlineRow(kit::Frame& f, Doc& d, int64_t index, const outlineItem& it, float height) {
  const bool on = index == selectedOutline;
  auto row = f.button([&] {
                if (it.Depth > 0) f.box().width(12.f * float(it.Depth)).noShrink();
                f.box().size(6, 6).radius(1).background(symbolColor(th, it.Kind)).noShrink();
                f.text(it.Name).fontSize(look::uiText(12)).textColor(on ? th.text : th.textMuted).singleLine();
              })
                 .direction(kit::Axis::Horizontal)
                 .fillWidth()
                 .height(height)
                 .padding(1, 4)
                 .gap(5)
                 .radius(3)
                 .justify(kit::Justify::Start)
                 .alignItems(kit::Align::Center)
                 .cursor(kit::CursorShape::PointingHand);
  const kit::Color target = on ? th.accent.withAlpha(0.16) : row.hovered() ? th.hoveredSurface : kit::Color{};
  row.background(row.animate("olbg", target, kRowFade));
  if (row.clicked()) {
    selectedOutline = index;
    gotoOutline(d, it);
  }
}

void App::gotoOutline(Doc& d, const outlineItem& it) {
  if (!d.buf || it.Line < 0 || it.Line >= d.buf->LineCount()) return;
  const int64_t col = lsp::UTF16ToByte(d.buf->Line(it.Line), it.Col);
  d.st.GoTo({it.Line, col});
  d.st.ScrollTo(int(it.Line));
  post([this, path = d.path] { active = path; });
}

}  // namespace kestrava::app
