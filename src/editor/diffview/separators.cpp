// The separators over the new editor: one element per collapsed run or patch header in view,
// spanning both panes, with its accessible texts; its look comes from the hook or the default.
#include <string>

#include "editor/core/pointer.h"
#include "editor/core/wheel.h"
#include "editor/diffview/diff_parts.h"
#include "editor/diffview/diff_state.h"
#include "editor/diffview/message_memo.h"
#include "editor/element/paint_pass.h"

namespace kestrava::editor {

// The sign is the direction and the last argument asks for the whole run. Without an owner the
// call does nothing.
void DiffSeparator::ExpandUp() const {
  if (owner) owner->expand(key, -1, false);
}

void DiffSeparator::ExpandDown() const {
  if (owner) owner->expand(key, 1, false);
}

void DiffSeparator::ExpandAll() const {
  if (owner) owner->expand(key, 1, true);
}

// Returns a reference, so the fallback for a separator without a theme is a static that outlives
// the call.
const editor::Theme& DiffSeparator::Theme() const {
  static const editor::Theme none;
  return theme ? *theme : none;
}

namespace {

struct accessTexts {
  std::string name, description;
};

// A patch header, or a separator without a gap, is named by its header text alone. Otherwise the
// name gives the line count and the description the range.
accessTexts textsOf(const std::string& locale, const DiffSeparator& sep, const diffGap* g) {
  if (sep.Lines < 1 || !g) return {sep.Header, {}};
  accessTexts t{diffMessage(locale, "unmodifiedLines", {{"n", int64_t(sep.Lines)}}), {}};
  // The starts are 0-based and the texts 1-based: a start of 4 on both sides with 10 hidden lines
  // reads 5 to 14. If the sides differ, each gets its own range.
  const int64_t a = g->hideA, b = g->hideB, n = g->hidden;
  if (a == b) {
    t.description = diffMessage(locale, "unmodifiedLineNumbers", {{"from", b + 1}, {"to", b + n}});
  } else {
    t.description = diffMessage(locale, "unmodifiedLineNumbersOldNew",
                             {{"oldFrom", a + 1}, {"oldTo", a + n}, {"newFrom", b + 1}, {"newTo", b + n}});
  }
  return t;
}

}  // namespace

void DiffState::buildSeparators(kit::Frame& f, const editor::Theme& theme) {
  built = geom();
  if (!eds[1]) return;
  Editor& ne = *eds[1];
  // The unified layout has no old pane, so its width is 0.
  const float oldW = Layout == DiffUnified ? 0 : split.widths(split.width).first;
  const float track = float(trackWidth(ne));
  blocksInView(ne, [&](const block& b, double y) {
    if (b.kind != blockSeparator && b.kind != blockHeader) return;
    DiffSeparator sep;
    sep.Step = expansionLines(), sep.owner = this, sep.theme = &theme, sep.font = ne.view.font, sep.oldW = oldW;
    const diffGap* g = nullptr;
    std::string key;
    if (b.kind == blockSeparator) {
      if (b.hunk < 0 || size_t(b.hunk) >= gapList.size()) return;
      g = &gapList[size_t(b.hunk)];
      sep.Lines = b.to - b.from;
      sep.First = g->before;
      sep.Last = g->after;
      // The gap is identified by its a and not by its index in the list; expand gets the same
      // value back from the buttons.
      sep.key = g->a;
      key = "separator " + std::to_string(g->a);
    } else {
      if (partial && b.id >= 0 && size_t(b.id) < partial->headers.size()) sep.Header = partial->headers[size_t(b.id)];
      key = "header " + std::to_string(b.hunk);
    }
    const accessTexts texts = textsOf(f.locale(), sep, g);
    f.key(key).element([&](kit::Element el) {
      // y is a document position, so the scroll offset is taken off. The right inset leaves the
      // track uncovered.
      el.absolute({.left = 0, .top = float(y - ne.scrollY), .right = track, .height = b.height})
          .role(kit::Role::Group)
          .accessibleName(texts.name)
          .cursor(kit::CursorShape::Arrow)
          .keepFocusOnClick()
          .onInput([&ne](const kit::InputEvent& ev) {
            // The element covers the editor's lines, so a wheel turn over it is passed on to the
            // new side's editor.
            if (const auto* w = ev.as<kit::Wheel>()) return wheel(ne, *w);
            return false;
          });
      if (!texts.description.empty())
        el.accessible([d = texts.description](kit::AccessibleNode& n) { n.description = d; });
      if (RenderSeparator) {
        RenderSeparator(f, el, sep);
      } else {
        DefaultSeparator(f, el, sep);
      }
    });
  });
}

}  // namespace kestrava::editor
