#pragma once
// Rename symbol's dialog state, the references' rows, and the workspace edits that rename,
// code actions and servers' own edit requests carry out.
// Thread contract: plain values and functions of their arguments, any thread; a lineCache
// (which reads the files) on one thread at a time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette/palette_state.h"
#include "editor/document/snapshot.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"

namespace kestrava::app {

// The rename dialog and what it renames.
struct renameState {
  bool open = false;
  bool openDlg = false;  // the dialog frame's own shown flag
  std::string from;      // the identifier at the caret
  std::string to;        // the input's text
  std::string uri;
  lsp::Position pos;     // the caret
  std::string path;
};

// The open documents' texts by path identity (samePathKey), as their server has them.
using openSnapshots = std::map<std::string, editor::Snapshot>;

// The files of one references answer, each split into lines once: an open document's from
// its text (the one the server answered for), any other file's from disk.
class lineCache {
 public:
  explicit lineCache(openSnapshots open = {}) : open_(std::move(open)) {}
  // The file's lines (split at "\n"); none when it cannot be read.
  const std::vector<std::string_view>* lines(const std::string& path);

 private:
  openSnapshots open_;
  struct file {
    std::string text;
    std::vector<std::string_view> lines;
    bool ok = false;
  };
  std::map<std::string, file> files_;
};

// The 1-based line of the file trimmed, cut to 140 code points with "…", each invalid byte
// shown as U+FFFD; "" for an unreadable file or a line out of range.
std::string linePreview(lineCache& cache, const std::string& path, int64_t line);
// A preview of one line's raw bytes by the same rule.
std::string previewOf(std::string_view line);
// The path relative to root when it lies within it, else the path itself.
std::string refLabel(std::string_view root, const std::string& path);
// The palette's rows of a references answer, in its order; locations without a path are
// left out.
std::vector<paletteItem> referenceRows(const std::vector<lsp::Location>& locs, std::string_view root,
                                       openSnapshots open = {});

// One file's edits and, when set, the buffer version its open document must still have.
struct fileEdits {
  std::vector<lsp::TextEdit> edits;
  std::optional<int64_t> version;
};
using workspaceEdits = std::map<std::string, fileEdits>;  // by URI

// The edits per URI as ByFile merges them, pinned to the version a document change names.
workspaceEdits editsOf(const lsp::WorkspaceEdit& w);

// What applying a workspace edit did.
struct editOutcome {
  int64_t updated = 0;
  std::vector<std::string> failed;  // could not be opened or edited
  std::vector<std::string> stale;   // open documents changed since the edit's version
  bool ok() const { return failed.empty() && stale.empty(); }
};

}  // namespace kestrava::app
