#pragma once
// Patches: one file of a unified diff, as the caller parsed it, applied to an old text or
// shown in a diff view (alone, as excerpts around its hunks, or over the full texts).
// UI thread for the view operations; Apply and patchRuns are plain functions.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "diff/lines.h"
#include "editor/diffview/diff_state.h"

namespace kestrava::editor {

// One hunk as its header gives it (1-based starts; a side with no lines names the line
// after which they are missing) and its lines, each led by its marker: " " context, "-"
// old only, "+" new only, "\" the line before has no line break; "" is ignored and any
// other marker counts as context.
struct PatchHunk {
  int OldStart = 0, OldLines = 0, NewStart = 0, NewLines = 0;
  std::string Section;
  std::vector<std::string> Lines;
};

struct FilePatch {
  std::string OldName, NewName, OldMode, NewMode;
  bool Binary = false;
  std::vector<PatchHunk> Hunks;
};

// The new text the patch makes of the old one.
Result<std::string> Apply(const FilePatch& p, std::string_view old);
// Shows the patch alone: the old and new excerpts around its hunks, read-only.
void SetPatch(DiffState& s, const FilePatch& p);
// Shows the two texts with the patch's hunks once the patch is seen to make one from the other.
Result<void> SetPatchFiles(DiffState& s, std::string_view oldText, std::string_view newText, const FilePatch& p);
// The view shows the two buffers with the given hunks, computing no diff.
void showPatch(DiffState& s, std::shared_ptr<Buffer> oldBuf, std::shared_ptr<Buffer> newBuf,
               std::vector<diff::Hunk> hunks, const FilePatch& p);
// Appends the hunk's runs of changed lines, its first lines at old line a and new line b.
void patchRuns(std::vector<diff::Hunk>& out, int64_t a, int64_t b, const PatchHunk& h);

}  // namespace kestrava::editor
