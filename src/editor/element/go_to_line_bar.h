#pragma once
// The go-to-line bar centred at the top of an editor: a field for "line", "line:column" or
// "+n"/"-n", and the caret's position. While the typed text names a line, the text scrolls to
// it as a preview; Escape brings the old scroll position back. UI thread only.
#include <optional>
#include <string>

#include "editor/core/editor.h"
#include "kit/frame.h"

namespace kestrava::editor {

// The go-to-line bar as a hook draws it; made anew for each build.
struct GoToLineBar {
  kit::Frame& frame;
  Editor& editor;

  std::string& Text();
  // Attach the field's focus and keys: Enter goes, Escape closes.
  kit::Element Input(kit::Element field);
  // The primary caret, its column in bytes.
  Pos Cursor() const;
  int64_t LineCount() const;
  std::optional<Pos> Target() const;
  // Jumps to the target and closes; nothing without a target.
  void Go();
  // Closes without jumping and restores the scroll position.
  void Close();
};

void buildGoToLine(Editor& e, kit::Frame& f);
void DefaultGoToLine(kit::Frame& f, kit::Element& box, GoToLineBar* bar);

}  // namespace kestrava::editor
