/*
 * Builds the SVG text of each file type glyph. Most glyphs are fixed shape elements from a table,
 * wrapped in a shared 16 by 16 root element when asked for; the gear is computed from angles and
 * radii instead. Shapes are painted in currentColor, so one picture can be tinted differently per
 * file type and look. Nothing is cached here: each call builds a new string.
 */
#include "look/file_glyphs.h"

#include <cmath>
#include <numbers>
#include <string_view>

#include "base/format.h"
#include "look/svg_text.h"

namespace kestrava::look {
namespace {

// Indexed by the value of FileGlyph, so the order must follow the enum. Neighbouring string
// literals without a comma join into one glyph; a comma lost between two glyphs would merge them,
// shift those after it by one and leave the last entry empty, all without a compile error.
constexpr std::string_view kGlyphBodies[kFileGlyphCount] = {
    // folder
    R"(<path fill="currentColor" d="M1.6 3.4c0-.5.4-.9.9-.9h3.2l1.4 1.6h6.4c.5 0 .9.4.9.9v7.2c0 .5-.4.9-.9.9H2.5c-.5 0-.9-.4-.9-.9z"/>)",
    // document
    R"(<path fill="currentColor" d="M3.6 1.6h5.2l3.6 3.6v9.2H3.6zm5.4.9v3h3z"/>)",
    // code
    R"(<path fill="currentColor" d="M6.1 3.9 1.9 8.1l4.2 4.2 1.1-1.1L4.1 8.1l3.1-3.1zm3.8 0-1.1 1.1 3.1 3.1-3.1 3.1 1.1 1.1 4.2-4.2z"/>)",
    // image
    R"(<rect x="2" y="3.2" width="12" height="9.6" rx="1.6" fill="none" stroke="currentColor" stroke-width="1.4"/>)"
    R"(<circle cx="5.8" cy="6.6" r="1.1" fill="currentColor"/>)"
    R"(<path fill="currentColor" d="m3 12.4 3.2-3.9 2.2 2.6 1.8-2.1 2.5 3.4z"/>)",
    // archive
    R"(<path fill="currentColor" d="M1.5 2.6h13l.8 2.2H.7z"/>)"
    R"(<path fill="none" stroke="currentColor" stroke-width="1.4" d="M2.6 6h10.8v7.2c0 .4-.4.8-.8.8H3.4c-.5 0-.8-.4-.8-.8z"/>)"
    R"(<path fill="none" stroke="currentColor" stroke-width="1.3" d="M8 6.2v1.6M8 9.2v1.6M8 12.2v1.2"/>)",
    // gear: generated
    "",
    // database
    R"(<ellipse cx="8" cy="3.9" rx="4.8" ry="1.8" fill="currentColor"/>)"
    R"(<path fill="currentColor" d="M3.2 5.2v3c0 1 2.2 1.8 4.8 1.8s4.8-.8 4.8-1.8v-3c0 1-2.2 1.8-4.8 1.8S3.2 6.2 3.2 5.2z"/>)"
    R"(<path fill="currentColor" d="M3.2 9.4v2.7c0 1 2.2 1.8 4.8 1.8s4.8-.8 4.8-1.8V9.4c0 1-2.2 1.8-4.8 1.8S3.2 10.4 3.2 9.4z"/>)",
    // terminal
    R"(<rect x="1.6" y="2.8" width="12.8" height="10.4" rx="1.8" fill="none" stroke="currentColor" stroke-width="1.4"/>)"
    R"(<path fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round" d="m4.5 6.1 2 1.9-2 1.9M8.4 10.1h3.1"/>)",
    // hash
    R"(<path fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" d="M6.4 3.2 4.8 12.8M11 3.2 9.4 12.8M3.2 6h9.6M2.6 9.9h9.6"/>)",
    // braces
    R"(<path fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" d="M6.2 3.4c-1.7 0-1.7 1.3-1.7 2.5S4.1 8 2.4 8c1.7 0 2.1 1 2.1 2.1s0 2.5 1.7 2.5M9.8 3.4c1.7 0 1.7 1.3 1.7 2.5S11.9 8 13.6 8c-1.7 0-2.1 1-2.1 2.1s0 2.5-1.7 2.5"/>)",
    // text page
    R"(<path fill="none" stroke="currentColor" stroke-width="1.4" d="M3.2 1.9h5.6l3 3v9.2H3.2z"/>)"
    R"(<path fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" d="M8.6 6.4v4M6.8 8.6l1.8 1.9 1.8-1.9"/>)",
    // branch
    R"(<g fill="none" stroke="currentColor" stroke-width="1.4">)"
    R"(<circle cx="4.6" cy="4" r="1.7"/><circle cx="4.6" cy="12" r="1.7"/><circle cx="11.4" cy="6" r="1.7"/>)"
    R"(<path d="M4.6 5.7v4.6M11.4 7.7c0 2.5-2.6 2.4-4.6 3.1"/></g>)",
    // padlock
    R"(<path fill="none" stroke="currentColor" stroke-width="1.5" d="M5.1 7.2V5.4a2.9 2.9 0 0 1 5.8 0v1.8"/>)"
    R"(<rect x="3.2" y="7.2" width="9.6" height="7" rx="1.8" fill="none" stroke="currentColor" stroke-width="1.5"/>)",
    // cube
    R"(<path fill="none" stroke="currentColor" stroke-width="1.4" stroke-linejoin="round" d="M8 1.6 14 5v6L8 14.4 2 11V5z"/>)"
    R"(<path fill="none" stroke="currentColor" stroke-width="1.4" stroke-linejoin="round" d="m2 5 6 3.4L14 5M8 8.4v6"/>)",
};

// The attributes of the root element without the tag itself, so that the gear can append its fill
// rule before the element is opened.
constexpr std::string_view kGlyphRoot = "width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"";

// One path command with absolute coordinates. Points can be joined without a separator because
// each starts with its command letter.
std::string point(char cmd, double x, double y) { return cmd + FormatFloatG(x) + " " + FormatFloatG(y); }

}  // namespace

std::string fileGlyphSVG(FileGlyph g) {
  // The gear's table entry is empty and would give a picture without any shape, so it has to
  // branch off before the lookup.
  if (g == FileGlyph::Gear) return gearSVG();
  // The index is not checked: g must be one of the declared enumerators.
  return svgOpen(kGlyphRoot) + std::string(kGlyphBodies[int(g)]) + "</svg>";
}

std::string gearSVG() {
  std::string d;
  // Sixteen corners at alternating radii make eight teeth. Corner 0 lies at (8 + 7, 8) = (15, 8),
  // corner 1 at 22.5 degrees on the inner radius, about (12.62, 9.91).
  for (int i = 0; i < 16; ++i) {
    // Steps of 22.5 degrees from the positive x axis towards positive y; teeth on even i.
    const double angle = double(i) * std::numbers::pi * 0.125;
    // The outer radius of 7 around the centre 8 keeps the wheel between 1 and 15, inside the 16
    // unit view box.
    const double radius = i % 2 == 0 ? 7 : 5;
    d += point(i == 0 ? 'M' : 'L', 8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
  }
  // Closes the outline before the hole begins its own subpath.
  d += "z";
  // The hole is a circle of radius 2.3 around (8, 8): it starts at x = 8 - 2.3 = 5.7, runs a half
  // circle 4.6 to the right and another back. Two arcs are needed because SVG leaves out an arc
  // whose start and end are the same point.
  d += Sprintf("M%g 8a%g %g 0 1 0 %g 0a%g %g 0 1 0 %g 0z", 5.7, 2.3, 2.3, 4.6, 2.3, 2.3, -4.6);
  // A line from the centre outwards crosses the hole's edge and the wheel's edge, an even count,
  // so the middle stays unpainted. Both contours must therefore stay in one path element.
  std::string out = svgOpen(std::string(kGlyphRoot) + " fill=\"currentColor\" fill-rule=\"evenodd\"");
  return out + "<path d=\"" + d + "\"/></svg>";
}

}  // namespace kestrava::look
