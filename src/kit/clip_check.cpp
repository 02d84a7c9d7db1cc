// Finding elements that reach past their clip, for tests of a window's structure.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/detail_core.h"
#include "kit/window.h"

namespace kestrava::kit {
namespace {

constexpr float Slack = 0.5f;  // rounding of fractional layouts
constexpr float Far = std::numeric_limits<float>::max() / 4;

Rect intersect(const Rect& a, const Rect& b) {
  const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  return {x, y, std::max(0.f, std::min(a.right(), b.right()) - x), std::max(0.f, std::min(a.bottom(), b.bottom()) - y)};
}

// What a node clips its descendants to, within the clip it lies in itself.
Rect clipFor(const detail::Node& n, const Rect& outer) {
  if (!(n.flags & detail::FClip)) return outer;
  Rect box = intersect(detail::PaddingBox(n), outer);
  if (n.kind != detail::Kind::Scroll) return box;
  // Content scrolls along the axis, in view or not: only the other one is cut.
  if (n.dir == Axis::Vertical) return {box.x, -Far, box.w, 2 * Far};
  return {-Far, box.y, 2 * Far, box.h};
}

bool inside(const Rect& r, const Rect& clip) {
  return r.x >= clip.x - Slack && r.y >= clip.y - Slack && r.right() <= clip.right() + Slack &&
         r.bottom() <= clip.bottom() + Slack;
}

std::string pathOf(const detail::Tree& t, uint32_t i) {
  std::string path;
  for (uint32_t k = i; k != detail::NoNode; k = t.nodes[k].parent) {
    const detail::Node& n = t.nodes[k];
    if (n.key) path = "/" + *n.key + path;
  }
  return path.empty() ? "/" : path;
}

std::string describe(const Rect& r) {
  auto num = [](float v) { return std::to_string(int(std::lround(v))); };
  return "{" + num(r.x) + ", " + num(r.y) + ", " + num(r.w) + ", " + num(r.h) + "}";
}

}  // namespace

std::vector<std::string> Window::boxesPastTheirClip() const {
  const detail::Tree& t = c_->build.last;
  const Rect win{0, 0, c_->frame.size.w, c_->frame.size.h};
  std::vector<Rect> clips(t.nodes.size(), win);  // what each node's children lie in
  std::vector<std::string> out;
  for (uint32_t i = 0; i < t.nodes.size(); i++) {
    const detail::Node& n = t.nodes[i];
    const Rect outer = n.parent == detail::NoNode ? win : clips[n.parent];
    clips[i] = clipFor(n, outer);
    // Empty boxes, and whatever lies in a clip with no room, are never painted.
    if (n.rect.w <= 0 || n.rect.h <= 0 || outer.w <= 0 || outer.h <= 0 || inside(n.rect, outer)) continue;
    out.push_back(pathOf(t, i) + " " + describe(n.rect) + " past " + describe(outer));
  }
  return out;
}

}  // namespace kestrava::kit
