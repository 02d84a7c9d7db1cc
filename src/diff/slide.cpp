// The sliding step: a block of added or removed lines that could stand at several
// places is moved next to a change on the other side when it can be, else to the
// position whose surrounding indentation reads best.
#include <algorithm>

#include "diff/differ.h"

namespace kestrava::diff {

namespace {

constexpr int maxIndent = 200;
constexpr int maxBlanks = 20;
constexpr int64_t maxSliding = 100;

// Indent in columns, or -1 for a blank line.
int indentOf(std::string_view s) {
  int ret = 0;
  for (char c : s) {
    // A tab runs to the next multiple of 8: after 3 columns it adds 5 and gives 8.
    if (c == ' ')
      ret += 1;
    else if (c == '\t')
      ret += 8 - ret % 8;
    else if (c != '\n' && c != '\v' && c != '\f' && c != '\r')
      return ret;
    if (ret >= maxIndent) return maxIndent;
  }
  return -1;
}

// Describes the gap just before line split: the indent of that line, and the blank lines and
// nearest non-blank indent on either side. An indent of -1 means that no such line was found.
struct measurement {
  bool endOfFile = false;
  int indent = -1;
  int preBlank = 0;
  int preIndent = -1;
  int postBlank = 0;
  int postIndent = -1;
};

struct score {
  int64_t effectiveIndent = 0;
  int64_t penalty = 0;
};

measurement measure(std::span<const std::string_view> lines, int64_t split) {
  measurement ms;
  int64_t count = int64_t(lines.size());
  if (split >= count) {
    ms.endOfFile = true;
  } else {
    ms.indent = indentOf(lines[size_t(split)]);
  }
  for (int64_t i = split - 1; i >= 0; i--) {
    ms.preIndent = indentOf(lines[size_t(i)]);
    if (ms.preIndent != -1) break;
    // After 20 blank lines the search gives up and counts the indent as 0, which bounds the work
    // per position.
    if (++ms.preBlank == maxBlanks) {
      ms.preIndent = 0;
      break;
    }
  }
  for (int64_t i = split + 1; i < count; i++) {
    ms.postIndent = indentOf(lines[size_t(i)]);
    if (ms.postIndent != -1) break;
    if (++ms.postBlank == maxBlanks) {
      ms.postIndent = 0;
      break;
    }
  }
  return ms;
}

void addSplit(const measurement& ms, score& sc) {
  // Holds only at the very top of the file, where no line, blank or not, comes before the split.
  if (ms.preIndent == -1 && ms.preBlank == 0) sc.penalty += 1;
  if (ms.endOfFile) sc.penalty += 21;
  // A blank line at the split counts itself. One such line alone costs 6 - 30 = -24, while one
  // blank line before the split costs -30; lower is better.
  int64_t postBlank = ms.indent == -1 ? 1 + ms.postBlank : 0;
  int64_t totalBlank = ms.preBlank + postBlank;
  sc.penalty += 6 * postBlank - 30 * totalBlank;
  int ind = ms.indent != -1 ? ms.indent : ms.postIndent;
  sc.effectiveIndent += ind;
  if (ind == -1 || ms.preIndent == -1 || ind == ms.preIndent) return;
  if (ind > ms.preIndent) {
    sc.penalty += totalBlank ? 10 : -4;
  } else if (ms.postIndent != -1 && ms.postIndent > ind) {
    sc.penalty += totalBlank ? 17 : 24;
  } else {
    sc.penalty += totalBlank ? 17 : 23;
  }
}

// Negative when s1 is better. The smaller indent sum is worth 60 points, so it wins unless its
// penalty is more than 59 points higher.
int64_t compare(const score& s1, const score& s2) {
  int64_t c = (s1.effectiveIndent > s2.effectiveIndent) - (s1.effectiveIndent < s2.effectiveIndent);
  return 60 * c + (s1.penalty - s2.penalty);
}

// One side's flags (with the zero sentinels at -1 and len) and a group on it.
struct side {
  uint8_t* flag;  // flag[-1] and flag[len] are valid and zero
  int64_t len;
  std::span<const int32_t> ids;
  // The group is the half-open range start to end, empty where two unchanged lines meet. Both
  // sides have the same number of groups, one more than the unchanged lines, which is what lets
  // them be walked in step.
  int64_t start = 0, end = 0;

  void first() {
    start = end = 0;
    while (flag[end]) end++;
  }
  bool next() {
    if (end == len) return false;
    start = end = end + 1;
    while (flag[end]) end++;
    return true;
  }
  bool previous() {
    if (start == 0) return false;
    // The line just before a group is unchanged, so the previous group, perhaps empty, ends there.
    end = start - 1;
    for (start = end; flag[start - 1]; start--) {
    }
    return true;
  }
  bool slideDown() {
    // Moving down by one drops the first line and takes in the one after the end, so the two must
    // be equal. The group must not be empty. It then swallows any group it touches.
    if (end >= len || ids[size_t(start)] != ids[size_t(end)]) return false;
    flag[start++] = 0;
    flag[end++] = 1;
    while (flag[end]) end++;
    return true;
  }
  bool slideUp() {
    if (start <= 0 || ids[size_t(start - 1)] != ids[size_t(end - 1)]) return false;
    flag[--start] = 1;
    flag[--end] = 0;
    while (flag[start - 1]) start--;
    return true;
  }
  bool empty() const { return start == end; }
};

int64_t bestEnd(std::span<const std::string_view> lines, int64_t earliestEnd, int64_t end, int64_t size) {
  // With end 10, size 2 and earliestEnd 5 the search starts at max(5, 7, -90) = 7 and tries 7 to
  // 10.
  int64_t shift = std::max({earliestEnd, end - size - 1, end - maxSliding});
  int64_t best = -1;
  score bestScore;
  for (; shift <= end; shift++) {
    score sc;
    addSplit(measure(lines, shift), sc);
    addSplit(measure(lines, shift - size), sc);
    // Accepting equal scores makes the lowest position win a tie.
    if (best == -1 || compare(sc, bestScore) <= 0) {
      bestScore = sc;
      best = shift;
    }
  }
  return best;
}

void slideSide(side& g, side& h, std::span<const std::string_view> lines) {
  g.first();
  h.first();
  do {
    // In a do-while loop, continue still evaluates the condition, so both sides advance.
    if (g.empty()) continue;
    int64_t size, earliestEnd, matchingEnd;
    do {
      // Sliding can merge neighbouring groups, which changes how far the block can move. The
      // passes repeat until the size holds, and leave the group at its lowest position.
      size = g.end - g.start;
      matchingEnd = -1;
      while (g.slideUp()) h.previous();
      earliestEnd = g.end;
      if (!h.empty()) matchingEnd = g.end;
      while (g.slideDown()) {
        // Each slide passes one unchanged line, so the other side must step one group too or the
        // pair falls out of line.
        h.next();
        if (!h.empty()) matchingEnd = g.end;
      }
    } while (size != g.end - g.start);

    if (g.end == earliestEnd) {
      // nowhere else to go
    } else if (matchingEnd != -1) {
      // Climbs from the lowest position to the first one that faces a change. The last pass
      // recorded such a position, so the loop ends.
      while (h.empty()) {
        g.slideUp();
        h.previous();
      }
    } else {
      int64_t target = bestEnd(lines, earliestEnd, g.end, size);
      while (g.end > target) {
        g.slideUp();
        h.previous();
      }
    }
  } while (g.next() && h.next());
}

}  // namespace

void differ::slide(std::span<const std::string_view> oldLines, std::span<const std::string_view> newLines) {
  if (!changed()) return;
  // Skipping one element puts the leading sentinel at flag[-1].
  side o{oldFlags.data() + 1, n, a};
  side w{newFlags.data() + 1, m, b};
  slideSide(o, w, oldLines);
  // This pass sees the old side's flags as the first pass left them.
  slideSide(w, o, newLines);
}

}  // namespace kestrava::diff
