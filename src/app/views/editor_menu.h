#pragma once
// The workbench's part of the code editor's context menu: which items a document gets,
// their shortcuts and the relative path it copies. Pure functions; the App side
// (buildEditorMenu, editorMenuCap, editorMenuAction) is in editor_menu.cpp as well.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/keys.h"

namespace kestrava::app {

struct editorMenuItem {
  std::string id;  // selects the action and the shortcut
  std::string label;
  bool sep = false;  // a separator; the other fields are ignored
  bool enabled = false;
  bool toggle = false;  // shows a check mark, on or off
  bool checked = false;
};

// What is true of a document when its menu opens.
struct editorMenuCaps {
  bool goFile = false;       // the lower-cased path ends in ".go"
  bool testFile = false;     // the path ends in "_test.go", exactly
  bool server = false;       // a running language server serves it
  bool inWorkspace = false;  // a workspace is open and the file lies in it
  bool absolute = false;
  bool readOnly = false;
  bool softWrap = false;  // the setting
};

// The items for those conditions, labels in the UI language now, compacted.
std::vector<editorMenuItem> editorMenuItems(const editorMenuCaps& c);
// No separator first, none after another, none last.
std::vector<editorMenuItem> compactEditorMenu(const std::vector<editorMenuItem>& items);
// The chord shown beside an item; none for most.
std::optional<kit::Chord> editorMenuShortcut(std::string_view id);
// path relative to root when it lies inside it and is not root itself; else path as given.
std::string menuRelPath(std::string_view root, std::string_view path);

}  // namespace kestrava::app
