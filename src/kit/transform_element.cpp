// Element transformations (painting and hit testing follow them, layout does not).
#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

// Gives n's entry in the tree's side table, adding a default one on first use; a negative index
// means none. The reference holds only until the next entry is added.
ElementTransform& transformOf(Tree& t, Node& n) {
  if (n.transformIdx < 0) {
    n.transformIdx = int32_t(t.transforms.size());
    t.transforms.emplace_back();
  }
  return t.transforms[size_t(n.transformIdx)];
}

}  // namespace

// Sets its own field of the shared entry, so chained rotate, translate and scale calls combine in
// whatever order they come.
Element Element::rotate(float degrees) {
  transformOf(f_->core()->build.tree, node()).rotate = degrees;
  return *this;
}

Element Element::translate(float dx, float dy) {
  ElementTransform& m = transformOf(f_->core()->build.tree, node());
  m.dx = dx, m.dy = dy;
  return *this;
}

Element Element::scale(float sx, float sy) {
  ElementTransform& m = transformOf(f_->core()->build.tree, node());
  m.sx = sx, m.sy = sy;
  return *this;
}

namespace detail {

Point UntransformedPoint(const Tree& t, uint32_t i, Point p) {
  if (t.transforms.empty()) return p;
  std::vector<uint32_t> up;
  for (uint32_t a = i; a != NoNode; a = t.nodes[a].parent)
    if (t.nodes[a].transformIdx >= 0) up.push_back(a);
  // Ancestors were gathered from i upwards, so walking backwards undoes the outermost
  // transformation first and i's own last.
  for (size_t k = up.size(); k-- > 0;) {
    const Node& n = t.nodes[up[k]];
    p = t.transforms[size_t(n.transformIdx)].about(n.st->rect).inverted().map(p);
  }
  return p;
}

}  // namespace detail

}  // namespace kestrava::kit
