#pragma once
// The workspace file index: the sorted list of the workspace's files, built by one
// background walk per workspace and ranked by quick open.
//
// Thread contract: every operation may be called from any thread; each takes the
// index's lock only to copy or replace its fields. A list handed out by
// indexSnapshot is never changed afterwards and may be read without the lock.
// The walk jobs refer to the index, which must outlive them.
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::files {

using fileList = std::shared_ptr<const std::vector<std::string>>;

// A background job and the runner that starts it; the job ends early when its
// token asks it to.
using indexJob = std::function<void(std::stop_token)>;
using jobRunner = std::function<void(indexJob)>;

// One quick-open row for the palette to wrap.
struct quickItem {
  std::string path;   // the root joined with the relative path
  std::string label;  // the base name
  std::string hint;   // the folder part, "." for a file at the root
};

struct indexView {
  fileList files;  // never null
  bool ready = false;
  std::string root;  // the root the list is of
};

class indexState {
 public:
  indexState();

  // Loads root's ignore rules on the calling thread, then walks on a job started by
  // `run`; the sorted list is stored only while root is still the index's root and no walk
  // started later has stored its list (an older walk may see files as they were).
  void buildIndex(const std::string& root, const jobRunner& run);
  // Makes root the index's root with an empty, unready list. A walk of another
  // root is asked to stop; its result would be dropped anyway.
  void resetIndex(const std::string& root);
  indexView indexSnapshot() const;
  // Leaves rel out of root's stored list (a file found gone); nothing for another root.
  void dropPath(const std::string& root, std::string_view rel);
  bool indexTruncated() const;
  // Quick open's rows for a query (as typed), best first, at most `limit`.
  std::vector<quickItem> quickResults(std::string_view query, size_t limit) const;

 private:
  void store(const std::string& root, uint64_t walk, std::vector<std::string> files, bool truncated);

  mutable std::mutex mu_;
  std::string root_;
  fileList files_;
  bool ready_ = false;
  bool truncated_ = false;
  uint64_t walks_ = 0;   // walks started
  uint64_t stored_ = 0;  // the walk whose list is stored
  std::stop_source rootStop_;  // asked to stop when root_ changes
};

// Joins a root and a relative path with "/".
std::string joinRoot(std::string_view root, std::string_view rel);

}  // namespace kestrava::files
