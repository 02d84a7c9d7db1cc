#pragma once
// The editor's pop-ups in the overlay layer, the completion list and the hover card, and
// the bars over the top of the text. Each is built by the editor element in its view pass;
// a host may draw a pop-up itself through the State's Render hooks, which get a handle made
// for that one build. UI thread only.
#include <string>
#include <utility>
#include <vector>

#include "editor/core/editor.h"
#include "editor/element/popup_style.h"
#include "editor/view/completion.h"
#include "editor/view/diagnostic.h"
#include "editor/view/theme.h"
#include "kit/frame.h"

namespace kestrava::editor {

// The rows a list draws at most; the selection may move past them.
inline constexpr int maxCompletionRows = 200;

// The completion list as a hook draws it. A click on a row or Choose picks a row, which the
// editor inserts after the hook returns; a choice wins over Close.
struct CompletionMenu {
  kit::Frame& frame;
  Editor& editor;
  int chosen = -1;
  bool closing = false;
  bool reveal = false;  // the selected row scrolls into view in this frame

  // The filtered items in display order, copied.
  std::vector<Completion> Items() const;
  int Selected() const;
  const std::string& Prefix() const;
  // The button of row i with its content; a click on it picks the row. The kit builds
  // children only inside their container, so the content comes along.
  kit::Element Item(int index, kit::Children content);
  void Choose(int index);
  void Close();
  const kit::Font& Font() const;
  float LineHeight() const;
  const editor::Theme& Theme() const;

  // Without copies, for drawing: the number of filtered items and one of them.
  int count() const;
  const Completion& item(int index) const;
};

struct HoverCard {
  kit::Frame& frame;
  Editor& editor;

  const std::vector<Diagnostic>& Diagnostics() const;
  const std::string& Text() const;
  // Builds the host's content into the card, when the host gave any.
  void Content();
  std::pair<int64_t, int64_t> Range() const;
  const kit::Font& Font() const;
  const editor::Theme& Theme() const;
};

// The find bar, then the go-to-line bar, each when open; children of the editor element.
void buildBars(Editor& e, kit::Frame& f);
// The list attached below the caret anchor (at the word being completed).
void buildCompletions(Editor& e, kit::Frame& f, kit::Element anchor);
// The card attached above the hover anchor, when the hover has anything to show.
void buildHover(Editor& e, kit::Frame& f, kit::Element anchor);

void DefaultCompletions(kit::Frame& f, kit::Element& box, CompletionMenu* m);
void DefaultHover(kit::Frame& f, kit::Element& box, HoverCard* h);

}  // namespace kestrava::editor
