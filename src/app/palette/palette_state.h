#pragma once
// The command palette's records: its rows and its state. Every way of opening the palette
// writes a fresh paletteState, so options, query and previews start empty each time.
#include <cstdint>
#include <string>
#include <vector>

#include "files/replace.h"

namespace kestrava::app {

using itemKind = int64_t;  // 0 a plain row (label over hint), 1 a location row

// One row of the palette.
struct paletteItem {
  itemKind Kind = 0;
  std::string Path;   // the file or folder, absolute; empty for code actions
  int64_t Line = 0;   // 1-based, location rows; 0 for none
  std::string Label;
  std::string Hint;   // a plain row's second text; not shown when empty or "."
  std::string Text;   // a location row's second text
  int64_t Idx = 0;    // the row's position in its source list
};

// At most one mode flag is set; none is quick open.
struct paletteState {
  bool open = false;
  bool search = false;
  bool refs = false;
  std::vector<paletteItem> refsAll;  // the full rows of the list modes; typing filters them
  bool action = false;
  bool recent = false;
  bool symbol = false;
  bool useRegex = false;
  bool matchCase = false;
  bool wholeWord = false;
  std::string query;
  std::string lastQ;  // the query the rows were last refreshed for
  int64_t sel = 0;
  std::vector<paletteItem> items;  // the rows shown
  int64_t gen = 0;     // the latest background search; other generations' results are dropped
  bool waiting = false;
  std::string searchHint;
  std::string replaceTo;
  bool replacing = false;
  bool planning = false;
  files::replacePlan plan;  // the previewed plan while replacing
};

}  // namespace kestrava::app
