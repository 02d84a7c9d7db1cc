#pragma once
// The built-in colours of the editor palettes, as hex texts.
#include <array>
#include <string_view>

#include "editor/syntax/tokens.h"

namespace kestrava::editor::palette {

struct pair {
  std::string_view dark, light;
};

// Diagnostics and change markers, in the Theme's field order from Error to Modified.
inline constexpr std::array<pair, 7> marks = {{
    {"#f85149", "#d1242f"},  // Error
    {"#d29922", "#9a6700"},  // Warning
    {"#58a6ff", "#0969da"},  // Info
    {"#8b949e", "#6e7781"},  // Hint
    {"#5ecc71", "#0dbe4e"},  // Added
    {"#ff6762", "#ff2e3f"},  // Deleted
    {"#69b1ff", "#009fff"},  // Modified
}};

// Token colours by kind; empty for the kinds drawn in the Text colour.
inline constexpr std::array<pair, syntax::TokenKindCount> tokens = {{
    {"", ""},                // plain
    {"#ff7b72", "#cf222e"},  // keyword
    {"#ffa657", "#953800"},  // type
    {"#d2a8ff", "#8250df"},  // function
    {"", ""},                // variable
    {"#79c0ff", "#0550ae"},  // property
    {"#79c0ff", "#0550ae"},  // constant
    {"#79c0ff", "#0550ae"},  // number
    {"#a5d6ff", "#0a3069"},  // string
    {"#79c0ff", "#0550ae"},  // escape
    {"#7ee787", "#116329"},  // regexp
    {"#8b949e", "#6e7781"},  // comment
    {"#ff7b72", "#cf222e"},  // operator
    {"", ""},                // punctuation
    {"#7ee787", "#116329"},  // tag
    {"#79c0ff", "#0550ae"},  // attribute
    {"#d2a8ff", "#8250df"},  // meta
    {"#79c0ff", "#0550ae"},  // heading
    {"", ""},                // emphasis
    {"", ""},                // strong
    {"#a5d6ff", "#0a3069"},  // link
    {"#a5d6ff", "#0a3069"},  // code
    {"#7ee787", "#116329"},  // inserted
    {"#ffa198", "#82071e"},  // deleted
    {"#f85149", "#d1242f"},  // invalid
}};

}  // namespace kestrava::editor::palette
