#pragma once
// The accessibility tree: what assistive technology learns about a window. Elements carry
// a role and a name; custom elements (the code editor, the terminal) fill a node of their
// own on request and may add child nodes. The platform backend bridges the tree to the
// system's accessibility service.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::kit {

enum class Role : uint8_t {
  None,  // not exposed; its children attach to the nearest exposed ancestor
  TextField,
  Toolbar,
  Status,
  Dialog,
  List,
  ListItem,
  Tooltip,
  Text,
  Insertion,  // a line added by a change
  Deletion,   // a line removed by a change
  Button,
  Toggle,
  Separator,  // a divider between panes; movable ones carry a range
  Group,
};

// State bits of a node.
namespace access {
inline constexpr uint32_t Focusable = 0x1;
inline constexpr uint32_t Focused = 0x2;
inline constexpr uint32_t Disabled = 0x4;
inline constexpr uint32_t Checkable = 0x8;
inline constexpr uint32_t Checked = 0x10;
inline constexpr uint32_t Selected = 0x20;
inline constexpr uint32_t MultiLine = 0x40;
inline constexpr uint32_t Editable = 0x80;
inline constexpr uint32_t ReadOnly = 0x100;
inline constexpr uint32_t Masked = 0x200;  // a password field: its value is not exposed
}  // namespace access

// Window coordinates, in double so boxes deep in a long document stay exact.
struct AccessibleRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const AccessibleRect&) const = default;
};

// The on-screen box of one or more lines of a text node's value.
struct AccessibleLineBox {
  int line = 0;   // first line covered, counted from the value's first line
  int count = 0;  // lines covered; 0 means exactly one
  AccessibleRect bounds;
  bool operator==(const AccessibleLineBox&) const = default;
};

// A node's text value. Copies share one string: an editor's value can be megabytes, and
// the editor keeps it, the node holds it and the tree copies the node.
class AccessibleText {
 public:
  AccessibleText() = default;
  AccessibleText(std::string s) : s_(std::make_shared<const std::string>(std::move(s))) {}  // NOLINT
  AccessibleText(const char* s) : AccessibleText(std::string(s)) {}                         // NOLINT

  std::string_view view() const { return s_ ? std::string_view(*s_) : std::string_view(); }
  operator std::string_view() const { return view(); }  // NOLINT: reads like the string it is
  bool empty() const { return view().empty(); }
  size_t size() const { return view().size(); }
  const char* data() const { return view().data(); }
  friend bool operator==(const AccessibleText& a, std::string_view b) { return a.view() == b; }

 private:
  std::shared_ptr<const std::string> s_;
};
void PrintTo(const AccessibleText& t, std::ostream* os);

// A numeric value inside bounds, such as a movable divider's position.
struct AccessibleRange {
  double min = 0, max = 0, value = 0, step = 0;
  bool operator==(const AccessibleRange&) const = default;
};

struct AccessibleNode {
  uint64_t id = 0;      // never 0
  uint64_t parent = 0;  // 0: the window itself
  Role role = Role::None;
  std::string name;
  AccessibleText value;
  std::string description, placeholder;
  AccessibleRect bounds;
  uint32_t states = 0;
  // In code points of value; -1 for none. The caret is the selection's moving end
  // (selectionEnd when caret is -1).
  int selectionStart = -1, selectionEnd = -1, caret = -1;
  std::vector<AccessibleLineBox> lines;
  std::optional<AccessibleRange> range;

  int caretOffset() const { return caret >= 0 ? caret : selectionEnd; }
};

using AccessibleEmit = std::function<void(AccessibleNode)>;
// Adds child nodes under a custom node; a child whose parent is 0 gets the custom node's id.
using AccessibleChildrenFn = std::function<void(const AccessibleNode& parent, const AccessibleEmit& emit)>;

const char* RoleName(Role r);

}  // namespace kestrava::kit
