#pragma once
// Replace across files: the find pattern, the line-wise replacement, and the plan, a dry
// run that counts the occurrences per file. Plain values in and out, no workbench: the
// plan runs on a worker.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/regex.h"
#include "files/literal_find.h"

namespace kestrava::files {

inline constexpr size_t ReplaceFileLimit = 400;      // files listed in a plan
inline constexpr int64_t ReplaceSizeLimit = 524288;  // larger files are left out

struct fileReplace {
  std::string Abs;  // absolute path
  std::string Rel;  // relative to the workspace root, "/" separators
  int64_t Count = 0;
};

struct replacePlan {
  std::vector<fileReplace> Files;  // sorted by Rel
  int64_t Total = 0;
  bool Truncated = false;  // stopped at the file limit before every file was looked at
};

// What applying a plan did: replacements made, files changed, one line per file that failed.
struct replaceResult {
  int64_t count = 0;
  int64_t changed = 0;
  std::vector<std::string> failures;
};

// The open documents' current texts by absolute path.
using openTexts = std::map<std::string, std::string>;

// The find pattern, matched line by line: patterns never span lines and "^" and "$" anchor
// at the ends of each line (a carriage return before a line feed belongs to its line).
// `whole` is the same pattern for the whole text at once, which finds the same matches
// faster: it can never match a line feed and its anchors are multi-line. It is absent for
// the few patterns whose anchors would not agree (\A, \z, a flag group that turns off
// multi-line mode, \C, \Q). `literal`, when set, finds the same matches as `whole` without
// the regex engine.
struct replaceRe {
  Regex line;
  std::optional<Regex> whole;
  std::optional<literalFind> literal;
};

// Whether the first and the last character are ASCII letters, digits or "_"; only then
// can whole-word matching wrap a pattern in word boundaries.
bool asciiWordEnds(std::string_view pattern);

// The find text as typed: literal unless useRegex, in word boundaries for wholeWord when
// asciiWordEnds holds, "(?i)" in front unless matchCase. The error is the compiler's.
Result<replaceRe> buildReplaceRe(std::string_view find, bool useRegex, bool matchCase, bool wholeWord);

struct replaced {
  std::string text;
  int64_t count = 0;
};

// Every match replaced by the template expanded for it ($1, ${name}, $0, $$), line by line.
replaced replaceInText(std::string_view text, const replaceRe& re, std::string_view tmpl);
// The number of matches replaceInText would replace.
int64_t countInText(std::string_view text, const replaceRe& re);

// abs relative to root with "/" separators, or abs itself when it does not lie in root.
std::string relOf(std::string_view root, std::string_view abs);

// The plan over the open documents' texts and the workspace files rels (root-relative, in
// their order; open documents' files are skipped), the first ReplaceFileLimit files with
// matches, sorted by Rel. A file reached twice (a link inside the workspace and its
// target) counts once; a link that leads out of the workspace is skipped. Reads files on
// up to four threads of its own; any thread may call it.
replacePlan planReplace(const std::string& root, const std::vector<std::string>& rels, const openTexts& open,
                        const replaceRe& re);

}  // namespace kestrava::files
