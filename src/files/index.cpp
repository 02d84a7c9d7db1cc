/*
 * Keeps the sorted file list of one workspace root and answers quick-open queries from it. A walk
 * runs as a job without the lock and publishes its list under mu_; readers copy the shared pointer
 * and work on it unlocked. resetIndex must name a root before a walk of that root can be stored.
 */
#include "files/index.h"

#include <algorithm>
#include <utility>

#include "files/fuzzy.h"
#include "files/walk.h"

namespace kestrava::files {

namespace {

// One shared empty list keeps files_ non-null from construction on, so readers dereference it
// unchecked.
const fileList& emptyList() {
  static const fileList empty = std::make_shared<const std::vector<std::string>>();
  return empty;
}

quickItem itemOf(std::string_view root, std::string_view rel) {
  size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {joinRoot(root, rel), std::string(rel), std::string(1, '.')};
  return {joinRoot(root, rel), std::string(rel.substr(slash + 1)), std::string(rel.substr(0, slash))};
}

}  // namespace

std::string joinRoot(std::string_view root, std::string_view rel) {
  std::string out(root);
  if (out.empty()) return std::string(rel);
  if (out.back() != '/') out += '/';
  out += rel;
  return out;
}

indexState::indexState() : files_(emptyList()) {}

void indexState::buildIndex(const std::string& root, const jobRunner& run) {
  ignoreSet rules = loadIgnoreRules(root);
  std::stop_token rootStop;
  uint64_t walk = 0;
  {
    std::lock_guard lock(mu_);
    rootStop = rootStop_.get_token();
    // Numbered at the request, not at the finish: if walk 2 stores first, store() drops walk 1
    // when it ends later.
    walk = ++walks_;
  }
  // The job captures this, so the object must outlive it.
  run([this, root, rules, rootStop, walk](std::stop_token stop) {
    // Either the runner or a change of root ends the walk.
    std::stop_source both;
    std::stop_callback byRunner(stop, [&] { both.request_stop(); });
    // If the root changed before the job started, this callback fires at once and the walk begins
    // already stopped.
    std::stop_callback byRoot(rootStop, [&] { both.request_stop(); });
    walkResult w = walkWorkspace(root, rules, IndexFileLimit, both.get_token());
    if (both.stop_requested()) return;
    // dropPath searches by bisection and relies on this order.
    std::sort(w.files.begin(), w.files.end());
    store(root, walk, std::move(w.files), w.truncated);
  });
}

void indexState::store(const std::string& root, uint64_t walk, std::vector<std::string> files, bool truncated) {
  auto list = std::make_shared<const std::vector<std::string>>(std::move(files));
  std::lock_guard lock(mu_);
  if (root_ != root || walk < stored_) return;
  stored_ = walk;
  files_ = std::move(list);
  ready_ = true;
  truncated_ = truncated;
}

void indexState::resetIndex(const std::string& root) {
  std::stop_source old;
  {
    std::lock_guard lock(mu_);
    if (root_ != root) {
      // The old source is swapped out so that later walks get a token not yet stopped. For an
      // unchanged root, running walks go on and may still store.
      old = std::exchange(rootStop_, std::stop_source());
    }
    root_ = root;
    files_ = emptyList();
    ready_ = false;
  }
  old.request_stop();  // outside the lock: it runs the walk's callbacks
}

void indexState::dropPath(const std::string& root, std::string_view rel) {
  std::lock_guard lock(mu_);
  if (root_ != root) return;
  auto at = std::lower_bound(files_->begin(), files_->end(), rel);
  if (at == files_->end() || *at != rel) return;
  // Stored lists are never changed: the list without it replaces the whole field.
  auto list = std::make_shared<std::vector<std::string>>(files_->begin(), at);
  list->insert(list->end(), at + 1, files_->end());
  files_ = std::move(list);
}

indexView indexState::indexSnapshot() const {
  std::lock_guard lock(mu_);
  return {files_, ready_, root_};
}

bool indexState::indexTruncated() const {
  std::lock_guard lock(mu_);
  return ready_ && truncated_;
}

std::vector<quickItem> indexState::quickResults(std::string_view query, size_t limit) const {
  fileList files;
  std::string root;
  {
    std::lock_guard lock(mu_);
    // The copied pointer keeps this list alive during ranking, even if store or dropPath replaces
    // the field meanwhile.
    files = files_;
    root = root_;
  }
  std::vector<quickItem> out;
  for (const auto& s : rankPaths(*files, query, limit)) out.push_back(itemOf(root, s.rel));
  return out;
}

}  // namespace kestrava::files
