/*
 * Runs one table of environments through both folder functions, deriving the expected cache folder
 * from the configuration folder.
 */
#include "sys/config_dir.h"

#include <gtest/gtest.h>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using testing::ScopedEnv;

TEST(UserDirs, FromTheEnvironment) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/kestrava"},
      {"/cfg/", std::nullopt, "/cfg/kestrava"},
      {"", "/home/u", "/home/u/.config/kestrava"},
      {std::nullopt, "/home/u", "/home/u/.config/kestrava"},
      {"relative/cfg", "/home/u", "/home/u/.config/kestrava"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv h("HOME", c.home);
    {
      // The variable of the other folder points elsewhere, so reading the wrong one would show.
      // The inner block ends these settings before the cache check makes its own.
      ScopedEnv x("XDG_CONFIG_HOME", c.xdg), other("XDG_CACHE_HOME", "/elsewhere");
      EXPECT_EQ(sessionDir(), c.want) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
    // The cache folder follows the same rule with its own variable and folder.
    std::string want = c.want;
    // Nine is the length of /.config/, so only paths built under HOME change; /cfg/kestrava stays
    // as it is.
    if (auto at = want.find("/.config/"); at != std::string::npos) want.replace(at, 9, "/.cache/");
    ScopedEnv x("XDG_CACHE_HOME", c.xdg), other("XDG_CONFIG_HOME", "/elsewhere");
    EXPECT_EQ(cacheDir(), want) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace kestrava::sys
