#pragma once
// Helpers shared by the editor tests: UTF-8 spelling, written bytes, texts with marked
// positions, and printers so that a failed comparison reads like the code.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "editor/document/buffer.h"

namespace kestrava::editor {

// Printers found by GoogleTest through argument-dependent lookup.
inline void PrintTo(const Pos& p, std::ostream* os) { *os << "{Line " << p.Line << ", Col " << p.Col << "}"; }
inline void PrintTo(const Edit& e, std::ostream* os) {
  *os << "{[" << e.Start << ", " << e.End << ") -> " << Quote(e.Text) << "}";
}
inline void PrintTo(const Change& c, std::ostream* os) {
  *os << "{old [" << c.OldStart << ", " << c.OldEnd << "), new [" << c.NewStart << ", " << c.NewEnd << ")}";
}
inline void PrintTo(const change& c, std::ostream* os) {
  *os << "{old [" << c.oldStart << ", " << c.oldEnd << ") lines " << c.oldLine << ".." << c.oldEndLine
      << ", new [" << c.newStart << ", " << c.newEnd << ") lines " << c.newLine << ".." << c.newEndLine
      << "}";
}
inline void PrintTo(const sel& s, std::ostream* os) {
  *os << "{anchor " << s.anchor << ", head " << s.head << ", goal " << s.goal << ", id " << s.id << "}";
}
inline void PrintTo(Stick s, std::ostream* os) {
  *os << (s == Stick::After ? "Stick::After" : "Stick::Before");
}

namespace testing {

// UTF-8 of a list of code points, so cases can spell out marks and joiners.
inline std::string u8(std::u32string_view s) {
  std::string out;
  for (char32_t r : s) utf8::AppendRune(out, r);
  return out;
}

// Everything a buffer or snapshot writes, as one string.
template <typename T>
std::string written(const T& b) {
  std::string out;
  rope::WriteResult r = b.WriteTo([&](std::string_view p) {
    out.append(p);
    return rope::WriteResult{int64_t(p.size())};
  });
  return out;
}

// A text with positions marked inside it: "^" marks an offset, "[" and "]" a range.
// The marks are not part of the text; offsets count the bytes of the text without them.
struct annotated {
  std::string text;
  std::vector<int64_t> points;
  std::vector<std::pair<int64_t, int64_t>> ranges;
};

inline annotated annotate(std::string_view marked) {
  annotated out;
  std::vector<int64_t> open;
  for (char c : marked) {
    int64_t at = int64_t(out.text.size());
    if (c == '^') {
      out.points.push_back(at);
    } else if (c == '[') {
      open.push_back(at);
    } else if (c == ']' && !open.empty()) {
      out.ranges.push_back({open.back(), at});
      open.pop_back();
    } else {
      out.text.push_back(c);
    }
  }
  return out;
}

}  // namespace testing
}  // namespace kestrava::editor
