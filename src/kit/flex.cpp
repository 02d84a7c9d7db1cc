/*
 * Sizes the items of one flex line to fill its inner length as far as their limits allow. The sum
 * of the clamped bases decides between growing and shrinking. Each round then shares out the free
 * space, clamps the results and freezes items, until none is left to flex. The items themselves
 * carry the state between these steps.
 */
#include "kit/flex.h"

#include <algorithm>

namespace kestrava::kit::detail {

namespace {

float minOf(const FlexItem& it) { return std::isnan(it.min) ? 0.f : std::max(0.f, it.min); }
// Clamped by min and max, then floored where the content box would be empty.
float clampItem(const FlexItem& it, float v) {
  float lo = minOf(it);
  // The upper limit is raised to at least lo, so a minimum beats a smaller maximum and std::clamp
  // gets a valid range.
  return std::max({0.f, it.floor, std::clamp(v, lo, std::max(lo, it.max))});
}

float hypotheticals(std::span<FlexItem> items, float gaps) {
  float used = gaps;
  for (FlexItem& it : items) {
    it.size = clampItem(it, it.base);
    used += it.size + it.margins;
  }
  return used;
}

// The free space: the line less margins, gaps, frozen targets and unfrozen bases.
float freeSpace(std::span<const FlexItem> items, float innerMain, float gaps) {
  float f = innerMain - gaps;
  for (const FlexItem& it : items) f -= it.margins + (it.frozen ? it.size : it.base);
  return f;
}

void distribute(std::span<FlexItem> items, bool growing, float free, float sumFactors) {
  float sumScaled = 0;
  if (!growing)
    for (const FlexItem& it : items)
      if (!it.frozen) sumScaled += it.shrink * it.base;
  for (FlexItem& it : items) {
    if (it.frozen) continue;
    if (free == 0)
      it.size = it.base;
    else if (growing)
      it.size = it.base + free * it.grow / sumFactors;
    else
      it.size = sumScaled > 0 ? it.base + free * it.shrink * it.base / sumScaled : it.base;
  }
}

// Clamps the unfrozen targets and freezes the items the total violation points at.
void freezeViolations(std::span<FlexItem> items) {
  float total = 0;
  for (FlexItem& it : items) {
    if (it.frozen) continue;
    float c = clampItem(it, it.size);
    it.violation = c - it.size;
    it.size = c;
    total += it.violation;
  }
  for (FlexItem& it : items) {
    if (it.frozen) continue;
    // Only one direction is frozen per round, since freezing it changes the space left for the
    // others.
    if (total == 0 || (total > 0 && it.violation > 0) || (total < 0 && it.violation < 0)) it.frozen = true;
  }
}

}  // namespace

void ResolveFlexibleLengths(std::span<FlexItem> items, float innerMain, float gaps,
                            FnRef<float(size_t)> autoMin) {
  float used = hypotheticals(items, gaps);
  if (!std::isfinite(innerMain)) return;
  bool growing = used < innerMain;
  if (!growing) {
    // Automatic minimums only matter when the line shrinks.
    for (size_t k = 0; k < items.size(); k++)
      if (std::isnan(items[k].min)) items[k].min = autoMin(k);
    // The new minimums can raise sizes, which the freezing test below compares with the bases.
    hypotheticals(items, gaps);
  }
  size_t unfrozen = 0;
  for (FlexItem& it : items) {
    float factor = growing ? it.grow : it.shrink;
    it.frozen = factor <= 0 || (growing && it.base > it.size) || (!growing && it.base < it.size);
    unfrozen += !it.frozen;
  }
  float initial = freeSpace(items, innerMain, gaps);
  // Each round freezes at least one item, so the count of items bounds the loop.
  for (size_t round = 0; round <= items.size() && unfrozen > 0; round++) {
    float sumFactors = 0;
    for (const FlexItem& it : items)
      if (!it.frozen) sumFactors += growing ? it.grow : it.shrink;
    float free = freeSpace(items, innerMain, gaps);
    // Factors of 0.25 and 0.25 on 400 free pixels hand out only 200, 100 to each.
    if (sumFactors < 1 && std::abs(initial * sumFactors) < std::abs(free)) free = initial * sumFactors;
    distribute(items, growing, free, sumFactors);
    freezeViolations(items);
    unfrozen = 0;
    for (const FlexItem& it : items) unfrozen += !it.frozen;
  }
}

}  // namespace kestrava::kit::detail
