/*
 * Compiles two version patterns once each and keeps a mutex-guarded map from path to version text,
 * one instance of which the whole process shares.
 */
#include "lsp/php_version.h"

namespace kestrava::lsp {

const Regex& PhpVersionPattern() {
  static const Regex re = Regex::MustCompile(R"((?i)php[-_ ]?(\d+(?:\.\d+){1,3}))");
  return re;
}

const Regex& VersionOutputPattern() {
  // Anchored at the start only: "8.3.0" passes with its tail unread.
  static const Regex re = Regex::MustCompile(R"(^\d+\.\d+)");
  return re;
}

std::optional<std::string> PhpVersionCache::Get(std::string_view path) const {
  std::lock_guard lock(mu_);
  auto it = versions_.find(std::string(path));
  if (it == versions_.end()) return std::nullopt;
  // Copied out under the lock, so a later Put or Clear cannot touch it.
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
