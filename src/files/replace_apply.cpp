/*
 * Carries a replacement out on disk and tallies it. Listed and unlisted files are both read,
 * checked against the shared set of real paths, and passed to replaceAndWrite; they differ in the
 * size limit and in which failures are reported.
 */
#include "files/replace_apply.h"

#include "files/index.h"
#include "files/replace_file.h"

namespace kestrava::files {

// Keeps a reference to re, which must outlive the run.
replaceRun::replaceRun(std::string root, const std::vector<std::string>& openPaths, const replaceRe& re,
                       std::string tmpl)
    : root_(std::move(root)), realRoot_(realOrSelf(root_)), re_(re), tmpl_(std::move(tmpl)) {
  for (const auto& p : openPaths) {
    openExact_.insert(p);
    done_.insert(realOrSelf(p));
  }
}

void replaceRun::countOpen(int64_t matches) {
  count_ += matches;
  changed_ += 1;
}

void replaceRun::applyListed(const fileReplace& f) {
  // No limit here, so a listed file that has since grown past ReplaceSizeLimit is still replaced.
  replaceFile file = readReplaceFile(root_, realRoot_, f.Rel, -1);
  switch (file.status) {
    case fileStatus::Outside: failures_.push_back(f.Rel + ": 链接指向工作区之外，已跳过"); return;
    case fileStatus::Unreadable: failures_.push_back(f.Rel + ": " + file.error); return;
    case fileStatus::NotText: failures_.push_back(f.Rel + ": 不是文本文件，已跳过"); return;
    case fileStatus::TooLarge:  // no limit asked
    case fileStatus::Ok: break;
  }
  // Marked before writing, so a failed write is not retried through another path.
  if (!done_.insert(file.real).second) return;  // reached before under another path
  replaceAndWrite(f.Rel, file);
}

void replaceRun::applyUnlisted(const std::string& rel) {
  if (openExact_.count(joinRoot(root_, rel))) return;
  replaceFile file = readReplaceFile(root_, realRoot_, rel, ReplaceSizeLimit);
  if (file.status != fileStatus::Ok || done_.count(file.real)) return;
  done_.insert(file.real);
  replaceAndWrite(rel, file);
}

void replaceRun::replaceAndWrite(const std::string& rel, const replaceFile& f) {
  replaced r = replaceInText(f.text.text, re_, tmpl_);
  if (r.count == 0) return;
  if (auto w = writeReplaceFile(f.real, r.text, f.text.enc); !w) {
    failures_.push_back(rel + ": " + w.error().Text());
    return;
  }
  // Reached only after a successful write, so failed files add nothing to the totals.
  count_ += r.count;
  changed_ += 1;
}

}  // namespace kestrava::files
