#include "i18n/doc_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/json.h"
#include "i18n/doc_key.h"
#include "i18n/doc_translation.h"

namespace kestrava::i18n {
namespace {

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of a key that name code: with "_" or an inner capital (O_RDONLY, PathError).
// Capitalised words inside a sentence are English as often as code (January, Bessel), and
// the code forms a translation must keep are checked by doc_table_keys_test.
std::vector<std::string> identifiers(std::string_view key) {
  std::vector<std::string> out;
  for (size_t i = 0; i < key.size();) {
    if (!identStart(key[i]) || (i > 0 && identChar(key[i - 1]))) {
      i++;
      continue;
    }
    size_t end = i;
    while (end < key.size() && identChar(key[end])) end++;
    std::string_view w = key.substr(i, end - i);
    const bool inner = w.find('_') != w.npos ||
                       std::any_of(w.begin() + 1, w.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
    if (inner) out.emplace_back(w);
    i = end;
  }
  return out;
}

// English words written in capitals that a translation renders ("OS-specific", "NOTE:").
bool plainEnglish(std::string_view w) { return w == "OS" || w == "NOTE"; }

// An identifier is kept when it stands in the translation, a plural ("ResponseWriters",
// "URLs") by its singular.
bool keeps(std::string_view value, std::string_view id) {
  if (value.find(id) != value.npos || plainEnglish(id)) return true;
  return id.size() > 2 && id.back() == 's' && value.find(id.substr(0, id.size() - 1)) != value.npos;
}

TEST(BuiltinDocTable, IsWellFormed) {
  auto table = parseDocTable(builtinDocsJSON());
  ASSERT_TRUE(table.has_value()) << table.error().Text();
  EXPECT_GE(table->size(), 30u);
  for (const auto& [key, value] : *table) {
    SCOPED_TRACE(key);
    EXPECT_EQ(normDocKey(key), key);
    EXPECT_FALSE(value.empty());
    for (const std::string& id : identifiers(key)) EXPECT_TRUE(keeps(value, id)) << id;
  }
}

TEST(BuiltinDocTable, KeysAreSortedInTheFile) {
  auto v = json::Parse(builtinDocsJSON());
  ASSERT_TRUE(v.has_value() && v->is_object());
  std::vector<std::string> keys;
  for (auto it = v->begin(); it != v->end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(DocTranslation, FindsATableTextWhateverItsLayout) {
  auto table = parseDocTable(builtinDocsJSON());
  ASSERT_TRUE(table.has_value() && !table->empty());
  const auto& [key, value] = *table->begin();
  std::string wrapped = key;
  std::replace(wrapped.begin(), wrapped.end(), ' ', '\n');
  EXPECT_EQ(DocTranslation("zh-CN", "\t" + wrapped + "\n"), value);
  EXPECT_EQ(DocTranslation("en", key), "");
  EXPECT_EQ(DocTranslation("zh-CN", ""), "");
  EXPECT_EQ(DocTranslation("zh-CN", "No documentation reads like this."), "");
}

TEST(ParseDocTable, EmptyIsValidAndWrongShapesFail) {
  EXPECT_TRUE(parseDocTable("").has_value());
  EXPECT_TRUE(parseDocTable(" \n").value().empty());
  EXPECT_TRUE(parseDocTable("{}").value().empty());
  EXPECT_EQ(parseDocTable(R"({"a": "1", "a": "2"})").value().at("a"), "2");
  for (const char* bad : {"[]", R"({"a": 1})", "{", "null"}) EXPECT_FALSE(parseDocTable(bad).has_value()) << bad;
}

}  // namespace
}  // namespace kestrava::i18n
