#pragma once
// The two built-in logo pictures, PNG files of 256 by 256 pixels built into the program
// (data/logo-dark.png and data/logo-light.png). Constant; any thread may read them.
#include <string_view>

namespace kestrava::look {

// A white tile with a black mark, for dark looks.
std::string_view darkLogoPNG();
// A black tile with a white mark, for light looks.
std::string_view lightLogoPNG();

}  // namespace kestrava::look
