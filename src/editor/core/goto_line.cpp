/*
 * Turns the typed text of the go-to-line bar into a position and moves the caret there. target
 * trims the text, takes off one leading sign, splits at the first colon and parses both halves; it
 * then clamps the line and walks the line's code points to find a byte column. jumpGoToLine adds
 * that column to the line's start offset and closes the bar only if a position came back. Only the
 * jump changes the editor.
 */
#include "editor/core/goto_line.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::editor {

namespace {

// Works in code points from both ends, so multi-byte spaces are stripped too. The result is a view
// into the argument and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_prefix(size_t(d.size));
  }
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeLastRune(s);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_suffix(size_t(d.size));
  }
  return s;
}

// A decimal integer with an optional sign; none when malformed or beyond 64 bits.
std::optional<int64_t> parseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate downwards so that the most negative value fits too.
  int64_t v = 0;
  constexpr int64_t low = std::numeric_limits<int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Checks before multiplying that v * 10 - d stays at or above low. Division truncates towards
    // zero, which rounds this negative bound up: with v = -922337203685477580, d = 8 passes and
    // gives exactly low, while d = 9 is refused.
    if (v < (low + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (!negative) {
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
    if (v == low) return std::nullopt;
    v = -v;
  }
  return v;
}

}  // namespace

std::optional<Pos> target(const goToLine& g, const Editor& e) {
  std::string_view t = trim(g.text);
  if (t.empty()) return std::nullopt;
  const rope::Text& text = e.view.text;
  // The head is clamped into the text before the line lookup.
  const int64_t caretLine = text.LineOf(std::clamp<int64_t>(e.sels[e.primary()].head, 0, text.Len()));
  int sign = 0;
  if (t[0] == '+' || t[0] == '-') {
    sign = t[0] == '+' ? 1 : -1;
    t.remove_prefix(1);
  }
  const size_t colon = t.find(':');
  // Without a colon, substr(0, npos) is the whole text. A line that does not parse means no
  // target, whereas a bad column below just leaves column 0.
  std::optional<int64_t> n = parseInt(trim(t.substr(0, colon)));
  if (!n) return std::nullopt;
  int64_t col = 0;
  if (colon != std::string_view::npos) {
    std::optional<int64_t> k = parseInt(trim(t.substr(colon + 1)));
    if (k && *k > 0) col = *k - 1;
  }
  const int64_t last = text.LineCount() - 1;
  // 128 bits hold every sum and product here: "--9223372036854775808" multiplies the lowest 64-bit
  // value by -1, which 64 bits cannot represent.
  __int128 line = sign != 0 ? __int128(caretLine) + __int128(sign) * __int128(*n) : __int128(*n) - 1;
  line = std::clamp<__int128>(line, 0, last);
  const auto ln = int64_t(line);
  const std::string s = text.Line(ln);
  size_t at = 0;
  // Steps over col code points and adds up their bytes, ending early at the line's end, so a huge
  // column costs no more than the line's length. The minimum step of 1 guarantees progress. In
  // "é1é2", column 3 steps over 2 + 1 bytes for col = 2 and lands on byte 3.
  for (int64_t i = 0; i < col && at < s.size(); ++i) at += size_t(std::max(1, utf8::DecodeRune(s, at).size));
  return Pos{ln, int64_t(std::min(at, s.size()))};
}

// On failure nothing in the editor has been touched, so the bar stays open with its text.
bool jumpGoToLine(Editor& e) {
  std::optional<Pos> p = target(e.goTo, e);
  if (!p) return false;
  const int64_t at = e.view.text.LineStart(p->Line) + p->Col;
  e.setSels({e.newSel(at, at)}, revealCentre);
  e.goTo.open = false;
  e.goTo.preview = -1;
  e.refocus = true;
  e.needsBuild = true;
  return true;
}

}  // namespace kestrava::editor
