#pragma once
// The settings dialog: a working copy of the settings edited with a live preview, its
// navigation with search, the fixed pages and the font drop-downs. UI thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/frame.h"
#include "lsp/languages.h"

namespace kestrava::app {

// Pages 0 to 3 are the fixed ones; 4 + i is the page of row i of the language table.
inline constexpr int64_t settingsPageCount = 4;

struct settingsLangEntry {
  int64_t page = 0;
  lsp::Language row;
};

// What the navigation lists for the current search text.
struct settingsNav {
  std::vector<int64_t> pages;  // fixed pages, in order
  std::vector<settingsLangEntry> langs;
};

// The choice lists of the pages.
inline constexpr int editorFontSizes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24};
inline constexpr int uiFontSizes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
inline constexpr float lineHeights[] = {1.3f, 1.4f, 1.5f, 1.7f};

// A drop-down of the default label and the families, bound to family ("" for the default);
// an uninstalled family is shown by name and kept until a choice. True on a choice.
bool fontSelect(kit::Frame& f, std::string& family, const std::vector<std::string>& families,
                std::string_view defaultLabel);
// A drop-down of the sizes, showing size rounded to an integer; a choice stores its size.
bool fontSizeSelect(kit::Frame& f, float& size, std::span<const int> sizes);

}  // namespace kestrava::app
