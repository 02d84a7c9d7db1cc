// Roles and names on elements, and the accessibility tree read from the last built tree.
#include "kit/accessibility.h"

#include <ostream>

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

// Quotes the text so that an empty or space-padded value still shows in a printed message.
void PrintTo(const AccessibleText& t, std::ostream* os) { *os << '"' << t.view() << '"'; }

const char* RoleName(Role r) {
  switch (r) {
    case Role::None: return "none";
    case Role::TextField: return "text field";
    case Role::Toolbar: return "toolbar";
    case Role::Status: return "status";
    case Role::Dialog: return "dialog";
    case Role::List: return "list";
    case Role::ListItem: return "list item";
    case Role::Tooltip: return "tooltip";
    case Role::Text: return "text";
    case Role::Insertion: return "insertion";
    case Role::Deletion: return "deletion";
    case Role::Button: return "button";
    case Role::Toggle: return "toggle";
    case Role::Separator: return "separator";
    case Role::Group: return "group";
  }
  return "none";
}

Element Element::role(Role r) {
  node().role = r;
  return *this;
}

// The tree's text store copies the name, so the caller's string may go once this returns.
Element Element::accessibleName(std::string_view name) {
  node().accessName = f_->core()->build.tree.texts.add(name);
  return *this;
}

Element Element::selected(bool on) {
  if (on)
    node().accessStates |= access::Selected;
  else
    node().accessStates &= ~access::Selected;
  return *this;
}

Element Element::accessibleChildren(AccessibleChildrenFn fn) {
  Tree& t = f_->core()->build.tree;
  // The index is taken before the push, so it is the slot fn lands in. A second call on the same
  // element points the node at the newer callback.
  t.nodes[i_].accessChildrenIdx = int32_t(t.accessChildren.size());
  t.accessChildren.push_back(std::move(fn));
  return *this;
}

namespace {

// A role set on the element wins over the one its kind implies: a text given Role::Status reads as
// a status, not as text.
Role roleOf(const Node& n) {
  if (n.role != Role::None) return n.role;
  switch (n.kind) {
    case Kind::Button: return Role::Button;
    case Kind::Field: return Role::TextField;
    case Kind::Text: return Role::Text;
    default: return Role::None;
  }
}

// Buttons and rows are named by their content, whose texts are then not nodes of their own.
bool namedByContent(Role r) { return r == Role::Button || r == Role::Toggle || r == Role::ListItem; }

// Walks the subtree depth first and joins its non-empty texts with single spaces: "Save" followed
// by "Ctrl+S" gives "Save Ctrl+S".
void collectText(const Tree& t, uint32_t i, std::string& out) {
  const Node& n = t.nodes[i];
  if (n.kind == Kind::Text && !n.text.empty()) {
    if (!out.empty()) out += ' ';
    out += n.text;
  }
  for (uint32_t c = n.first; c != NoNode; c = t.nodes[c].next) collectText(t, c, out);
}

class TreeReader {
 public:
  // Holds references only, so the core and the output vector must outlive the reader.
  TreeReader(const WindowCore& c, std::vector<AccessibleNode>& out) : c_(c), t_(c.build.last), out_(out) {}

  // Emits a node before its children, so parents precede their descendants in the output. A node
  // that is not exposed hands its own parent id down, which attaches its children to the nearest
  // exposed ancestor.
  void visit(uint32_t i, uint64_t parent, bool insideNamed) {
    const Node& n = t_.nodes[i];
    const Role r = roleOf(n);
    // A text with a role of its own stays a node even inside a button or row.
    const bool skipText = insideNamed && n.kind == Kind::Text && n.role == Role::None;
    // A fill callback exposes a node even when it has no role.
    const bool exposed = (r != Role::None || n.accessIdx >= 0) && !skipText;
    uint64_t childParent = parent;
    if (exposed) childParent = emit(i, r, parent);
    const bool named = insideNamed || (exposed && namedByContent(r));
    for (uint32_t ch = n.first; ch != NoNode; ch = t_.nodes[ch].next) visit(ch, childParent, named);
  }

 private:
  uint64_t emit(uint32_t i, Role r, uint64_t parent) {
    const Node& n = t_.nodes[i];
    AccessibleNode a;
    a.id = n.id ? n.id : 1;
    a.parent = parent;
    a.role = r;
    a.name = std::string(n.accessName);
    if (a.name.empty() && n.kind == Kind::Text) a.name = std::string(n.text);
    // Reached only when neither an explicit name nor the node's own text gave one, so an
    // accessibleName on a button replaces its label here.
    if (a.name.empty() && namedByContent(r)) collectText(t_, i, a.name);
    a.bounds = {n.rect.x, n.rect.y, n.rect.w, n.rect.h};
    a.states = n.accessStates | statesOf(n);
    if (n.kind == Kind::Field) fieldValue(n, a);
    // Runs after the defaults are filled in, so the callback can read the bounds and override any
    // field. An id it changes is also the one children get as their parent, since a.id is returned
    // below.
    if (n.accessIdx >= 0 && t_.accessibles[size_t(n.accessIdx)]) t_.accessibles[size_t(n.accessIdx)](a);
    out_.push_back(a);
    if (n.accessChildrenIdx >= 0 && t_.accessChildren[size_t(n.accessChildrenIdx)]) {
      // A copy, because each emitted child is pushed to out_, which may reallocate and leave a
      // reference to its last element dangling.
      const AccessibleNode self = out_.back();
      t_.accessChildren[size_t(n.accessChildrenIdx)](self, [&](AccessibleNode child) {
        // A child that names a parent keeps it, so a callback can build deeper levels.
        if (!child.parent) child.parent = self.id;
        if (!child.id) child.id = 1;
        out_.push_back(std::move(child));
      });
    }
    return a.id;
  }

  uint32_t statesOf(const Node& n) const {
    uint32_t s = 0;
    if (n.flags & FFocusable) s |= access::Focusable;
    if (n.id && n.id == c_.input.focused) s |= access::Focused;
    if (n.flags & FDisabled) s |= access::Disabled;
    return s;
  }

  static void fieldValue(const Node& n, AccessibleNode& a) {
    if (!n.st || !n.st->field) return;
    const FieldState& f = *n.st->field;
    a.states |= access::Editable;
    // Returns before the text, placeholder and selection are copied, since even offsets would tell
    // the length.
    if (f.masked) {
      a.states |= access::Masked;
      return;
    }
    a.value = f.model.text;
    if (f.placeholder) a.placeholder = std::string(n.text);
    a.selectionStart = f.model.codePointOf(f.model.selFrom());
    a.selectionEnd = f.model.codePointOf(f.model.selTo());
    a.caret = f.model.codePointOf(f.model.caret);
  }

  const WindowCore& c_;
  const Tree& t_;
  std::vector<AccessibleNode>& out_;
};

}  // namespace

std::vector<AccessibleNode> Window::accessibilityTree() const {
  std::vector<AccessibleNode> out;
  const Tree& t = c_->build.last;
  // Nothing has been built yet, so there is no root to read.
  if (t.nodes.empty()) return out;
  TreeReader reader(*c_, out);
  // The window root and the overlay layer are not nodes; their children hang off the window.
  for (uint32_t root : {0u, 1u})
    if (root < t.nodes.size())
      for (uint32_t ch = t.nodes[root].first; ch != NoNode; ch = t.nodes[ch].next) reader.visit(ch, 0, false);
  return out;
}

}  // namespace kestrava::kit
