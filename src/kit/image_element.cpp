// Picture elements.
#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

Element picture(WindowCore* c, Frame* f, const Image& img, bool icon) {
  uint32_t i = c->addNode(Kind::Box);
  Node& n = c->node(i);
  // An empty picture adds nothing to the tree's images and leaves the node's index and size as
  // addNode made them. Otherwise the index is read before the push, so it names the new entry.
  if (!img.empty()) {
    n.imageIdx = int32_t(c->build.tree.images.size());
    c->build.tree.images.push_back(img);
    n.width = img.size().w;
    n.height = img.size().h;
  }
  if (icon) n.flags |= FIcon;
  return Element(f, i);
}

}  // namespace

Element Frame::image(const Image& img) { return picture(c_, this, img, false); }
Element Frame::icon(const Image& img) { return picture(c_, this, img, true); }

}  // namespace kestrava::kit
