#pragma once
// Keeping hunks through edits of the new text: the logged changes move the hunks and mark
// the ones they reach, and give the span of new lines to diff again.
#include <cstdint>
#include <vector>

#include "diff/lines.h"
#include "editor/document/change.h"

namespace kestrava::editor {

// The new lines the edits covered, lo to hi inclusive; none when there were no changes.
struct dirtyLines {
  bool any = false;
  int64_t lo = 0, hi = 0;
};

// Moves the hunks' new sides through the logged edit steps, in order. A hunk an edit reaches
// is stretched over it and marked touched; the ones after it shift by its line delta.
dirtyLines mapHunks(std::vector<diff::Hunk>& hunks, std::vector<bool>& touched,
                    const std::vector<changeList>& steps);

// The number of lines [p, p + size) shares with [lo, hi].
int64_t overlap(int64_t p, int64_t size, int64_t lo, int64_t hi);

}  // namespace kestrava::editor
