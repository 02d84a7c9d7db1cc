/*
 * Checks the folder pattern against a table of names, the output pattern on accepted and refused
 * texts, and the cache under four concurrent writers. The last test covers the hidden command set,
 * which shares nothing with the version code.
 */
#include "lsp/php_version.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lsp/hidden_commands.h"

namespace kestrava::lsp {
namespace {

// Group 1 of the first match, or "-" for no match.
std::string version(std::string_view folder) {
  auto m = PhpVersionPattern().Find(folder);
  if (!m) return "-";
  // Group offsets count from the start of folder, so they can cut the version straight out of it.
  auto g = m->groups[1];
  return std::string(folder.substr(g.start, g.end - g.start));
}

TEST(PhpVersionPattern, VersionFromFolderName) {
  struct Case {
    std::string_view folder, want;
  };
  const Case cases[] = {
      {"php-8.2.12-Win32", "8.2.12"},
      {"PHP_8.1", "8.1"},
      {"php 7.4.33", "7.4.33"},
      {"/usr/lib/Php8.3", "8.3"},
      {"php-1.2.3.4.5", "1.2.3.4"},  // at most four parts
      {"php8", "-"},                 // a version needs a dot
      {"PHP74", "-"},
      {"php--8.1", "-"},  // one separator only
      {"", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(version(c.folder), c.want) << c.folder;
}

TEST(VersionOutputPattern, AcceptsOnlyLeadingVersion) {
  EXPECT_TRUE(VersionOutputPattern().Matches("8.3.0"));
  EXPECT_TRUE(VersionOutputPattern().Matches("8.3"));
  EXPECT_FALSE(VersionOutputPattern().Matches(""));
  EXPECT_FALSE(VersionOutputPattern().Matches("PHP 8.3"));
  EXPECT_FALSE(VersionOutputPattern().Matches("8."));
}

TEST(PhpVersionCache, PutGetClearAcrossThreads) {
  PhpVersionCache cache;
  EXPECT_EQ(cache.Get("/usr/bin/php"), std::nullopt);
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&cache, t] {
      for (int i = 0; i < 100; ++i) {
        // Each thread writes under its own prefix, so keys never collide: thread 3 at i = 99
        // stores "8.3" under "/php3/99".
        cache.Put("/php" + std::to_string(t) + "/" + std::to_string(i), "8." + std::to_string(t));
        (void)cache.Get("/php0/0");
      }
    });
  }
  // Destroying a jthread joins it, so this waits for all four writers before the checks below read
  // their entries.
  writers.clear();
  EXPECT_EQ(cache.Get("/php3/99"), "8.3");
  cache.Put("/php3/99", "8.4");
  EXPECT_EQ(cache.Get("/php3/99"), "8.4");
  cache.Clear();
  EXPECT_EQ(cache.Get("/php3/99"), std::nullopt);
  EXPECT_EQ(&PhpVersions(), &PhpVersions());
}

TEST(HiddenCommands, GoplsCommandsOutOfTheActionList) {
  // Pins the size of the set, so adding or removing a command means changing this number too.
  EXPECT_EQ(HiddenCommands().size(), 5u);
  EXPECT_TRUE(HiddenCommands().contains("gopls.gc_details"));
  EXPECT_FALSE(HiddenCommands().contains("gopls.tidy"));
}

}  // namespace
}  // namespace kestrava::lsp
