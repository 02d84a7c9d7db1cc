#pragma once
// Loading a file straight into a rope. The bytes are read in pieces and go into the
// leaves in one copy, with "\r\n" and "\r" breaks turned into "\n" on the way and the
// form of every break recorded; large files are built on several threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "rope/node.h"

namespace kestrava::rope {

// The form a break had in the file, one byte per "\n" of the loaded text.
inline constexpr char FormLF = 'n';
inline constexpr char FormCRLF = 'c';
inline constexpr char FormCR = 'r';

// The forms of all breaks of a text, in order.
struct BreakForms {
  int64_t count = 0;      // breaks
  int64_t crlf = 0;       // of them FormCRLF
  int64_t cr = 0;         // of them FormCR
  char uniform = FormLF;  // the form of every break when `list` is empty
  std::string list;       // one form per break when they are not all alike

  // The forms as one string of `count` bytes.
  std::string String() const { return list.empty() ? std::string(size_t(count), uniform) : list; }
  // Appends n breaks of one form.
  void add(char form, int64_t n);
  // Appends the forms of the breaks that follow.
  void append(const BreakForms& o);
};

struct LoadOptions {
  // The most bytes read; a longer file is cut back to a whole character at or below it.
  int64_t limit = int64_t(32) << 20;
  // Files of at least this many bytes are built in pieces, on several threads.
  int64_t parallelFrom = int64_t(4) << 20;
  // The file bytes of one piece: what fills one slab with its leaves, so that only
  // the last piece leaves a slab part empty.
  int64_t pieceSize = (int64_t(2) << 20) - (int64_t(40) << 10);
  // The most threads a build uses (0: as many as the machine has, up to 8; 1: the file
  // is built whole, as Build would).
  int threads = 0;
  // Bytes read from the file at a time (each thread keeps a staging area of about this).
  size_t readSize = size_t(64) << 10;
  // Called once the size is known, before any byte is read (tests change the file here).
  std::function<void()> beforeRead;
};

struct Loaded {
  NodePtr root;      // the text with "\n" breaks only
  BreakForms forms;  // the form of each break
  int64_t size = 0;  // the file's size when it was opened
  bool cut = false;  // the file was longer than the limit
};

// Error kinds of LoadFile besides the system's own failures.
inline constexpr std::string_view NotRegularKind = "notRegular";
inline constexpr std::string_view ShortReadKind = "shortRead";

// Reads a regular file into a rope. A folder, a FIFO or a device, a file that cannot be
// opened or read, and one that ends before its size said (it shrank meanwhile) give an
// error and no rope.
Result<Loaded> LoadFile(const std::string& path, const LoadOptions& opts = {});

}  // namespace kestrava::rope
