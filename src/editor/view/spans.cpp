#include "editor/view/spans.h"

#include <algorithm>
#include <cstdint>

namespace kestrava::editor {

std::vector<lineSpan> mergeSpans(std::vector<lineSpan> spans) {
  auto byFrom = [](const lineSpan& a, const lineSpan& b) { return a.from < b.from; };
  // The diff view hands thousands of spans over in order, several times a frame.
  if (!std::is_sorted(spans.begin(), spans.end(), byFrom)) std::sort(spans.begin(), spans.end(), byFrom);
  size_t out = 0;
  for (size_t i = 0; i < spans.size(); i++) {
    // 64-bit so that a span ending at the largest int still compares as touching
    if (out > 0 && int64_t(spans[i].from) <= int64_t(spans[out - 1].to) + 1) {
      spans[out - 1].to = std::max(spans[out - 1].to, spans[i].to);
      continue;
    }
    spans[out++] = spans[i];
  }
  spans.resize(out);
  return spans;
}

}  // namespace kestrava::editor
