#pragma once
// One open document: a tab of the workbench, from its opening until its tab closes or the
// workspace changes. UI thread only; background tasks keep the path (or a weak_ptr),
// never a raw pointer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/doc_watch.h"
#include "editor/core/state.h"
#include "editor/document/buffer.h"
#include "editor/view/marks.h"
#include "files/encoding.h"
#include "files/kinds.h"
#include "kit/image.h"
#include "lsp/protocol.h"
#include "task/problem.h"

namespace kestrava::app {

using task::Problem;
struct decorMemo;  // run/breakpoints.cpp

struct Doc {
  std::string path;  // as first opened (absolute through OpenFile): the tab's identity
  std::string uri;   // the path as a file URI, for the language server
  std::shared_ptr<editor::Buffer> buf;  // a viewer's is empty
  editor::State st;  // every document has one; a viewer's is read-only
  files::fileEncoding enc = files::fileEncoding::UTF8;  // written back in it
  bool truncated = false;  // larger than 32 MiB: only the first 32 MiB were read
  files::fileKind kind = files::fileKind::Text;
  std::string fmtKey;  // the catalogue key of the detected format, "" for plain text
  int64_t size = 0;    // the file's size when opened
  bool preview = false;  // the viewer shows the rendered form
  std::string raw;     // the file's bytes, viewer kinds only
  kit::Image img;      // an image document's decoded bitmap, empty when none
  kit::Image svg;      // an SVG document's picture as last parsed, empty when none
  float zoom = 0;      // the picture's scale: 0 fits it to the area, else its factor
  // Its language server's view: didOpen sent to the current server, the buffer version
  // last sent (0 = none) and the snapshot of that version, the newest buffer version known
  // to hold that same text (edits that cancel out send nothing, so the server's version
  // stays behind the buffer's), the last published diagnostics as received and as problem
  // rows, and the generation of the newest inlay request.
  bool opened = false;
  uint64_t sent = 0;
  uint64_t same = 0;
  editor::Snapshot prev;
  std::vector<lsp::Diagnostic> diags;
  std::vector<Problem> problems;
  int64_t inlayGen = 0;
  std::optional<docWatch> watch;  // absent while the file is not watched
  // Local history: when the current unsaved version was first seen (0 while unmodified),
  // the buffer version seen last, when the latest save or auto snapshot was started and the
  // version it holds, and whether the pending list may hold an entry of the document.
  int64_t dirtyAt = 0;
  uint64_t dirtyVer = 0;
  int64_t lastSnapAt = 0;
  uint64_t snapVer = 0;
  bool pendingListed = false;
  // The test functions' lines (from 0) and names, and the buffer version they were found
  // in; none until the first scan.
  std::optional<std::map<int, std::string>> testFuncs;
  uint64_t testVer = 0;
  // Coverage colouring of the lines, handed to the editor on every frame.
  std::vector<editor::LineBackground> coverBG;
  // What the decoration step last built the editor's marks and backgrounds from.
  std::shared_ptr<decorMemo> decor;
};

}  // namespace kestrava::app
