#include "lsp/php_version.h"

#include <cstdio>
#include <cstdlib>

namespace kestrava::lsp {
namespace {

// The patterns are constants of the program: one that does not compile is a build fault.
Regex mustCompile(std::string_view pattern) {
  auto re = Regex::Compile(pattern);
  if (!re) {
    std::fprintf(stderr, "bad built-in pattern %.*s: %s\n", int(pattern.size()), pattern.data(),
                 re.error().Text().c_str());
    std::abort();
  }
  return *std::move(re);
}

}  // namespace

const Regex& PhpVersionPattern() {
  static const Regex re = mustCompile(R"((?i)php[-_ ]?(\d+(?:\.\d+){1,3}))");
  return re;
}

const Regex& VersionOutputPattern() {
  static const Regex re = mustCompile(R"(^\d+\.\d+)");
  return re;
}

std::optional<std::string> PhpVersionCache::Get(std::string_view path) const {
  std::lock_guard lock(mu_);
  auto it = versions_.find(std::string(path));
  if (it == versions_.end()) return std::nullopt;
  return it->second;
}

void PhpVersionCache::Put(std::string_view path, std::string_view version) {
  std::lock_guard lock(mu_);
  versions_.insert_or_assign(std::string(path), std::string(version));
}

void PhpVersionCache::Clear() {
  std::lock_guard lock(mu_);
  versions_.clear();
}

PhpVersionCache& PhpVersions() {
  static PhpVersionCache cache;
  return cache;
}

}  // namespace kestrava::lsp
