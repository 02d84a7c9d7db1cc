#pragma once
// One workspace file as replace across files reads and writes it: resolved so that a
// committed link can neither lead the replacement out of the workspace nor reach one file
// twice, read without ever blocking on something that is not a regular file, written
// back in its own encoding without a moment in which it is half written.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "files/encoding.h"

namespace kestrava::files {

enum class fileStatus { Ok, Outside, Unreadable, TooLarge, NotText };

struct replaceFile {
  fileStatus status = fileStatus::Unreadable;
  std::string real;  // the resolved path: the file's identity (Ok, TooLarge, NotText)
  decoded text;      // Ok
  std::string error;  // Unreadable: why
};

// The real path of a path, or the path itself when it cannot be resolved.
std::string realOrSelf(const std::string& path);

// Whether path is root or lies below it; both are taken as written.
bool inside(std::string_view root, std::string_view path);

// Reads root/rel. realRoot is root's real path: a link must resolve inside it. sizeLimit
// < 0 reads any size.
replaceFile readReplaceFile(const std::string& root, const std::string& realRoot, const std::string& rel,
                            int64_t sizeLimit);

// Writes text in enc over the resolved path real (its mode kept); refused when a folder
// on the way has been turned into a link since the file was resolved.
Result<void> writeReplaceFile(const std::string& real, std::string_view text, fileEncoding enc);

}  // namespace kestrava::files
