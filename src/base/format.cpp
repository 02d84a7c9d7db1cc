/*
 * Turns a format string and typed arguments into text in the manner of Go, reporting mistakes
 * inside the output instead of failing. The main loop copies literal runs, has parseSpec read what
 * follows a '%', and hands the next argument to formatArg, which builds a body and pads it; a verb
 * that does not fit goes to badVerb. VSprintf and VErrorf share that loop, and the latter also
 * picks up the error to wrap. Quote and FormatFloatG serve the loop and can be called directly.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava {

namespace {

struct Spec {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  // -1 means not given, which differs from 0: "%.0f" asks for no decimals, "%f" for the default
  // six.
  int width = -1, prec = -1;
  char verb = 0;
};

const char* typeName(const FmtArg& a) {
  switch (a.type()) {
    case FmtArg::Type::Int: return "int";
    case FmtArg::Type::Uint: return "uint";
    case FmtArg::Type::Float: return "float64";
    case FmtArg::Type::Str: return "string";
    case FmtArg::Type::Bool: return "bool";
    case FmtArg::Type::Rune: return "int32";
    case FmtArg::Type::Err: return "*errors.errorString";
  }
  return "?";
}

// Pads to the width, counting code points as Go does.
void pad(std::string& out, std::string_view body, const Spec& sp, bool zeroOK) {
  int64_t n = utf8::RuneCount(body);
  // No width (-1), or one the body already fills, gives 0: a width never cuts text.
  int64_t fill = sp.width > n ? sp.width - n : 0;
  if (fill == 0) {
    out += body;
  } else if (sp.minus) {
    out += body;
    out.append(size_t(fill), ' ');
  } else if (sp.zero && zeroOK) {
    // Zeros go after a sign.
    size_t signLen = !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ') ? 1 : 0;
    // -5 under "%05d" becomes -0005, not 000-5.
    out += body.substr(0, signLen);
    out.append(size_t(fill), '0');
    out += body.substr(signLen);
  } else {
    out.append(size_t(fill), ' ');
    out += body;
  }
}

// Cuts after prec code points, so a multi-byte character is not split; a negative prec means no
// limit.
std::string truncRunes(std::string_view s, int prec) {
  if (prec < 0) return std::string(s);
  size_t i = 0;
  for (int n = 0; n < prec && i < s.size(); ++n) i += utf8::DecodeRune(s, i).size;
  return std::string(s.substr(0, i));
}

void appendQuotedRune(std::string& out, char32_t r, int size, std::string_view raw, char quote) {
  // Size 1 together with RuneError marks a byte that is not valid UTF-8, shown by its value, such
  // as \xff. A real U+FFFD takes three bytes and passes on to the checks below.
  if (size == 1 && r == utf8::RuneError) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(raw[0]));
    out += buf;
    return;
  }
  // Only the quote in use is escaped: a ' inside a double-quoted string stays as it is.
  if (r == char32_t(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(char(r));
    return;
  }
  if (unicode::IsPrint(r)) {
    utf8::AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
  }
  char buf[16];
  if (r < ' ' || r == 0x7F) {
    std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(r));
  } else if (r < 0x10000) {
    // Four hex digits reach up to U+FFFF; beyond that the eight-digit form is needed.
    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(r));
  } else {
    std::snprintf(buf, sizeof buf, "\\U%08x", unsigned(r));
  }
  out += buf;
}

std::string quoteRune(char32_t r) {
  // Surrogates and values past the top, including negative arguments cast to char32_t, are no code
  // points and become U+FFFD. As that is three bytes long, the empty raw passed below is not read.
  if ((r >= 0xD800 && r <= 0xDFFF) || r > utf8::MaxRune) r = utf8::RuneError;
  std::string out = "'";
  appendQuotedRune(out, r, utf8::RuneLen(r), {}, '\'');
  out += "'";
  return out;
}

std::string formatInt(const FmtArg& a, const Spec& sp) {
  bool neg = false;
  uint64_t mag;
  if (a.type() == FmtArg::Type::Uint) {
    mag = a.Uint();
  } else {
    int64_t v = a.Int();
    neg = v < 0;
    // Negated as unsigned, because the lowest int64 has no positive counterpart: -2^63 correctly
    // gives 2^63.
    mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  }
  int base = 10;
  if (sp.verb == 'x' || sp.verb == 'X') base = 16;
  if (sp.verb == 'o') base = 8;
  char digits[72];
  auto res = std::to_chars(digits, digits + sizeof digits, mag, base);
  std::string body(digits, res.ptr);
  if (sp.verb == 'X') {
    for (char& c : body) c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  // Precision is a least number of digits: "%.5d" of 42 gives 00042. Digits, base prefix and sign
  // are each put in front in this order, so "%+#x" of 255 gives +0xff.
  if (sp.prec >= 0 && int(body.size()) < sp.prec) body.insert(0, size_t(sp.prec - int(body.size())), '0');
  if (sp.sharp && base == 16) body.insert(0, sp.verb == 'X' ? "0X" : "0x");
  // A body that already starts with 0, be it zero itself or one filled up by the precision, gets
  // no second one.
  if (sp.sharp && base == 8 && body[0] != '0') body.insert(0, "0");
  if (neg) {
    body.insert(0, "-");
  } else if (sp.plus) {
    body.insert(0, "+");
  } else if (sp.space) {
    body.insert(0, " ");
  }
  return body;
}

std::string formatFloat(double v, const Spec& sp) {
  std::string body;
  if (std::isnan(v)) {
    body = "NaN";
  } else if (std::isinf(v)) {
    // Returned with its own sign, so the flags below can't add another.
    return v > 0 ? "+Inf" : "-Inf";
  } else if ((sp.verb == 'g' || sp.verb == 'v') && sp.prec < 0) {
    body = FormatFloatG(v);
  } else {
    char fmtbuf[16];
    // printf knows no 'v', so it is replaced by 'g'.
    char verb = sp.verb == 'v' ? 'g' : sp.verb;
    // Writes a printf format, such as "%.6f" when no precision was given, for the next call to
    // use.
    std::snprintf(fmtbuf, sizeof fmtbuf, "%%.%d%c", sp.prec < 0 ? 6 : sp.prec, verb);
    char buf[512];
    std::snprintf(buf, sizeof buf, fmtbuf, v);
    body = buf;
  }
  if (body[0] != '-' && body != "NaN") {
    if (sp.plus) {
      body.insert(0, "+");
    } else if (sp.space) {
      body.insert(0, " ");
    }
  }
  return body;
}

// Shows the type and plain value of an argument its verb can't format: "%d" with the string hi
// gives %!d(string=hi). Flags, width and precision are dropped.
std::string badVerb(const FmtArg& a, char verb) {
  Spec plain;
  plain.verb = 'v';
  std::string val;
  switch (a.type()) {
    case FmtArg::Type::Int:
    case FmtArg::Type::Uint:
    case FmtArg::Type::Rune: val = formatInt(a, plain); break;
    case FmtArg::Type::Float: val = FormatFloatG(a.Float()); break;
    case FmtArg::Type::Bool: val = a.Bool() ? "true" : "false"; break;
    default: val = std::string(a.Str()); break;
  }
  return std::string("%!") + verb + "(" + typeName(a) + "=" + val + ")";
}

// Formats one argument; returns false when the verb does not apply to it.
bool formatArg(std::string& out, const FmtArg& a, const Spec& sp) {
  char v = sp.verb;
  switch (a.type()) {
    case FmtArg::Type::Str:
    case FmtArg::Type::Err:
      if (v == 'v' || v == 's' || v == 'w') {
        pad(out, truncRunes(a.Str(), sp.prec), sp, false);
      } else if (v == 'q') {
        pad(out, Quote(truncRunes(a.Str(), sp.prec)), sp, false);
      } else if (v == 'x' || v == 'X') {
        std::string hex;
        const char* digits = v == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        // Works on bytes, not code points, with two digits each: hi gives 6869.
        for (unsigned char c : a.Str()) {
          hex.push_back(digits[c >> 4]);
          hex.push_back(digits[c & 15]);
        }
        pad(out, hex, sp, false);
      } else {
        return false;
      }
      return true;
    case FmtArg::Type::Bool:
      if (v != 'v' && v != 't') return false;
      pad(out, a.Bool() ? "true" : "false", sp, false);
      return true;
    case FmtArg::Type::Float:
      if (v != 'v' && v != 'g' && v != 'e' && v != 'f' && v != 'G' && v != 'E') return false;
      pad(out, formatFloat(a.Float(), sp), sp, true);
      return true;
    case FmtArg::Type::Int:
    case FmtArg::Type::Uint:
    case FmtArg::Type::Rune:
      if (v == 'c') {
        pad(out, utf8::EncodeRune(char32_t(a.Int())), sp, false);
      } else if (v == 'q') {
        pad(out, quoteRune(char32_t(a.Int())), sp, false);
      } else if (v == 'v' || v == 'd' || v == 'x' || v == 'X' || v == 'o') {
        // A precision already settles the zeros, so it turns zero padding off: "%08.3d" of 5 gives
        // five spaces and 005.
        pad(out, formatInt(a, sp), sp, sp.prec < 0);
      } else {
        return false;
      }
      return true;
  }
  return false;
}

// Parses the flags, width and precision after a '%'; returns the index of the verb.
size_t parseSpec(std::string_view f, size_t i, Spec& sp) {
  // Leading zeros are taken as flags, so "%08d" means zero padding and width 8. '-' beats '0' in
  // either order: here when it comes first, in pad when it comes second.
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (c == '-')
      sp.minus = true;
    else if (c == '+')
      sp.plus = true;
    else if (c == '#')
      sp.sharp = true;
    else if (c == ' ')
      sp.space = true;
    else if (c == '0')
      sp.zero = !sp.minus;
    else
      break;
  }
  // As in Go, a width or precision past a million is taken as a mistake: the rest of the
  // format is consumed and the verb is missing (no overflow, no padding to gigabytes).
  constexpr int tooLarge = 1000000;
  bool crazy = false;
  auto number = [&](int& into) {
    // Without digits the target keeps its value: the width stays -1, and "%.f" keeps the 0 set
    // before the call.
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return;
    into = 0;
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
      // Tested before a further digit is added, so the value stays at or below 10000009 and the
      // int can't overflow.
      if (into > tooLarge) {
        crazy = true;
        return;
      }
      into = into * 10 + (f[i] - '0');
    }
  };
  number(sp.width);
  if (!crazy && i < f.size() && f[i] == '.') {
    ++i;
    sp.prec = 0;
    number(sp.prec);
  }
  if (crazy) {
    sp.width = -1;
    sp.prec = -1;
    // The end of the string as verb index makes the caller write NOVERB and stop.
    return f.size();
  }
  return i;
}

std::string format(std::string_view f, std::initializer_list<FmtArg> args, const Error** wrapped) {
  std::string out;
  out.reserve(f.size() + 16);
  const FmtArg* next = args.begin();
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c != '%') {
      size_t j = f.find('%', i);
      if (j == std::string_view::npos) j = f.size();
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    Spec sp;
    i = parseSpec(f, i + 1, sp);
    // Also reached by a lone '%' at the end: "100%" gives 100%!(NOVERB).
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    utf8::Decoded verb = utf8::DecodeRune(f, i);
    i += verb.size;
    // A verb of several bytes is skipped as a whole and stands as '?', which no argument type
    // accepts, so it ends in badVerb.
    sp.verb = verb.size == 1 ? f[i - 1] : '?';
    if (sp.verb == '%') {
      out.push_back('%');
      continue;
    }
    // Only this group is reported; the loop goes on, so the text after it is kept.
    if (next == args.end()) {
      out += std::string("%!") + sp.verb + "(MISSING)";
      continue;
    }
    const FmtArg& a = *next++;
    // Keeps the first %w that carries an error; later ones are only formatted. The pointer is
    // borrowed from the argument, and VErrorf copies the error out before it returns.
    if (sp.verb == 'w' && wrapped != nullptr && *wrapped == nullptr && a.Err() != nullptr) *wrapped = a.Err();
    if (!formatArg(out, a, sp)) out += badVerb(a, sp.verb);
  }
  // Arguments no verb asked for are listed at the end: "%d" with 1 and 2 gives 1%!(EXTRA int=2).
  if (next != args.end()) {
    out += "%!(EXTRA ";
    for (bool first = true; next != args.end(); ++next, first = false) {
      if (!first) out += ", ";
      Spec plain;
      plain.verb = 'v';
      std::string val;
      formatArg(val, *next, plain);
      out += std::string(typeName(*next)) + "=" + val;
    }
    out += ")";
  }
  return out;
}

}  // namespace

std::string VSprintf(std::string_view f, std::initializer_list<FmtArg> args) {
  return format(f, args, nullptr);
}

Error VErrorf(std::string_view f, std::initializer_list<FmtArg> args) {
  const Error* cause = nullptr;
  std::string text = format(f, args, &cause);
  Error e(std::move(text));
  // The cause's text is already in the message through %w, so wrapping adds just the link that
  // Cause and Is follow.
  return cause != nullptr ? e.Wrapping(*cause) : e;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    // The rest of s goes along so that an invalid byte can be shown by its own value.
    appendQuotedRune(out, d.rune, d.size, s.substr(i), '"');
    i += d.size;
  }
  out.push_back('"');
  return out;
}

std::string FormatFloatG(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Shortest digits that read back, in scientific form: d[.ddd]e±x.
  char buf[64];
  // 1234.5 comes out as 1.2345e+03, which the steps below split into digits 12345 and exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  // from_chars takes a '-' but not a '+', so a plus sign is stepped over.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  if (v == 0) digits = "0", exp = 0;
  std::string out = neg ? "-" : "";
  // As Go's %g with the shortest precision: exponent form below 1e-4 and from 1e6 up.
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += ebuf;
  } else if (exp >= 0) {
    // Exponent 3 means four digits before the point: 12345 becomes 1234.5, while the digits 12 are
    // filled up to 1200.
    size_t intLen = size_t(exp) + 1;
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen);
      out += '.';
      out += digits.substr(intLen);
    }
  } else {
    out += "0.";
    // 0.00025 has digits 25 and exponent -4, so three zeros follow the point.
    out.append(size_t(-exp - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace kestrava
