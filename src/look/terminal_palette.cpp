/*
 * Holds two sets of 16 terminal colours, kept for the life of the program so that the returned
 * reference stays valid.
 */
#include "look/terminal_palette.h"

namespace kestrava::look {
namespace {

std::array<kit::Color, 16> palette(const std::array<const char*, 16>& hex) {
  std::array<kit::Color, 16> out;
  for (size_t i = 0; i < hex.size(); ++i) out[i] = kit::Hex(hex[i]);
  return out;
}

}  // namespace

const std::array<kit::Color, 16>& TerminalPalette(bool dark) {
  // The first call parses both sets, whichever is asked for. A colour's position is its index in
  // the result, so the order must stay.
  static const auto darkSet = palette({"#3F4451", "#F05050", "#98C379", "#E5C07B", "#61AFEF", "#C678DD", "#56B6C2", "#BBBBBB",
                                       "#7F848E", "#FF8A94", "#B5E890", "#FFD68A", "#8CC8FF", "#E0A3F2", "#7FD4E0", "#FFFFFF"});
  static const auto lightSet = palette({"#24292F", "#B3261E", "#1A6B2F", "#7A5200", "#0A58C2", "#8E3DB8", "#0E6B78", "#6E7781",
                                        "#656D76", "#C4161C", "#0B6E2D", "#8A5A00", "#0550AE", "#9232BD", "#0B7285", "#1F2328"});
  return dark ? darkSet : lightSet;
}

}  // namespace kestrava::look
