#pragma once
// The records of the two views that take the editor area's place: the git diff of one file
// against HEAD, and the history of a file or folder (git commits or local snapshots) with
// the chosen version compared to the current text. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/diffview/diff_state.h"
#include "git/git.h"
#include "history/store.h"
#include "kit/frame.h"

namespace kestrava::app {

// The git diff view; every opening replaces the whole record.
struct diffView {
  bool open = false;     // the view replaces the editor area
  std::string path;      // the compared file, as opened
  std::shared_ptr<editor::DiffState> st = std::make_shared<editor::DiffState>();
};

enum histMode : int { histGit = 0, histLocal = 1 };

// The history view; every opening replaces the whole record.
struct historyViewState {
  bool open = false;
  int mode = histGit;
  std::string path;  // the file or folder, as passed to OpenHistoryView
  bool isDir = false;
  std::vector<git::LogEntry> commits;    // git mode's rows
  std::vector<history::histItem> items;  // local mode's rows
  int sel = 0;
  std::string err;    // git mode's load error
  std::string title;  // the comparison's caption, or its failure
  std::shared_ptr<editor::DiffState> diff = std::make_shared<editor::DiffState>();
  bool blank = true;  // no comparison to show
  uint64_t gen = 0;   // which opening this is; a background result of another one is dropped
  kit::ListState list;
};

// The shown form of a path: relative to the workspace folder ("/" separated, as on Linux
// already), "." for the folder itself, else the path as stored.
std::string shownPath(const std::string& root, const std::string& path);

// "auto" → "自动", "save" → "保存", "close" → "退出时未保存"; any other reason as stored.
std::string historyReason(const std::string& reason);

// The second line of a local row: the reason, the size in KiB rounded up, the unsaved mark.
std::string localRowDetail(const history::histEntry& e);

}  // namespace kestrava::app
