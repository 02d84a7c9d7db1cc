#pragma once
// One open document: a tab of the workbench, from its opening until its tab closes or the
// workspace changes. UI thread only; background tasks keep the path, never the Doc.
#include <memory>
#include <string>

#include "editor/core/state.h"
#include "editor/document/buffer.h"

namespace kestrava::app {

struct Doc {
  std::string path;  // as opened (absolute through OpenFile): the tab's identity
  std::shared_ptr<editor::Buffer> buf;
  editor::State st;  // every document has one; a viewer's is read-only over an empty buffer
};

}  // namespace kestrava::app
