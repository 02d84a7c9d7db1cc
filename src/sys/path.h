#pragma once
// Lexical path arithmetic on "/" paths; nothing here touches the file system.
#include <string>
#include <string_view>

namespace kestrava::sys {

// The shortest equivalent path: repeated separators, "." elements and ".." elements after a
// name removed, no trailing separator except for "/" itself; "." for an empty path.
std::string CleanPath(std::string_view p);

// The cleaned path, made absolute against the working folder when it is relative.
std::string AbsPath(std::string_view p);

// a and b joined with one separator and cleaned; an empty part is left out.
std::string JoinPath(std::string_view a, std::string_view b);

// Everything before the last element, cleaned ("." for a bare name).
std::string DirName(std::string_view p);

// The last element after trailing separators are removed ("/" for the root, "." for empty).
std::string BaseName(std::string_view p);

}  // namespace kestrava::sys
