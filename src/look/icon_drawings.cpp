/*
 * Holds the drawings of the line icons and turns a drawing's body into a full SVG document. The
 * table stores only the inner shapes; iconSVG wraps them in an svg element whose attributes set
 * the grid, stroke and caps once for all of them. Shapes therefore inherit an outline without
 * fill, and a shape that must be solid sets its own black fill.
 */
#include "look/icon_drawings.h"

#include "look/svg_text.h"

namespace kestrava::look {
namespace {

constexpr IconDrawing kIcons[] = {
    {"folder", R"(<path d="M3 8a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"},
    {"refresh", R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M20 3.5V8h-4.5"/>)"},
    {"collapse", R"(<path d="M8 5l4 4 4-4"/><path d="M8 19l4-4 4 4"/>)"},
    {"expand", R"(<path d="M8 10l4-4 4 4"/><path d="M8 14l4 4 4-4"/>)"},
    {"plus", R"(<path d="M12 5v14"/><path d="M5 12h14"/>)"},
    {"outline", R"(<path d="M4 6h3"/><path d="M10 6h10"/><path d="M4 12h3"/><path d="M10 12h10"/>)"
                R"(<path d="M4 18h3"/><path d="M10 18h10"/>)"},
    {"chevron", R"(<path d="M9.5 6.5l6 5.5-6 5.5"/>)"},
    {"locate", R"(<circle cx="12" cy="12" r="6.5"/><circle cx="12" cy="12" r="1.8" fill="black"/>)"
               R"(<path d="M12 2.5v3"/><path d="M12 18.5v3"/><path d="M2.5 12h3"/><path d="M18.5 12h3"/>)"},
    {"build", R"(<path d="M13.5 3.5l7 7-2.5 2.5-7-7z"/><path d="M11.5 9.5L4 17l2.5 2.5 7.5-7.5"/>)"},
    {"run", R"(<path d="M8.5 5.5l10 6.5-10 6.5z" fill="black"/>)"},
    {"test",
     R"(<path d="M9 3.5h6"/>)"
     R"(<path d="M10 3.5v6.2L4.8 18.2A1.8 1.8 0 0 0 6.3 21h11.4a1.8 1.8 0 0 0 1.5-2.8L14 9.7V3.5"/>)"},
    {"stop", R"(<path d="M7.5 7.5h9v9h-9z" fill="black"/>)"},
    {"clear", R"(<path d="M4 7h16"/><path d="M9.5 7V5h5v2"/><path d="M6.5 7l1 13h9l1-13"/>)"},
    {"hide", R"(<path d="M6 9l6 6 6-6"/>)"},
    {"panel", R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M3.5 15h17"/>)"},
    {"continue", R"(<path d="M8 5v14"/><path d="M13 6l7 6-7 6z" fill="black"/>)"},
    {"over", R"(<path d="M4 11.5h10.5"/><path d="M11.5 8l3.5 3.5-3.5 3.5"/>)"
             R"(<circle cx="18" cy="17.5" r="1.6" fill="black"/>)"},
    {"into", R"(<path d="M12 4v9"/><path d="M8 9.5l4 4 4-4"/><path d="M6 19h12"/>)"},
    {"out", R"(<path d="M12 20V11"/><path d="M8 14.5l4-4 4 4"/><path d="M6 5h12"/>)"},
    {"close", R"(<path d="M7 7l10 10"/><path d="M17 7L7 17"/>)"},
    {"error", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5h.01"/>)"},
    {"warning", R"(<path d="M12 3.8l9.2 16.4H2.8z"/><path d="M12 9.5v4.5"/><path d="M12 17.2h.01"/>)"},
    {"debug", R"(<path d="M12 4.5a3 3 0 0 1 3 3v2a3 3 0 0 1-6 0v-2a3 3 0 0 1 3-3z"/><path d="M6 12h12"/>)"
              R"(<path d="M8 19l2.5-3"/><path d="M16 19l-2.5-3"/>)"},
    {"output", R"(<path d="M4.5 7h15"/><path d="M4.5 12h10"/><path d="M4.5 17h6"/>)"},
    {"terminal", R"(<rect x="3" y="4.5" width="18" height="15" rx="2"/><path d="M7.5 10l2.5 2.5-2.5 2.5"/>)"
                 R"(<path d="M12.5 15.5h4"/>)"},
    {"breakpoint", R"(<circle cx="12" cy="12" r="5.5" fill="black"/>)"},
    {"coverage",
     R"(<path d="M3.5 19.5h17"/><path d="M7 19.5V13"/><path d="M12 19.5V8"/><path d="M17 19.5V11"/>)"},
    {"search", R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5l5 5"/>)"},
};

}  // namespace

std::span<const IconDrawing> iconDrawings() { return kIcons; }

// The body goes in as it is, without escaping or checking, so it must be well-formed SVG. For plus
// the result is the opening tag, the two crossing paths and the closing tag.
std::string iconSVG(std::string_view body) {
  std::string out = svgOpen(
      "viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\"");
  out += body;
  return out + "</svg>";
}

}  // namespace kestrava::look
