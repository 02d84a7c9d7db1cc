/*
 * Decides a file's kind by a chain of tests in which the first answer wins: empty content or a
 * byte-order mark, the strong signatures, a count of control bytes in a leading sample, the weak
 * signatures, and last the extension. The name also refines the earlier answers, splitting text
 * into Markdown, SVG and plain text and turning a matched container into an office document. The
 * tables are constants and no state is kept between calls. The keys handed out point into string
 * literals, so they stay valid for the whole run.
 */
#include "files/kinds.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::files {

namespace {

using namespace std::string_view_literals;

// The sv suffix keeps 00 bytes inside a head, as in "\0asm", which has a length of 4. The ELF row
// is split in two literals because "E" is a hex digit and would be read as part of the "\x7f"
// escape. Keep the count equal to the number of rows: a larger one would add zeroed rows, weak and
// with an empty head, which match any content.
constexpr std::array<sig, 23> table = {{
    {"\x89PNG\r\n\x1a\n"sv, 0, "fmt.png", fileKind::Image, true},
    {"\xff\xd8\xff"sv, 0, "fmt.jpeg", fileKind::Image, true},
    {"GIF87a"sv, 0, "fmt.gif", fileKind::Image, true},
    {"GIF89a"sv, 0, "fmt.gif", fileKind::Image, true},
    {"WEBP"sv, 8, "fmt.webp", fileKind::Image, true},
    {"%PDF-"sv, 0, "fmt.pdf", fileKind::PDF, true},
    {"PK\x03\x04"sv, 0, "fmt.zip", fileKind::Archive, true},
    {"\x1f\x8b"sv, 0, "fmt.gzip", fileKind::Archive, true},
    {"7z\xbc\xaf\x27\x1c"sv, 0, "fmt.7z", fileKind::Archive, true},
    {"Rar!\x1a\x07"sv, 0, "fmt.rar", fileKind::Archive, true},
    {"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, 0, "fmt.ole", fileKind::Office, true},
    {"\x7f"
     "ELF"sv,
     0, "fmt.elf", fileKind::Binary, true},
    {"SQLite format 3\0"sv, 0, "fmt.sqlite", fileKind::Binary, true},
    {"\xca\xfe\xba\xbe"sv, 0, "fmt.class", fileKind::Binary, true},
    {"\0asm"sv, 0, "fmt.wasm", fileKind::Binary, true},
    {"wOFF"sv, 0, "fmt.font", fileKind::Binary, true},
    {"wOF2"sv, 0, "fmt.font", fileKind::Binary, true},
    {"OggS"sv, 0, "fmt.ogg", fileKind::Media, true},
    {"fLaC"sv, 0, "fmt.flac", fileKind::Media, true},
    {"\x1a\x45\xdf\xa3"sv, 0, "fmt.mkv", fileKind::Media, true},
    {"ftyp"sv, 4, "fmt.mp4", fileKind::Media, true},
    {"BM"sv, 0, "fmt.bmp", fileKind::Image, false},
    {"MZ"sv, 0, "fmt.exe", fileKind::Binary, false},
}};

constexpr size_t sampleSize = 8192;

// The extension in lower case with its dot, or "" when the last component has none.
std::string extOf(std::string_view name) {
  // Searches from the end, so "x.md.bak" gives ".bak", "x." gives "." and ".md" gives itself. The
  // test comes before the decrement, so an empty name ends the loop without wrapping. Either slash
  // ends the component, so "a.md/README" has no extension.
  for (size_t i = name.size(); i-- > 0;) {
    char c = name[i];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      std::string e(name.substr(i));
      // Folds ASCII letters only, so the result does not depend on the locale.
      for (char& ch : e)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
      return e;
    }
  }
  return {};
}

template <size_t N>
bool oneOf(const std::string& ext, const std::array<std::string_view, N>& list) {
  return !ext.empty() && std::find(list.begin(), list.end(), ext) != list.end();
}

constexpr std::array<std::string_view, 4> markdownExts = {".md", ".mkd", ".mdown", ".markdown"};
// The names for which a container becomes "fmt.office". ".doc", ".xls", ".ppt" and ".rtf" are only
// in extKind's longer list, so an OLE file named old.doc keeps the key "fmt.ole".
constexpr std::array<std::string_view, 10> officeZipExts = {".docx", ".docm", ".xlsx", ".xlsm", ".pptx",
                                                            ".pptm", ".vsdx", ".odt",  ".ods",  ".odp"};

// The length is tested first because substr throws when the offset lies past the end. "ftyp" at 4
// needs at least 8 bytes.
bool matches(std::string_view content, const sig& row) {
  size_t off = size_t(row.off);
  return content.size() >= off + row.head.size() && content.substr(off, row.head.size()) == row.head;
}

// At most one control byte in 50 and no 00 byte; tab, line breaks, form feed and
// escape are not control bytes here, nor is anything from 80 up.
bool looksLikeText(std::string_view sample) {
  const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
  size_t n = sample.size(), i = 0, controls = 0;
#if defined(__SSE2__)
  // Signed compares: bytes from 80 up are negative and fail every test below.
  const __m128i zero = _mm_setzero_si128();
  // Takes whole blocks of 16 bytes and leaves the rest to the loop below, which does all the work
  // where SSE2 is not there. A sample of 41 bytes is two blocks and a tail of 9.
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))) return false;
    __m128i ascii = _mm_cmpgt_epi8(x, _mm_set1_epi8(-1));
    __m128i low = _mm_cmplt_epi8(x, _mm_set1_epi8(0x09));
    __m128i mid =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x0D)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    // Takes escape, 1B, out of the range 0E to 1F.
    mid = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x1B)), mid);
    // The ascii mask is needed for low: as signed values the bytes from 80 up are also less than
    // 9. 7F lies outside both ranges and has its own test.
    __m128i ctl =
        _mm_or_si128(_mm_and_si128(ascii, _mm_or_si128(low, mid)), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
    // The mask has one bit for each byte, so its bit count is the number of control bytes in the
    // block.
    controls += size_t(__builtin_popcount(unsigned(_mm_movemask_epi8(ctl))));
  }
#endif
  for (; i < n; i++) {
    unsigned char c = p[i];
    if (c == 0) return false;
    // Must pick the same bytes as the block loop, or the verdict would depend on where in the
    // sample a byte stands.
    controls += (c < 0x09) | (c >= 0x0E && c < 0x20 && c != 0x1B) | (c == 0x7F);
  }
  // 1000 bytes may hold 20 control bytes (20 * 50 = 1000) but not 21. Below 50 bytes a single one
  // is too many.
  return controls * 50 <= n;
}

}  // namespace

bool editable(fileKind k) { return k == fileKind::Text || k == fileKind::Markdown || k == fileKind::SVG; }

std::string_view nameKey(fileKind k) {
  static constexpr std::array<std::string_view, 8> keys = {"kind.text",   "kind.markdown", "kind.svg",
                                                           "kind.image",  "kind.pdf",      "kind.archive",
                                                           "kind.office", "kind.media"};
  // The array follows the order of the enum, so a new kind must be added at the same place in
  // both. The range is checked before the conversion to size_t.
  int v = int(k);
  return v >= 0 && v < 8 ? keys[size_t(v)] : "kind.binary";
}

std::string_view noticeKey(fileKind k) {
  switch (k) {
    case fileKind::PDF: return "notice.pdf";
    case fileKind::Archive: return "notice.archive";
    case fileKind::Office: return "notice.office";
    case fileKind::Media: return "notice.media";
    default: return "notice.binary";
  }
}

std::span<const sig> signatures() { return table; }

bool hasTextBOM(std::string_view b) {
  return b.starts_with("\xef\xbb\xbf") || b.starts_with("\xff\xfe") || b.starts_with("\xfe\xff");
}

// Changes a copy, as the table is constant; head, off and strong stay those of the matched row.
sig zipRefine(std::string_view name, const sig& row) {
  if (!oneOf(extOf(name), officeZipExts)) return row;
  sig r = row;
  r.key = "fmt.office";
  r.kind = fileKind::Office;
  return r;
}

fileKind textKind(std::string_view name) {
  std::string e = extOf(name);
  if (oneOf(e, markdownExts)) return fileKind::Markdown;
  if (e == ".svg") return fileKind::SVG;
  return fileKind::Text;
}

// The lists share no extension, so the order of the tests does not matter. Text is never the
// answer: binary content named notes.txt is Binary.
fileKind extKind(std::string_view name) {
  static constexpr std::array<std::string_view, 9> image = {".png", ".jpg", ".jpeg", ".gif", ".bmp",
                                                            ".ico", ".tif", ".tiff", ".webp"};
  static constexpr std::array<std::string_view, 13> archive = {
      ".zip", ".gz", ".xz", ".7z", ".bz2", ".tar", ".tgz", ".rar", ".jar", ".war", ".apk", ".whl", ".nupkg"};
  static constexpr std::array<std::string_view, 14> office = {".doc",  ".docx", ".docm", ".xls",  ".xlsx",
                                                              ".xlsm", ".ppt",  ".pptx", ".pptm", ".odt",
                                                              ".ods",  ".odp",  ".rtf",  ".vsdx"};
  static constexpr std::array<std::string_view, 12> media = {
      ".mp3", ".mp4", ".m4a", ".m4v", ".wav", ".ogg", ".flac", ".mkv", ".mov", ".avi", ".wmv", ".webm"};
  std::string e = extOf(name);
  if (oneOf(e, markdownExts)) return fileKind::Markdown;
  if (e == ".svg") return fileKind::SVG;
  if (oneOf(e, image)) return fileKind::Image;
  if (e == ".pdf") return fileKind::PDF;
  if (oneOf(e, archive)) return fileKind::Archive;
  if (oneOf(e, office)) return fileKind::Office;
  if (oneOf(e, media)) return fileKind::Media;
  return fileKind::Binary;
}

detected detectFile(std::string_view name, std::string_view content) {
  // The mark has to be tested before the text test, since UTF-16 text is full of 00 bytes:
  // "A\0\n\0" without a mark ends up as Binary.
  if (content.empty() || hasTextBOM(content)) return {textKind(name), {}};
  // Strong rows come before the text test because some formats begin with printable bytes; a PDF
  // whose sample is all printable would otherwise open as text.
  for (const sig& row : table)
    if (row.strong && matches(content, row)) {
      sig r = zipRefine(name, row);
      return {r.kind, r.key};
    }
  if (looksLikeText(content.substr(0, sampleSize))) return {textKind(name), {}};
  // Weak heads are two plain letters, so they are tried only now: "BM is printable too" has
  // already been returned as text.
  for (const sig& row : table)
    if (!row.strong && matches(content, row)) return {row.kind, row.key};
  return {extKind(name), {}};
}

}  // namespace kestrava::files
