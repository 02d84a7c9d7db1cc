#pragma once
// File kinds: what a file is, decided from its name and its first bytes, and so
// whether it is edited as text or only viewed.
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrava::files {

// Kinds 0 to 2 are edited as text; 3 to 8 are only viewed and never written back.
enum class fileKind : int { Text = 0, Markdown, SVG, Image, PDF, Archive, Office, Media, Binary };

bool editable(fileKind k);
// The kind's UI text key ("kind.text" ...); any value outside 0 to 7 gives "kind.binary".
std::string_view nameKey(fileKind k);
// The viewer's notice key: "notice.pdf" ... "notice.media" for 4 to 7, else "notice.binary".
std::string_view noticeKey(fileKind k);

// One row of the signature table.
struct sig {
  std::string_view head;  // the bytes to find
  int off;                // where they must stand
  std::string_view key;   // the format's UI text key
  fileKind kind;
  bool strong;  // decides before the text test; a weak row is tried only on binary content
};

// The signature table, in matching order (the first matching row wins).
std::span<const sig> signatures();

struct detected {
  fileKind kind;
  std::string_view key;  // the format key, empty when there is none
};

// Classifies a file by its name (only the extension counts) and its content. Looks
// at no more than the first 8192 bytes and the signature positions; never fails.
detected detectFile(std::string_view name, std::string_view content);

// True when the bytes begin with a UTF-8 or UTF-16 byte-order mark.
bool hasTextBOM(std::string_view b);
// The matched row, or its office form for a ZIP or OLE container named like an
// office document.
sig zipRefine(std::string_view name, const sig& row);
// The kind of a file known to be text, by extension.
fileKind textKind(std::string_view name);
// The kind of a file known to be binary, by extension.
fileKind extKind(std::string_view name);

}  // namespace kestrava::files
