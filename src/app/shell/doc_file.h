#pragma once
// Reading a file into what a document needs: its kind, its text as a buffer in the
// encoding found, or its bytes for a viewer. Any thread; touches no App.
#include <memory>
#include <string>

#include "base/error.h"
#include "editor/document/buffer.h"
#include "files/encoding.h"
#include "files/kinds.h"

namespace kestrava::app {

// The most bytes of a file a document holds; a longer file opens read-only and cut.
inline constexpr int64_t kDocLimit = int64_t(32) << 20;

struct docFile {
  files::detected kind{files::fileKind::Text, {}};
  bool viewer = false;  // not edited as text: raw holds the bytes, buf is empty
  std::shared_ptr<editor::Buffer> buf;
  files::fileEncoding enc = files::fileEncoding::UTF8;
  int64_t size = 0;
  bool truncated = false;
  std::string raw;
};

// The file at path, read at most kDocLimit bytes (whole characters of its encoding).
// Refuses folders ("%s 是一个目录") and anything else that is not a regular file ("%s 不是
// 普通文件"), so a FIFO never blocks; text in no known encoding gives "无法识别该文件的编码
// （试过 UTF-8 / UTF-16 / GBK）".
Result<docFile> readDocFile(const std::string& path);

// Whether the kind is edited as text (plain text, Markdown, SVG source).
bool editedAsText(files::fileKind k);

}  // namespace kestrava::app
