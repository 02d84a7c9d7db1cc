// The shipped documentation table against the keys its generator took from gopls
// (data/docs.zh-CN.keys.json): no key without a declaration, none missing, and every value
// Chinese text that keeps the code of its English text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/test_paths.h"
#include "i18n/doc_table.h"

namespace kestrava::i18n {
namespace {

// The lookup texts of the chosen standard-library declarations, hover's and completion's.
std::set<std::string> generatedKeys() {
  std::set<std::string> keys;
  std::ifstream in(KESTRAVA_SOURCE_DIR + "/data/docs.zh-CN.keys.json");
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto v = json::Parse(bytes.str());
  if (!v || !v->is_array()) return keys;
  for (const auto& e : *v) keys.insert(e.at("key").get<std::string>());
  return keys;
}

// What a translation must keep of its key, character for character: backquoted spans,
// pkg.Name forms, format verbs and numbers.
std::vector<std::string> codeOf(const std::string& key) {
  static const std::regex forms[] = {
      std::regex("`[^`]*`"),
      std::regex("(^|[^A-Za-z0-9_])([a-z][a-z0-9]*\\.[A-Z][A-Za-z0-9_]*)"),
      std::regex("%[-+# 0]*([0-9]+|\\*)?(\\.([0-9]+|\\*))?[vTtbcdoOqxXUeEfFgGsp%]"),
      std::regex("[0-9]+"),
  };
  std::vector<std::string> out;
  for (size_t f = 0; f < std::size(forms); f++) {
    for (std::sregex_iterator it(key.begin(), key.end(), forms[f]), end; it != end; ++it)
      out.push_back((*it)[f == 1 ? 2 : 0].str());
  }
  return out;
}

// A CJK unified ideograph (U+4E00 to U+9FFF) in UTF-8.
bool hasChinese(std::string_view s) {
  for (size_t i = 0; i + 2 < s.size(); i++) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0xE4 && c <= 0xE9 && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) return true;
  }
  return false;
}

TEST(BuiltinDocTable, HoldsTheLookupTextOfEveryChosenDeclarationAndNothingElse) {
  auto table = parseDocTable(builtinDocsJSON());
  ASSERT_TRUE(table.has_value()) << table.error().Text();
  const std::set<std::string> keys = generatedKeys();
  ASSERT_FALSE(keys.empty()) << "data/docs.zh-CN.keys.json";
  EXPECT_GE(table->size(), 998u);
  for (const auto& [key, value] : *table) EXPECT_TRUE(keys.count(key)) << "no declaration has: " << key;
  for (const std::string& key : keys) EXPECT_TRUE(table->count(key)) << "not translated: " << key;
}

TEST(BuiltinDocTable, ValuesAreChineseAndKeepTheCodeOfTheirKeys) {
  auto table = parseDocTable(builtinDocsJSON());
  ASSERT_TRUE(table.has_value());
  for (const auto& [key, value] : *table) {
    EXPECT_TRUE(hasChinese(value)) << key;
    for (const std::string& code : codeOf(key))
      EXPECT_NE(value.find(code), value.npos) << code << " in: " << key;
  }
}

TEST(BuiltinDocTable, TheCodeFormsAreFound) {
  EXPECT_EQ(
      codeOf("Use `x := 1` with fmt.Printf(\"%5.2f %v\"), not os.O_RDONLY; see Fprintf."),
      (std::vector<std::string>{"`x := 1`", "fmt.Printf", "os.O_RDONLY", "%5.2f", "%v", "1", "5", "2"}));
  EXPECT_TRUE(hasChinese("返回 nil"));
  EXPECT_FALSE(hasChinese("returns nil “quoted” ±Inf"));
}

}  // namespace
}  // namespace kestrava::i18n
