#pragma once
// The rename dialog of a project-tree entry and what a rename may be replaced by in tests.
#include <functional>
#include <string>
#include <string_view>

#include "app/doc.h"
#include "base/error.h"

namespace kestrava::app {

// The rename dialog: open, its overlay's flag, the entry (absolute), whether it is a folder,
// and the new name as typed.
struct renameEntryState {
  bool open = false;
  bool dlg = false;
  std::string path;
  bool isDir = false;
  std::string name;
};

// The steps of a rename that tests replace; an empty one does the real thing.
struct renameSeams {
  // The document's close at its language server (lspClose) and its opening (lspOpen).
  std::function<void(Doc&)> lspClose, lspOpen;
  // Whether two paths name one file (sys::SameFile), and the rename (sys::RenameNoReplace).
  std::function<bool(const std::string&, const std::string&)> sameFile;
  std::function<Result<void>(const std::string& from, const std::string& to)> rename;
  // The writer of the Go edits (applyGoMoveEdits' own).
  std::function<Result<void>(const std::string& path, std::string_view data)> writeGo;
};

}  // namespace kestrava::app
