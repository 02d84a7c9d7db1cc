#pragma once
// Applying a replace plan to the files that are not open: each file is read, replaced and
// written back in its own encoding at most once, however many listed paths lead to it.
// The open documents are the caller's; their files on disk are never written here.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "files/replace.h"
#include "files/replace_file.h"

namespace kestrava::files {

class replaceRun {
 public:
  // openPaths: the paths of every open document.
  replaceRun(std::string root, const std::vector<std::string>& openPaths, const replaceRe& re, std::string tmpl);

  // A file the plan lists: every way it cannot be replaced is a failure line.
  void applyListed(const fileReplace& f);
  // A workspace file the plan does not list, selected as the plan selects files; one that
  // does not qualify is passed over silently, a failed write still gives its line.
  void applyUnlisted(const std::string& rel);
  // Counts an open document's replacement.
  void countOpen(int64_t matches);

  replaceResult result() const { return {count_, changed_, failures_}; }

 private:
  void replaceAndWrite(const std::string& rel, const replaceFile& f);

  std::string root_, realRoot_;
  std::set<std::string> openExact_;  // open documents' paths as given
  std::set<std::string> done_;       // real paths handled, open documents' files included
  const replaceRe& re_;
  std::string tmpl_;
  int64_t count_ = 0, changed_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace kestrava::files
