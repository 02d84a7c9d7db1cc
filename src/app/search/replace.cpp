// Replace across files, the workbench's side: the plan over the open documents' texts
// and the workspace's files, and its application, which changes open documents in their
// buffers and leaves their files on disk alone.
#include <set>

#include "app/app.h"
#include "files/replace_apply.h"
#include "i18n/catalog.h"

namespace kestrava::app {

namespace {

// Replaces in the document's current text as one undo step; the number of matches.
int64_t replaceInDoc(Doc& d, const files::replaceRe& re, std::string_view tmpl) {
  if (!d.buf || d.st.ReadOnly) return 0;
  files::replaced r = files::replaceInText(d.buf->String(), re, tmpl);
  if (r.count == 0) return 0;
  editor::Buffer& b = *d.buf;
  b.Transact([&] { b.Edit({{0, b.Len(), std::move(r.text)}}); });
  return r.count;
}

}  // namespace

std::string App::relOf(std::string_view abs) { return files::relOf(root, abs); }

Result<files::replacePlan> App::buildReplacePlan(const std::string& root, const files::openTexts& open,
                                                 std::string_view pattern, std::string_view /*replacement*/,
                                                 bool useRegex, bool matchCase, bool wholeWord) {
  auto re = files::buildReplaceRe(pattern, useRegex, matchCase, wholeWord);
  if (!re) return Fail(re.error());
  const files::fileList rels = workspaceFiles(root);
  return files::planReplace(root, *rels, open, *re);
}

files::replaceResult App::applyReplacePlan(std::string_view pattern, std::string_view replacement, bool useRegex,
                                           bool matchCase, bool wholeWord, const files::replacePlan& plan) {
  auto re = files::buildReplaceRe(pattern, useRegex, matchCase, wholeWord);
  if (!re) return {0, 0, {std::string(i18n::T("palette.badRegex")) + re.error().Text()}};
  std::vector<std::string> openPaths;
  for (const auto& d : docs) openPaths.push_back(d->path);
  files::replaceRun run(root, openPaths, *re, std::string(replacement));
  std::set<const Doc*> seen;  // a document reached through a link is changed once
  for (const auto& f : plan.Files) {
    if (auto d = find(f.Abs)) {
      if (!seen.insert(d.get()).second) continue;
      if (int64_t n = replaceInDoc(*d, *re, replacement); n > 0) run.countOpen(n);
      continue;
    }
    run.applyListed(f);
  }
  if (plan.Truncated) {
    std::set<std::string_view> listed;
    for (const auto& f : plan.Files) listed.insert(f.Rel);
    const files::fileList rels = workspaceFiles(root);
    for (const auto& rel : *rels)
      if (!listed.count(rel)) run.applyUnlisted(rel);
  }
  return run.result();
}

}  // namespace kestrava::app
