/*
 * Checks the text form of the settings without touching the settings file or the key store.
 * Encoded records are compared with golden files and decoded again, and a table of short texts is
 * decoded and compared with the defaults plus the expected change. The comparisons go through
 * sameSettings, so a field that changes unexpectedly fails a case as well. A last test runs whole
 * numbers around the integer limits through the float fields.
 */
#include "settings/settings_json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::settings {
namespace {

using sys::testing::ReadAll;

std::string golden(const char* name) { return ReadAll(std::string(KESTRAVA_TESTDATA) + "/" + name); }

// Has to match overrides.json value for value, so a change here needs the same change there.
// Fields that are not assigned keep their defaults, and rust is added before php to show that the
// output is sorted.
settings overridden() {
  settings s = defaultSettings();
  s.Language = "en";
  s.FontSize = 14.5f;
  s.FontFamily = "DejaVu Sans Mono";
  s.Accent = "green";
  s.LineHeight = 1.6f;
  s.TabSize = 8;
  s.Spaces = true;
  s.OrganizeImports = false;
  s.Light = true;
  s.AIBaseURL = "https://api.example.com/v1";
  s.AIModel = "gpt-4o-mini";
  s.Languages["rust"] = {false, "/opt/ra/rust-analyzer", "--log-file /tmp/ra.log"};
  s.Languages["php"] = {true, "", ""};
  return s;
}

TEST(SettingsJson, GoldenBytes) {
  EXPECT_EQ(encodeSettings(defaultSettings()), golden("defaults.json"));
  EXPECT_EQ(encodeSettings(overridden()), golden("overrides.json"));
}

TEST(SettingsJson, RoundTrip) {
  for (const settings& s : {defaultSettings(), overridden()}) {
    auto back = decodeSettings(encodeSettings(s));
    ASSERT_TRUE(back) << back.error().Text();
    EXPECT_TRUE(sameSettings(*back, s));
  }
  // Odd values and texts that need escaping come back unchanged.
  settings s = defaultSettings();
  // These sit at the edges: a float written with an exponent, the largest finite float and the
  // smallest 64-bit integer.
  s.FontSize = 1e-7f;
  s.LineHeight = 3.4028235e38f;
  s.TabSize = INT64_MIN;
  // A quote, a backslash, a tab, a control character and text beyond ASCII; the blank after \x01
  // also ends the hex escape.
  s.FontFamily = "\"Noto\\Sans\"\t\x01 中文";
  s.Languages["a\"b"] = {false, "x", ""};
  auto back = decodeSettings(encodeSettings(s));
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_TRUE(sameSettings(*back, s));
}

TEST(SettingsJson, ReadingRules) {
  struct Case {
    const char* text;
    std::function<void(settings&)> want;  // applied to the defaults; null: the text is refused
  };
  // The refused numbers are near misses: 4.0 and 1e2 are whole but not written as integers,
  // 9223372036854775808 is one past INT64_MAX, and 1e39 exceeds the largest float. The wrong font
  // size is tried before and after a valid light, since neither order may let light through.
  const Case cases[] = {
      {R"({"fontSize": 15})", [](settings& s) { s.FontSize = 15; }},
      {R"({"FONTSIZE": 15, "extra": {"x": [1]}})", [](settings& s) { s.FontSize = 15; }},
      {R"({"fontSize": 1, "FontSize": 2})", [](settings& s) { s.FontSize = 2; }},
      {R"({"fontSize": null, "language": null, "light": null, "languages": null})", [](settings&) {}},
      {R"({"languages": {"go": {"command": "gopls"}}, "languages": null})", [](settings&) {}},
      {R"({"uiFontSize": 0})", [](settings&) {}},
      {R"({"uiFontSize": -4.5})", [](settings&) {}},
      {R"({"lineHeight": 3, "tabSize": 0, "language": "fr"})",
       [](settings& s) {
         s.LineHeight = 3;
         // A tab size of 0 is kept as it stands; decoding corrects only the UI font size.
         s.TabSize = 0;
         s.Language = "fr";
       }},
      {R"({"languages": {"go": {}, "rust": {"COMMAND": "  rust-analyzer  "}}})",
       [](settings& s) { s.Languages["rust"].Command = "rust-analyzer"; }},
      {R"({"languages": {"go": {"args": "   "}}})", [](settings&) {}},
      {R"({"languages": {"go": null}})", [](settings&) {}},
      {"null", [](settings&) {}},
      {"", nullptr},
      {"{", nullptr},
      {R"({"fontSize": "15", "light": true})", nullptr},
      {R"({"light": true, "fontSize": "15"})", nullptr},
      {R"({"tabSize": 4.0})", nullptr},
      {R"({"tabSize": 1e2})", nullptr},
      {R"({"tabSize": 9223372036854775808})", nullptr},
      {R"({"fontSize": 1e39})", nullptr},
      {R"({"languages": []})", nullptr},
      {R"({"languages": {"go": {"disabled": "yes"}}})", nullptr},
      {"[]", nullptr},
  };
  for (const auto& c : cases) {
    auto got = decodeSettings(c.text);
    // An empty std::function tests as false, which marks the texts that must be refused.
    if (!c.want) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    settings want = defaultSettings();
    c.want(want);
    EXPECT_TRUE(sameSettings(*got, want)) << c.text << "\n" << encodeSettings(*got);
  }
}

// Integers past the signed 64-bit range are unsigned to the JSON reader; a float field
// takes each with its sign.
TEST(SettingsJson, FloatFieldsTakeLargeIntegersWithTheirSign) {
  struct Num {
    const char* text;
    double value;
  };
  // The values lie around 2^31, 2^32, 2^63 and 2^64; the last one no longer fits an unsigned
  // 64-bit integer.
  const Num nums[] = {
      {"2147483647", 2147483647.0},
      {"2147483648", 2147483648.0},
      {"-2147483649", -2147483649.0},
      {"4294967295", 4294967295.0},
      {"4294967296", 4294967296.0},
      {"9223372036854775807", 9223372036854775807.0},
      {"9223372036854775808", 9223372036854775808.0},
      {"-9223372036854775808", -9223372036854775808.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"18446744073709551616", 18446744073709551616.0},
  };
  const std::pair<const char*, float settings::*> fields[] = {
      {"fontSize", &settings::FontSize},
      {"uiFontSize", &settings::UIFontSize},
      {"lineHeight", &settings::LineHeight},
  };
  for (const auto& [key, member] : fields) {
    for (const Num& n : nums) {
      std::string text = std::string("{\"") + key + "\": " + n.text + "}";
      auto got = decodeSettings(text);
      ASSERT_TRUE(got) << text << ": " << got.error().Text();
      // Rounding to float merges neighbours: 4294967295 and 4294967296 both become 4294967296. A
      // lost or wrong sign would still show, and for uiFontSize it would swap a large size with
      // 13.
      float want = float(n.value);
      if (member == &settings::UIFontSize && want <= 0) want = 13;  // a size that is not positive
      EXPECT_EQ((*got).*member, want) << text;
    }
  }
}

}  // namespace
}  // namespace kestrava::settings
