/*
 * Walks the face runs of a display text, clips each to the range asked for, and turns the parts
 * into a width or into encoded style spans. Run ends and ranges are byte offsets; objects and
 * style spans count code points.
 */
#include "editor/view/face_runs.h"

#include <algorithm>

#include "base/utf8.h"
#include "kit/shaper.h"

namespace kestrava::editor {

namespace {

std::string_view cut(std::string_view s, int64_t from, int64_t to) {
  from = std::clamp<int64_t>(from, 0, int64_t(s.size()));
  to = std::clamp<int64_t>(to, from, int64_t(s.size()));
  return s.substr(size_t(from), size_t(to - from));
}

}  // namespace

// An object run counts its width once per character, not per byte: one U+FFFC in an object run of
// width 30 adds 30, though it is three bytes long.
float runsWidth(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to,
                FnRef<charWidths&(uint8_t face)> widthsOf) {
  if (runs.empty()) return widthsOf(0).width(cut(disp, from, to));
  float sum = 0;
  int64_t start = 0;
  for (const faceRun& r : runs) {
    const int64_t a = std::max(start, from), b = std::min(r.end, to);
    start = r.end;
    if (a >= b) continue;
    std::string_view part = cut(disp, a, b);
    if (r.obj > 0)
      sum += r.obj * float(utf8::RuneCount(part));
    else
      sum += widthsOf(r.face).width(part);
  }
  // Text past the last run is face 0.
  if (start < to) sum += widthsOf(0).width(cut(disp, std::max(start, from), to));
  return sum;
}

std::string spansIn(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to,
                    const spanLook& look, std::vector<kit::StyleSpan>& scratch) {
  if (runs.empty()) return {};
  scratch.clear();
  bool styled = false;
  int64_t start = 0;
  int end = 0;  // code points from `from`
  for (const faceRun& r : runs) {
    const int64_t a = std::max(start, from), b = std::min(r.end, to);
    start = r.end;
    if (a >= b) continue;
    kit::StyleSpan s;
    s.start = end;
    // Shaping wants code points, so bytes are counted as characters here: 中 moves `end` by one.
    end += int(utf8::RuneCount(cut(disp, a, b)));
    s.end = end;
    if (r.face & faceBold) s.weight = boldWeight(look.weight);
    s.italic = (r.face & faceItalic) != 0;
    if (r.obj > 0) {
      s.hasObject = true;
      s.object = {r.obj, look.ascent, look.descent};
    }
    styled = styled || r.face != 0 || s.hasObject;
    scratch.push_back(s);
  }
  // Runs without bold, italic or object need no spans, so the result is empty.
  if (!styled) return {};
  return kit::Shaper::EncodeSpans(scratch);
}

}  // namespace kestrava::editor
