#pragma once
// The documentation texts of one Go package, selected and ordered as go/doc does: exported
// declarations only; constant groups, variable groups, functions, then types, each type
// followed by its constant groups, variable groups and constructors.
#include <string>
#include <vector>

#include "godoc/reader.h"

namespace kestrava::godoc {

// The doc comment texts (as commentText gives them, empty ones included) of the package
// made of `files`, which must be in file-name order: later type declarations replace
// earlier ones, and of several functions with one name the first with a doc comment counts.
std::vector<std::string> packageDocs(const std::vector<fileDecls>& files);

}  // namespace kestrava::godoc
