#pragma once
// How each workspace was left, in "session-%x.json" of the configuration folder, and the
// workspace to reopen at the next start, in "last.json". UI thread, except where said.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::app {

// A breakpoint as the session file holds it.
struct bpJSON {
  int64_t line = 0;  // 1-based
  std::string cond;  // left out when empty
  bool enabled = false;
  bool operator==(const bpJSON&) const = default;
};

// A document's caret and scroll as the session file holds them.
struct cursorJSON {
  int64_t line = 0;    // 0-based
  int64_t column = 0;  // 0-based, in bytes
  double scrollY = 0;  // the editor's vertical scroll offset
  bool operator==(const cursorJSON&) const = default;
};

// The session record, its members in file order. Maps keyed by path are written sorted.
struct sessionState {
  std::string root;
  std::vector<std::string> tabs;  // in tab order; null in the file when empty
  std::string active;             // "" for none
  std::map<std::string, std::vector<bpJSON>> breakpoints;  // left out when empty
  bool panel = false;  // written, never applied: the panel starts hidden
  int64_t panelTab = 0;
  float panelH = 0;
  std::vector<int64_t> panelOrder;  // left out when empty
  bool sidebar = false;
  float sidebarW = 0;
  int64_t panelKind = 0;
  bool light = false;
  int64_t shellIdx = 0;
  std::vector<int64_t> terms;  // left out when empty
  int64_t termIdx = 0;
  std::map<std::string, cursorJSON> cursors;  // left out when empty
  bool operator==(const sessionState&) const = default;
};

// The session file of a workspace: its path made absolute and cleaned (letter case kept,
// so Proj and proj are two sessions), SHA-1 of those bytes, the first 6 bytes in hex.
// Empty without a configuration folder or a workspace. Any thread.
std::string sessionPath(std::string_view root);
// "last.json" in the configuration folder; empty without one. Any thread.
std::string lastPath();

// The file's text: two-space indentation, no line break at the end. Fails only for a
// number JSON cannot hold (infinite or NaN). Paths are expected to be valid UTF-8.
Result<std::string> encodeSession(const sessionState& s);
// Reads leniently: member names in any letter case, unknown members ignored, a bare number
// in a breakpoint list as an enabled breakpoint on that line. A breakpoint element that
// reads as neither is left out with a log line; any other fault fails the whole text.
Result<sessionState> decodeSession(std::string_view text);

// The shells of a session's terminal entries: each 0 to 2 as it is, anything else 0.
std::vector<int64_t> restoredShells(std::span<const int64_t> terms);

// The session of a workspace; none when there is no file or it cannot be read (the latter
// logged "读取会话失败: %v").
std::optional<sessionState> loadSession(std::string_view root);

// "last.json"'s text: {"root":"…"} on one line, and its root back ("" when it does not read).
std::string encodeLast(std::string_view root);
std::string decodeLastRoot(std::string_view text);
// The workspace named by "last.json" when it is an existing folder, else "". Silent.
std::string lastWorkspace();

}  // namespace kestrava::app
