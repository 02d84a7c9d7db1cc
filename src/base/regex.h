#pragma once
// Regular expressions over RE2: RE2 syntax with Perl classes, leftmost-first matching,
// replacement templates with Go's Regexp.Expand semantics. A bad pattern is an error
// value carrying RE2's message; nothing is printed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace kestrava {

// Byte offsets of a match and its groups; an unmatched group is {-1, -1}.
struct RegexMatch {
  struct Span {
    int64_t start = -1;
    int64_t end = -1;
    bool matched() const { return start >= 0; }
  };
  std::vector<Span> groups;  // groups[0] is the whole match
  int64_t start() const { return groups[0].start; }
  int64_t end() const { return groups[0].end; }
};

class Regex {
 public:
  // Compiles a pattern; `caseInsensitive` adds (?i).
  static Result<Regex> Compile(std::string_view pattern, bool caseInsensitive = false);
  // Compiles a pattern that never matches a line feed, even where it names one (an escape,
  // a negated class, "." under (?s)); only \C, any byte, still can.
  static Result<Regex> CompileNoNewline(std::string_view pattern);
  // A pattern that is a constant of the program: one that does not compile is a build
  // fault, reported on stderr before the program stops.
  static Regex MustCompile(std::string_view pattern);

  // The leftmost-first match starting at or after byte `from` (a character boundary). As in
  // Go, an empty match falls only between characters, never between the bytes of one.
  std::optional<RegexMatch> Find(std::string_view text, int64_t from = 0) const;
  // Successive non-overlapping matches, as Go's FindAllStringSubmatchIndex: an empty match
  // right after the previous match is skipped. limit < 0 means no limit.
  std::vector<RegexMatch> FindAll(std::string_view text, int limit = -1) const;
  // FindAll without the groups: each match holds the whole match only, which is faster.
  std::vector<RegexMatch> FindAllWhole(std::string_view text) const;
  // How many matches FindAll finds.
  int64_t CountAll(std::string_view text) const;
  bool Matches(std::string_view text) const;

  // Expands a template for one match: $1, ${1}, $name, ${name}, $$ for a dollar sign.
  // A name used by several groups stands for the leftmost of them that matched. An unknown
  // or unmatched group expands to nothing; a malformed $ is kept as is.
  std::string Expand(std::string_view tmpl, std::string_view text, const RegexMatch& m) const;
  // Replaces every match of FindAll with the expanded template.
  std::string ReplaceAll(std::string_view text, std::string_view tmpl) const;

  int NumGroups() const;  // capturing groups, not counting the whole match
  // The name of each group (index 0 is the whole match); "" for unnamed groups.
  const std::vector<std::string>& GroupNames() const { return *names_; }
  const std::string& Pattern() const { return *pattern_; }

 private:
  static Result<Regex> compile(std::string_view pattern, bool caseInsensitive, bool noNewline);
  // The leftmost-first match at or after from with its first n groups (the whole match is 0).
  std::optional<RegexMatch> find(std::string_view text, int64_t from, int n) const;
  // FindAll's walk, calling each(match) for every accepted match until it returns false.
  template <class Each>
  void walk(std::string_view text, int groups, Each each) const;

  std::shared_ptr<const re2::RE2> re_;
  std::shared_ptr<const std::vector<std::string>> names_;
  std::shared_ptr<const std::string> pattern_;
};

// Escapes every regular-expression metacharacter, so the pattern matches `s` literally.
std::string QuoteMeta(std::string_view s);

}  // namespace kestrava
