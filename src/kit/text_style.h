#pragma once
// Font selection and styled runs for the text shaper.
#include <string>
#include <vector>

namespace kestrava::kit {

struct TextStyle {
  std::string family;  // empty: the theme's UI family
  float size = 13;
  int weight = 400;  // CSS weights: 400 normal, 700 bold
  bool italic = false;
  std::vector<std::string> features;  // OpenType features such as "tnum"
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A font as a host asks for it; the fields a shaper does not use are carried for the views
// that pass them on. An empty family and a size that is not positive mean the user's defaults.
struct Font {
  std::string family;
  float size = 0;
  int weight = 400;
  bool italic = false;
  std::vector<std::string> features;
  std::string language;
  float lineHeight = 0;  // a factor of the size; not positive: the view's default
  bool thicken = false;
  bool antialiased = true;
  friend bool operator==(const Font&, const Font&) = default;
};

// An object laid out inline, in place of the characters of its span.
struct InlineObject {
  float width = 0, ascent = 0, descent = 0;
  friend bool operator==(const InlineObject&, const InlineObject&) = default;
};

// A styled run over the code points [start, end) of a paragraph; fields left at -1 or
// false keep the paragraph's style.
struct StyleSpan {
  int start = 0, end = 0;
  int weight = -1;
  bool italic = false;
  bool hasObject = false;
  InlineObject object{};
  friend bool operator==(const StyleSpan&, const StyleSpan&) = default;
};

struct FontMetrics {
  float ascent = 0, descent = 0;
  float height() const { return ascent + descent; }
};

struct FontFamily {
  std::string name;
  bool monospaced = false;
};

}  // namespace kestrava::kit
