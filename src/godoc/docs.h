#pragma once
// The documentation collector: the doc comment texts of a standard-library package, read
// from the Go installation's sources, for translating them ahead of need.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::godoc {

// The packages whose documentation is translated ahead of need, in this order.
inline constexpr std::string_view PreheatPackages[] = {
    "fmt",          "strings",         "strconv",         "errors",      "time",        "os",
    "io",           "bufio",           "bytes",           "sort",        "slices",      "maps",
    "math",         "math/rand",       "path",            "path/filepath", "unicode",   "unicode/utf8",
    "sync",         "context",         "log",             "regexp",      "encoding/json", "encoding/base64",
    "encoding/hex", "net/url",         "net/http",        "flag",        "os/exec",     "reflect",
    "hash/crc32",   "crypto/md5",      "crypto/sha1",     "crypto/sha256", "compress/gzip", "archive/zip"};

// The documentation texts of the standard-library package `path` ("fmt", "net/http") under
// the Go root `root` (its "src" folder; relative to the working folder when root is empty),
// selected and ordered as go/doc does (package_docs.h): each trimmed, empty and repeated
// texts left out. Files ending in "_test.go" are not read, build constraints are not looked
// at, and several packages in one folder come in name order. Fails when the path is not a
// standard one ("%s 不是标准库包（第一版只预热标准库）"), the folder cannot be read, or a file
// is not Go. Any thread.
Result<std::vector<std::string>> Docs(std::string_view path, std::string_view root);

// The Go root: GOROOT when set and not empty, else what `go env GOROOT` prints when `go` is
// on PATH, else "". Starts a child process in the second case; call it off the UI thread.
std::string GoRoot();

// The key form of a documentation text: its runs of non-blank characters (Unicode white
// space) joined with one blank.
std::string NormKey(std::string_view text);

}  // namespace kestrava::godoc
