#pragma once
// Helpers shared by the git module's files.
#include <string_view>

namespace kestrava::git {

// Without the white space around it, as git's outputs are compared and shown.
std::string_view trimSpace(std::string_view s);

}  // namespace kestrava::git
