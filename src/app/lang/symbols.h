#pragma once
// The go-to-symbol search's pure steps: a symbol kind's label and the palette rows of a
// workspace/symbol answer. Pure functions, any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette/palette_state.h"
#include "lsp/protocol.h"

namespace kestrava::app {

// The Chinese label of a protocol symbol kind ("符号" for the kinds without one of their own).
std::string_view kindName(int64_t kind);

// Location rows of the symbols whose file lies inside root, in order: the file is the
// location's URI, else the symbol's targetUri; the label is the kind and the path relative
// to root, the hint that path and the container, the text the name.
std::vector<paletteItem> symbolRows(const std::vector<lsp::SymbolInformation>& symbols, std::string_view root);

}  // namespace kestrava::app
