/*
 * Checks the helpers that compare, copy and tidy settings records in memory. The language map gets
 * the closest look: it must be compared by content, copied with the record, and kept free of
 * entries that say nothing.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

namespace kestrava::settings {
namespace {

TEST(Settings, SameSettingsComparesEveryFieldAndTheMapByEntry) {
  settings a = defaultSettings();
  EXPECT_TRUE(sameSettings(a, defaultSettings()));
  // One change for each kind of field: text, float, integer, bool and map.
  const std::function<void(settings&)> changes[] = {
      [](settings& s) { s.AIModel = "m"; },
      [](settings& s) { s.LineHeight = 1.5f; },
      [](settings& s) { s.TabSize = 2; },
      [](settings& s) { s.TranslateDocs = false; },
      [](settings& s) { s.Languages["go"].Disabled = true; },
  };
  for (const auto& change : changes) {
    // A new clone for each change, so that an earlier difference cannot hide one that goes
    // unnoticed.
    settings b = cloneSettings(a);
    change(b);
    EXPECT_FALSE(sameSettings(a, b));
  }
  settings x = a, y = a;
  x.Languages["go"] = {false, "gopls", ""};
  y.Languages["go"] = {false, "gopls", ""};
  EXPECT_TRUE(sameSettings(x, y));
  // The maps still have the same size and ids, so only a comparison of the entries finds this.
  y.Languages["go"].Args = "-rpc.trace";
  EXPECT_FALSE(sameSettings(x, y));
}

TEST(Settings, ClonesShareNoMap) {
  settings a = defaultSettings();
  a.Languages["rust"].Command = "rust-analyzer";
  settings b = cloneSettings(a);
  b.Languages["rust"].Command = "other";
  EXPECT_EQ(a.Languages["rust"].Command, "rust-analyzer");
}

TEST(Settings, NormalizeLangOverrides) {
  // Trimming works at the ends only, so the two blanks inside -x  -y stay.
  langOverrides in{
      {"go", {false, " \t ", "  "}},                    // nothing left: dropped
      {"php", {true, "  ", ""}},                        // disabled stays
      {"rust", {false, "\u3000rust-analyzer \n", ""}},  // Unicode blanks trimmed
      {"cobol", {false, "", " -x  -y "}},               // unknown ids stay
  };
  langOverrides want{
      {"php", {true, "", ""}},
      {"rust", {false, "rust-analyzer", ""}},
      {"cobol", {false, "", "-x  -y"}},
  };
  EXPECT_EQ(normalizeLangOverrides(in), want);
  EXPECT_TRUE(normalizeLangOverrides({{"go", {}}}).empty());
  EXPECT_TRUE(normalizeLangOverrides({}).empty());
}

TEST(Settings, SetLangOverrideStoresOrRemoves) {
  settings s = defaultSettings();
  setLangOverride(s, "go", false, "  gopls ", "");
  EXPECT_EQ(s.Languages, (langOverrides{{"go", {false, "gopls", ""}}}));
  setLangOverride(s, "php", true, "", "");
  // Blank texts count as empty after trimming, so go is erased while php stays.
  setLangOverride(s, "go", false, " ", " ");
  EXPECT_EQ(s.Languages, (langOverrides{{"php", {true, "", ""}}}));
  // Enabling php again leaves nothing to store, so its entry goes too.
  setLangOverride(s, "php", false, "", "");
  EXPECT_TRUE(s.Languages.empty());
}

}  // namespace
}  // namespace kestrava::settings
