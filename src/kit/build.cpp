// Building the element tree: node creation, identity and kept state.
#include "kit/check.h"
#include "kit/detail_core.h"

namespace kestrava::kit::detail {

namespace {

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t hashText(std::string_view s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char ch : s) h = (h ^ ch) * 0x100000001B3ull;
  return h;
}

}  // namespace

std::string_view TextStore::add(std::string_view s) {
  if (s.empty()) return {};
  if (s.size() > Block) {
    large_.push_back(std::make_unique<char[]>(s.size()));
    std::copy(s.begin(), s.end(), large_.back().get());
    return {large_.back().get(), s.size()};
  }
  if (blocks_.empty() || used_ + s.size() > Block) {
    if (!blocks_.empty()) block_++;
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<char[]>(Block));
    used_ = 0;
  }
  char* at = blocks_[block_].get() + used_;
  std::copy(s.begin(), s.end(), at);
  used_ += s.size();
  return {at, s.size()};
}

void TextStore::clear() {
  large_.clear();
  block_ = 0;
  used_ = 0;
}

void Tree::clear() {
  texts.clear();
  nodes.clear();
  absolutes.clear();
  shadows.clear();
  images.clear();
  transforms.clear();
  fonts.clear();
  draws.clear();
  handlers.clear();
  menus.clear();
  accessibles.clear();
  accessChildren.clear();
  keys.clear();
}

KeptState& WindowCore::stateFor(ElementId id) {
  KeptState& s = build.states[id];
  // Not built in the last frame: dropped, though the sweep may not have erased it yet.
  if (s.seen != 0 && s.seen + 1 < frame.number) s = KeptState{};
  see(s);
  return s;
}

namespace {

// The element's index in the last tree when it lies at i or at i shifted, else NoNode.
uint32_t lastIndex(const BuildState& b, uint32_t i, ElementId id) {
  const std::vector<Node>& last = b.last.nodes;
  if (i < last.size() && last[i].id == id) return i;
  int64_t j = int64_t(i) + b.shift;
  if (b.shift != 0 && j >= 0 && size_t(j) < last.size() && last[size_t(j)].id == id) return uint32_t(j);
  return NoNode;
}

}  // namespace

static uint32_t newNode(WindowCore& c, Kind k, uint32_t idParent, uint32_t linkParent) {
  Tree& t = c.build.tree;
  uint64_t pid = t.nodes[idParent].id;
  ElementId id;
  const std::string* key = nullptr;
  if (c.build.pendingKey) {
    t.keys.push_back(std::make_unique<std::string>(*c.build.pendingKey));
    key = t.keys.back().get();
    id = mix(pid ^ mix(hashText(*key) + 1));
  } else if (c.build.pendingIntKey) {
    id = mix(pid ^ mix(uint64_t(*c.build.pendingIntKey) * 4 + 2));
  } else {
    id = mix(pid ^ mix(uint64_t(t.nodes[idParent].count) * 4 + 3));
  }
  t.nodes[idParent].count++;
  c.build.pendingKey.reset();
  c.build.pendingIntKey.reset();
  if (id == 0) id = 1;  // 0 means "no element"

  uint32_t i = uint32_t(t.nodes.size());
#ifndef NDEBUG
  if (!c.build.builtIds.emplace(id, i).second) {
    std::string what =
        key ? "the key \"" + *key + "\" is built twice under one parent in one pass"
            : "one element id is built twice in one pass (an integer key repeated under one parent)";
    CheckFailed(what, __FILE__, __LINE__);
  }
#endif
  Node& n = t.nodes.emplace_back();
  n.id = id;
  n.kind = k;
  n.key = key;
  n.parent = linkParent;
  Node& p = t.nodes[linkParent];
  n.prev = p.last;
  if (p.last == NoNode)
    p.first = i;
  else
    t.nodes[p.last].next = i;
  p.last = i;
  // Trees change little between frames: the last tree's node at this index, or at the
  // index shifted by the last insertion or removal seen, usually has the same id, which
  // saves a hash lookup.
  n.lastIdx = lastIndex(c.build, i, id);
  if (n.lastIdx != NoNode) {
    n.st = c.build.last.nodes[n.lastIdx].st;
    c.see(*n.st);
  } else {
    n.st = &c.stateFor(id);
    uint32_t was = n.st->node;
    if (was < c.build.last.nodes.size() && c.build.last.nodes[was].id == id) {
      c.build.shift = int64_t(was) - int64_t(i);
      n.lastIdx = was;
    }
  }
  n.st->node = i;
  if (id == c.input.focused) {
    c.input.focusChain.clear();
    for (uint32_t a = i; a != NoNode; a = t.nodes[a].parent) c.input.focusChain.push_back(t.nodes[a].id);
  }
  return i;
}

uint32_t WindowCore::addNode(Kind k) {
  uint32_t parent = build.stack.back();
  return newNode(*this, k, parent, parent);
}

uint32_t WindowCore::addLayerNode(Kind k) { return newNode(*this, k, build.stack.back(), 1); }

}  // namespace kestrava::kit::detail
