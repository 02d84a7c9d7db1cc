// The workspace's files for search and replace in files.
#include "app/app.h"
#include "files/ignore.h"
#include "files/walk.h"

namespace kestrava::app {

files::fileList App::workspaceFiles(const std::string& root) {
  if (root.empty()) return std::make_shared<const std::vector<std::string>>();
  const files::indexView v = index.indexSnapshot();
  if (v.ready && v.root == root) return v.files;
  files::walkResult w = files::walkWorkspace(root, files::loadIgnoreRules(root), files::IndexFileLimit, {});
  return std::make_shared<const std::vector<std::string>>(std::move(w.files));
}

}  // namespace kestrava::app
