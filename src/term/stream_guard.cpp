#include "term/stream_guard.h"

#include <algorithm>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::term {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr size_t kLongestCsi = 256;  // longer ones pass unchecked: no REP is that long
constexpr long kMostRepeats = 65536;

// The number of continuation bytes a lead byte wants, 0 for a byte that starts nothing.
int continuations(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b >= 0xE0 && b <= 0xEF) return 2;
  if (b >= 0xF0 && b <= 0xF4) return 3;
  return 0;
}

// Whether b may follow the bytes of a started character (the second byte has narrower
// ranges after E0, ED, F0 and F4, which rule out overlong forms and surrogates).
bool fits(std::string_view started, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (started.size() != 1) return true;
  switch (static_cast<unsigned char>(started[0])) {
    case 0xE0: return b >= 0xA0;
    case 0xED: return b <= 0x9F;
    case 0xF0: return b >= 0x90;
    case 0xF4: return b <= 0x8F;
    default: return true;
  }
}

}  // namespace

bool Combines(char32_t r) {
  const unicode::Category c = unicode::CategoryOf(r);
  return c == unicode::Category::Mn || c == unicode::Category::Me || c == unicode::Category::Cf;
}

size_t LeadingMarks(std::string_view s) {
  size_t at = 0;
  while (at < s.size()) {
    const utf8::Decoded d = utf8::DecodeRune(s, at);
    if (static_cast<unsigned char>(s[at]) < 0x80 || !Combines(d.rune)) break;
    at += size_t(d.size);
  }
  return at;
}

void StreamGuard::Push(std::string_view in, std::string& out) {
  for (size_t i = 0; i < in.size();) {
    if (mode_ == Mode::Ground) {
      ground(in, i, out);
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(in[i++]);
    switch (mode_) {
      case Mode::Esc:
        if (b == '[') {
          csiEndsString_ = std::exchange(stringEnded_, false);
          csi_ = "\x1b[";
          inside_.clear();
          mode_ = Mode::Csi;
          break;
        }
        stringEnded_ = false;
        out += '\x1b';
        if (b == 0x1b) break;  // the first escape was nothing; the second starts anew
        out += char(b);
        if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') mode_ = Mode::String;
        else if (b >= 0x20 && b <= 0x2F) mode_ = Mode::EscInter;
        else mode_ = Mode::Ground;
        break;
      case Mode::EscInter:
        if (b == 0x1b) {
          mode_ = Mode::Esc;
          break;
        }
        out += char(b);
        if (b >= 0x30) mode_ = Mode::Ground;
        break;
      case Mode::Csi: csiByte(b, out); break;
      case Mode::CsiPass:
        if (b == 0x1b) {
          mode_ = Mode::Esc;
          break;
        }
        out += char(b);
        if ((b >= 0x40 && b <= 0x7E) || b == 0x18 || b == 0x1a) mode_ = Mode::Ground;
        break;
      case Mode::String:
        if (b == 0x1b) {
          mode_ = Mode::StringEsc;
          break;
        }
        out += char(b);
        if (b == 0x07 || b == 0x18 || b == 0x1a) mode_ = Mode::Ground;
        break;
      case Mode::StringEsc:
        if (b == '\\') {
          out += "\x1b\\";
          mode_ = Mode::Ground;
          break;
        }
        // libvterm ends the string at an escape and reads what follows as a new sequence.
        mode_ = Mode::Esc;
        stringEnded_ = true;
        --i;
        break;
      case Mode::Ground: break;
    }
  }
}

// Text and C0 controls up to the next escape, checked as UTF-8.
void StreamGuard::ground(std::string_view in, size_t& i, std::string& out) {
  while (i < in.size()) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (need_ > 0) {
      if (fits(pending_, b)) {
        pending_ += char(b);
        ++i;
        if (--need_ == 0) {
          const char32_t r = utf8::DecodeRune(pending_).rune;
          if (!Combines(r)) last_.clear();
          else if (last_.empty()) {
            out += pending_;  // a mark on nothing: shown, but nothing to repeat
            pending_.clear();
            continue;
          }
          last_ += pending_;
          out += pending_;
          pending_.clear();
        }
        continue;
      }
      // The character broke off: one replacement for what came, then b on its own.
      out += kReplacement;
      last_ = kReplacement;
      pending_.clear();
      need_ = 0;
    }
    if (b >= 0x20 && b < 0x7F) {
      // A run of plain characters in one piece.
      size_t end = i + 1;
      while (end < in.size() && static_cast<unsigned char>(in[end]) >= 0x20 && static_cast<unsigned char>(in[end]) < 0x7F) ++end;
      out.append(in.substr(i, end - i));
      last_.assign(1, in[end - 1]);
      i = end;
    } else if (b < 0x80) {
      ++i;
      if (b == 0x1b) {
        mode_ = Mode::Esc;
        return;
      }
      out += char(b);
    } else if (const int n = continuations(b); n > 0) {
      pending_.assign(1, char(b));
      need_ = n;
      ++i;
    } else {
      out += kReplacement;
      last_ = kReplacement;
      ++i;
    }
  }
}

void StreamGuard::csiByte(unsigned char b, std::string& out) {
  if (b >= 0x40 && b <= 0x7E) return endCsi(b, out);
  if (b == 0x1b || b == 0x18 || b == 0x1a) {
    // An escape starts over, CAN and SUB cancel: what was held goes as it came.
    out += csi_;
    if (b != 0x1b) out += char(b);
    mode_ = b == 0x1b ? Mode::Esc : Mode::Ground;
    return;
  }
  if (b < 0x20) inside_ += char(b);
  csi_ += char(b);
  if (csi_.size() > kLongestCsi) {
    out += csi_;
    csi_.clear();
    mode_ = Mode::CsiPass;
  }
}

void StreamGuard::endCsi(unsigned char final, std::string& out) {
  mode_ = Mode::Ground;
  std::string_view body = std::string_view(csi_).substr(2);
  const bool plain = std::all_of(body.begin(), body.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';' || c < 0x20; });
  if (final != 'b' || !plain) {
    out += csi_;
    out += char(final);
    return;
  }
  long count = 0;
  for (char c : body) {
    if (c == ';') break;
    if (c >= '0' && c <= '9') count = std::min(kMostRepeats, count * 10 + (c - '0'));
  }
  if (csiEndsString_) out += "\x1b\\";  // the string the dropped escape ended
  out += inside_;
  for (long k = std::max(1L, count); k > 0 && !last_.empty(); --k) out += last_;
}

}  // namespace kestrava::term
