/*
 * Keeps an editor's line diff against its base buffer current, and drops it when there is no base,
 * no buffer, or the editor is a side of a diff view.
 */
#include "editor/display/git_diff.h"

#include <string>
#include <string_view>
#include <vector>

#include "diff/lines.h"
#include "editor/editor.h"

namespace kestrava::editor {

namespace {

std::vector<std::string> linesOf(const rope::Text& t) {
  std::vector<std::string> out;
  out.reserve(size_t(t.LineCount()));
  t.EachLine(0, t.LineCount(), [&](int64_t, int64_t, std::string_view line) {
    out.emplace_back(line);
    return true;
  });
  return out;
}

}  // namespace

void syncGitDiff(Editor& e) {
  const std::shared_ptr<Buffer>& base = e.o.diffBase;
  if (!base || (e.o.decor && e.o.decor->isDiffSide()) || !e.buf()) {
    e.gitDiff.reset();
    e.gitDiffOf = {};
    return;
  }
  // Buffer addresses and versions together form the key, so the diff is recomputed only after an
  // edit or a buffer change.
  const gitDiffKey key{base.get(), base->Version(), e.buf().get(), e.view.version};
  if (e.gitDiff && e.gitDiffOf == key) return;
  auto model = std::make_shared<changeModel>();
  model->hunks = diff::Lines(linesOf(base->Snapshot().Text()), linesOf(e.view.text));
  e.gitDiff = std::move(model);
  e.gitDiffOf = key;
}

}  // namespace kestrava::editor
