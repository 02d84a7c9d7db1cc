/*
 * Writes the opening svg tag and escapes attribute values; svgOpen copies its attributes
 * unescaped, so a value needing it must pass through xmlAttr first.
 */
#include "look/svg_text.h"

namespace kestrava::look {

std::string svgOpen(std::string_view attrs) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
  out += attrs;
  out += '>';
  return out;
}

std::string xmlAttr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kestrava::look
