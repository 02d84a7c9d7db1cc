#pragma once
// The subset of ".gitignore" that the workspace index honours: comments, negation,
// folder-only rules, anchoring, glob segments and "**". Only the root's file is read.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::files {

// How one pattern segment is matched; decided once when the rule is parsed.
enum class segForm : uint8_t {
  Literal,     // no wildcard: the name equals it
  Suffix,      // "*" and a literal: the name ends with the literal
  Any,         // "*" alone (or "**" where it is not a path wildcard)
  DoubleStar,  // "**"
  Glob,        // anything else that is well formed
  Never,       // malformed: matches nothing
};

struct ignoreRule {
  std::vector<std::string> segs;  // the pattern split at "/" (at least one)
  bool negate = false;            // "!": a match un-ignores
  bool dirOnly = false;           // trailing "/": folders only
  bool hasPath = false;           // anchored: must match the whole relative path
  std::vector<segForm> forms;     // one per segment
};

class ignoreRules {
 public:
  std::vector<ignoreRule> rules;  // in file order

  // Whether the path relative to the root is ignored; the last matching rule decides.
  bool match(std::string_view rel, bool isDir) const;
};

// An absent rule set (nullptr) ignores nothing. Rule sets are immutable once built,
// so any thread may read them.
using ignoreSet = std::shared_ptr<const ignoreRules>;

// The rules of a ".gitignore" text; nullptr when no line gives a rule.
ignoreSet parseIgnoreRules(std::string_view text);
// The rules of root/.gitignore; nullptr for an empty root, a missing or unreadable
// file, or a file without rules.
ignoreSet loadIgnoreRules(const std::string& root);

// Whether the pattern segments match the whole path, "**" standing for any number
// of path segments.
bool matchSegs(std::span<const std::string> pattern, std::span<const std::string_view> path);

// match() on a possibly absent rule set.
inline bool ignored(const ignoreSet& rules, std::string_view rel, bool isDir) {
  return rules && rules->match(rel, isDir);
}

}  // namespace kestrava::files
