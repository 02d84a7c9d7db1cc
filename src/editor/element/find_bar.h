#pragma once
// The find bar at the top right of an editor: the query with its options, the status, the
// step and close buttons and, in a writable editor, the replace row. The search itself is the
// finder's (find.h); this draws it and binds its fields. UI thread only.
#include <string>
#include <utility>

#include "base/error.h"
#include "editor/core/editor.h"
#include "kit/frame.h"

namespace kestrava::editor {

// Width classes of the bar: narrow shows the query alone, middle adds the options and the
// step buttons, wide the status too.
int findBarClass(double width);
// The class for the width the bar is laid out for: the editor's laidW, else its element's
// width, else 600.
int findBarClass(const Editor& e);

// The find bar as a hook draws it; made anew for each build.
struct FindBar {
  kit::Frame& frame;
  Editor& editor;

  std::string& Query();
  std::string& Replacement();
  bool& CaseSensitive();
  bool& WholeWord();
  bool& Regexp();
  bool& InSelection();
  // The replace row is open and the editor writable.
  bool Replacing() const;
  void SetReplacing(bool on);
  bool CanReplace() const;
  // (count, current index) of an up-to-date search; (0, -1) without matches.
  std::pair<int, int> Matches();
  std::string Status() const;
  const Error* Err() const;
  void Next();
  void Previous();
  void SelectAll();
  void Replace();
  void ReplaceAll();
  void Close();
  // Attach the fields' focus and keys: Enter steps (Shift+Enter back, Alt+Enter selects every
  // match), Ctrl+Enter replaces all, Escape closes.
  kit::Element QueryInput(kit::Element field);
  kit::Element ReplacementInput(kit::Element field);
};

// The bar's container, placed and shielded, with the hook's or the default content; F3 and
// Shift+F3 step through the matches while it is open.
void buildFindBar(Editor& e, kit::Frame& f);
void DefaultFindBar(kit::Frame& f, kit::Element& box, FindBar* bar);

}  // namespace kestrava::editor
