/*
 * Keeps the forms of line breaks apart from the text: the text holds only "\n", and a parallel
 * rope holds one code per break. Loading splits the input into the two, edits splice the code
 * rope, and writeText joins them again on output. The CRLF and CR counts must match the code rope
 * at each change, because dominant and writeText rely on them without scanning; the LF count is
 * whatever remains. Apart from count, the methods leave their object alone and return a new value.
 */
#include "editor/document/line_endings.h"

#include <algorithm>
#include <cstring>

namespace kestrava::editor {

// LF codes are passed over, since their number is derived from the size.
void lineEnds::count(std::string_view s, int sign) {
  for (char c : s) {
    if (c == codeCRLF)
      crlf += sign;
    else if (c == codeCR)
      cr += sign;
  }
}

char lineEnds::at(int64_t i) const {
  if (i < 0 || i >= size()) return codeLF;
  return static_cast<char>(codes.ByteAt(i));
}

// The outgoing codes are counted before they are replaced: putting "r" in place of "nc" takes one
// from crlf and adds one to cr.
lineEnds lineEnds::replace(int64_t from, int64_t to, std::string_view s) const {
  lineEnds out = *this;
  out.count(codes.Slice(from, to), -1);
  out.count(s, +1);
  out.codes = codes.Replace(from, to, s);
  return out;
}

lineEnds lineEnds::replace(std::span<const rope::Splice> cuts) const {
  if (cuts.empty()) return *this;
  lineEnds out = *this;
  for (const rope::Splice& c : cuts) {
    // The test reads this object's counts, not those of out, which earlier cuts may have changed.
    // With no CRLF or CR in the old codes, removals cannot alter the counts and the slice is
    // saved.
    if (crlf + cr > 0) out.count(codes.Slice(c.From, c.To), -1);
    out.count(c.Text, +1);
  }
  out.codes = rope::Text(rope::ReplaceBatch(codes.Root(), cuts));
  return out;
}

// New breaks first reuse the removed codes in order. With codes "crn", an edit that removes breaks
// [0, 2) and makes three gives "cr" and then "n" from the break that ends the edited line. On a
// last line without a break, the break before it is used.
std::string lineEnds::made(int64_t oldLine, int64_t oldEndLine, int64_t n, std::string_view own) const {
  if (n <= 0) return {};
  int64_t k = std::min(oldEndLine - oldLine, n);
  std::string out = codes.Slice(oldLine, oldLine + k);
  // Further breaks follow the break that ends the edited line; only a text
  // without any break lets the inserted text keep its own forms.
  for (int64_t j = k; j < n; ++j) {
    char c = codeLF;
    if (oldEndLine < size())
      c = at(oldEndLine);
    else if (oldEndLine > 0)
      c = at(oldEndLine - 1);
    else if (j < static_cast<int64_t>(own.size()))
      c = own[size_t(j)];
    out.push_back(c);
  }
  return out;
}

std::string_view lineEnds::dominant() const {
  auto countOf = [&](char c) {
    if (c == codeCRLF) return crlf;
    if (c == codeCR) return cr;
    return size() - crlf - cr;
  };
  // Starting from the first break's form and replacing it only on a strictly higher count lets
  // that form win ties: "cn" gives CRLF. Without breaks the result is LF.
  char best = at(0);
  for (char c : {codeLF, codeCRLF, codeCR}) {
    if (countOf(c) > countOf(best)) best = c;
  }
  return ending(best);
}

lineEnds lineEnds::convert(char code) const {
  lineEnds out;
  out.codes = rope::New(std::string(size_t(size()), code));
  if (code == codeCRLF) out.crlf = size();
  if (code == codeCR) out.cr = size();
  return out;
}

std::pair<std::string, std::string> readEnds(std::string_view s) {
  if (s.find('\r') == std::string_view::npos) return {std::string(s), {}};
  std::string out;
  std::string codes;
  out.reserve(s.size());
  size_t p = 0;
  // The next CR and LF are searched separately so that each byte is scanned once.
  size_t nextCR = s.find('\r');
  size_t nextLF = s.find('\n');
  while (p < s.size()) {
    size_t b = std::min(nextCR, nextLF);
    if (b == std::string_view::npos) break;
    out.append(s.substr(p, b - p));
    out.push_back('\n');
    if (s[b] == '\n') {
      codes.push_back(codeLF);
      p = b + 1;
    } else if (b + 1 < s.size() && s[b + 1] == '\n') {
      // The pair yields one code and both bytes are skipped, so its LF is not taken for a second
      // break.
      codes.push_back(codeCRLF);
      p = b + 2;
    } else {
      codes.push_back(codeCR);
      p = b + 1;
    }
    // A position is searched again only once it has been passed. npos is the largest value and
    // never below p, so a character that has run out is not searched for again.
    if (nextCR < p) nextCR = s.find('\r', p);
    if (nextLF < p) nextLF = s.find('\n', p);
  }
  if (p < s.size()) out.append(s.substr(p));
  return {std::move(out), std::move(codes)};
}

std::pair<rope::Text, lineEnds> newLineEnds(std::string_view s) {
  lineEnds ends;
  if (s.find('\r') == std::string_view::npos) {
    // The common case builds straight from the input, without a normalised
    // copy, and takes the break count from the rope's summary.
    rope::Text text = rope::New(s);
    // A text has one more line than it has breaks.
    ends.codes = rope::New(std::string(size_t(text.LineCount() - 1), codeLF));
    return {std::move(text), std::move(ends)};
  }
  auto [text, codes] = readEnds(s);
  ends.count(codes, +1);
  ends.codes = rope::New(codes);
  return {rope::New(text), std::move(ends)};
}

// endsOf copies the codes recorded at load without translating them, so both sets must use the
// same bytes.
static_assert(codeLF == rope::FormLF && codeCRLF == rope::FormCRLF && codeCR == rope::FormCR);

lineEnds endsOf(const rope::BreakForms& forms) {
  lineEnds ends;
  ends.codes = rope::New(forms.String());
  ends.crlf = forms.crlf;
  ends.cr = forms.cr;
  return ends;
}

// A CR followed by an empty line ending in LF would be written as "\r\n" and read back as one
// break. Codes "rn" therefore become "rc", written as "\r\r\n", which reads back as two.
lineEnds fixCR(const rope::Text& text, const lineEnds& ends, int64_t from, int64_t to) {
  lineEnds out = ends;
  for (int64_t i = std::max<int64_t>(from, 0); i <= to && i + 1 < out.size(); ++i) {
    if (out.at(i) == codeCR && out.at(i + 1) == codeLF && text.LineStart(i + 1) == text.LineEnd(i + 1)) {
      out = out.replace(i + 1, i + 2, std::string_view(&codeCRLF, 1));
    }
  }
  return out;
}

std::string_view ending(char code) {
  if (code == codeCRLF) return "\r\n";
  if (code == codeCR) return "\r";
  return "\n";
}

char endCode(std::string_view e) {
  if (e == "\r") return codeCR;
  if (e == "\r\n") return codeCRLF;
  return codeLF;
}

namespace {

// Writes one piece; false stops the walk with the error in res.
bool writePiece(rope::Writer w, std::string_view piece, rope::WriteResult& res) {
  rope::WriteResult r = w(piece);
  // Added before the checks, so the total includes what a partly written piece delivered. It
  // counts bytes as written, with breaks expanded.
  res.n += r.n;
  if (!r.err) {
    res.err = r.err;
    return false;
  }
  if (r.n < static_cast<int64_t>(piece.size())) {
    res.err = Fail("short write", std::string(rope::ShortWriteKind));
    return false;
  }
  return true;
}

}  // namespace

// Takes one of three paths: a pure LF text goes out straight from the rope, a text with a single
// other form needs no codes, and only a mixed one reads them.
rope::WriteResult writeText(const rope::Text& text, const lineEnds& ends, rope::Writer w) {
  if (ends.crlf == 0 && ends.cr == 0) return rope::WriteTo(text.Root(), w);
  rope::WriteResult res;
  std::string buf;
  bool uniform = (ends.cr == 0 && ends.crlf == ends.size()) || (ends.crlf == 0 && ends.cr == ends.size());
  if (uniform) {
    std::string_view brk = ending(ends.cr == 0 ? codeCRLF : codeCR);
    // A break is a single byte in the text, so it cannot be split between two pieces and each
    // piece can be converted alone.
    text.Chunks(0, text.Len(), [&](std::string_view piece) {
      buf.clear();
      size_t p = 0;
      for (size_t q; (q = piece.find('\n', p)) != std::string_view::npos; p = q + 1) {
        buf.append(piece.substr(p, q - p));
        buf.append(brk);
      }
      buf.append(piece.substr(p));
      return writePiece(w, buf, res);
    });
    return res;
  }
  // Mixed: one code per break, read once as a string (one byte per line).
  std::string codes = ends.codes.String();
  // Counts breaks across all pieces, so it must live outside the callback.
  size_t k = 0;
  text.Chunks(0, text.Len(), [&](std::string_view piece) {
    buf.clear();
    size_t p = 0;
    for (size_t q; (q = piece.find('\n', p)) != std::string_view::npos; p = q + 1) {
      buf.append(piece.substr(p, q - p));
      buf.append(ending(k < codes.size() ? codes[k] : codeLF));
      ++k;
    }
    buf.append(piece.substr(p));
    return writePiece(w, buf, res);
  });
  return res;
}

bool sameText(const rope::Text& a, const rope::Text& b) {
  if (a.Same(b)) return true;
  if (a.Len() != b.Len()) return false;
  bool same = true;
  int64_t off = 0;
  a.Chunks(0, a.Len(), [&](std::string_view piece) {
    int64_t at = 0;
    // The two ropes may be cut into pieces differently, so each piece of a is compared with
    // however many pieces of b cover the same range. Equal lengths guarantee that the range
    // exists, and the first difference stops both walks.
    b.Chunks(off, off + int64_t(piece.size()), [&](std::string_view other) {
      if (piece.substr(size_t(at), other.size()) != other) same = false;
      at += int64_t(other.size());
      return same;
    });
    off += int64_t(piece.size());
    return same;
  });
  return same;
}

}  // namespace kestrava::editor
