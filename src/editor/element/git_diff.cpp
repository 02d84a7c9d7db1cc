#include "editor/element/git_diff.h"

#include "editor/core/editor.h"

namespace kestrava::editor {

void syncGitDiff(Editor& e) {
  const std::shared_ptr<Buffer>& base = e.o.diffBase;
  if (!base || (e.o.decor && e.o.decor->isDiffSide()) || !e.buf()) {
    e.gitDiff.reset();
    return;
  }
  if (!e.gitDiff) e.gitDiff = std::make_shared<diffModel>();
  // Another base or buffer makes the next update a full diff; typing re-diffs around the edit.
  e.gitDiff->set(base, e.buf(), false);
  e.gitDiff->update();
}

}  // namespace kestrava::editor
