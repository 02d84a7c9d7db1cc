#include "sys/config_dir.h"

#include <gtest/gtest.h>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using testing::ScopedEnv;

TEST(SessionDir, FromTheEnvironment) {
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
    ScopedEnv x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(sessionDir(), c.want) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace kestrava::sys
