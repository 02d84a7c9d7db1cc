#include "editor/element/git_diff.h"

#include "diff/lines.h"
#include "editor/core/editor.h"

namespace kestrava::editor {

void syncGitDiff(Editor& e) {
  const std::shared_ptr<Buffer>& base = e.o.diffBase;
  if (!base || (e.o.decor && e.o.decor->isDiffSide()) || !e.buf()) {
    e.gitDiff.reset();
    e.gitDiffOf = {};
    return;
  }
  const gitDiffKey key{base.get(), base->Version(), e.buf().get(), e.view.version};
  if (e.gitDiff && e.gitDiffOf == key) return;
  auto model = std::make_shared<changeModel>();
  model->hunks = diff::Lines(linesOf(base->Snapshot().Text()), linesOf(e.view.text));
  e.gitDiff = std::move(model);
  e.gitDiffOf = key;
}

}  // namespace kestrava::editor
