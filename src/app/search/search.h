#pragma once
// Search in files: the palette's search mode lists the matching lines of the workspace's
// files, found by a process-wide pool of worker threads.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette/palette_state.h"
#include "base/error.h"
#include "editor/document/snapshot.h"
#include "files/replace.h"

namespace kestrava::app {

inline constexpr int64_t kSearchHits = 200;     // hits per search
inline constexpr int64_t kPreviewChars = 160;   // characters of a hit's line shown

// The three search options as handed to background work.
struct searchOpts {
  bool useRegex = false;
  bool matchCase = false;
  bool wholeWord = false;
  bool operator==(const searchOpts&) const = default;
};

// What a search skipped.
struct searchStats {
  int64_t tooLarge = 0;    // not searched because of their size
  int64_t unreadable = 0;  // cannot be read, are not UTF-8 or not regular files
  // The footer text for the skipped files, "" when nothing was skipped.
  std::string hint() const;
};

// One file's result slot during a search, written only by the worker that took the file.
struct fileHits {
  std::vector<paletteItem> items;
  int64_t tooLarge = 0;
  int64_t unreadable = 0;
};

// The line test of a pattern: whether it matches anywhere in a line.
struct matcher {
  files::replaceRe re;
  bool operator()(std::string_view line) const { return re.line.Matches(line); }
};
Result<matcher> buildMatcher(std::string_view pattern, const searchOpts& o);

// The open documents' texts, each under its path as opened and as resolved (links and
// all), taken on the UI thread: those files are searched in what the editor shows.
using openDocs = std::map<std::string, editor::Snapshot>;

struct searchResult {
  std::vector<paletteItem> hits;
  searchStats stats;
};

// The first limit matching lines of the files (root-relative, in their order), one hit
// per line: Kind 1, the absolute path, the 1-based line, the relative path as Label and
// the trimmed line cut to 160 characters as Text. A file open in the editor is searched in
// its text from open, every other one on disk. Any thread; the shared worker pool does the
// reading. Once superseded answers true no further file is handed out (the caller drops
// such a result).
searchResult searchFiles(const std::string& root, const std::vector<std::string>& rels, const matcher& m,
                         int64_t limit, const std::function<bool()>& superseded = {}, const openDocs& open = {});

}  // namespace kestrava::app
