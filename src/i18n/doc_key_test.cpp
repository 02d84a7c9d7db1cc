#include "i18n/doc_key.h"

#include <gtest/gtest.h>

namespace kestrava::i18n {
namespace {

TEST(NormDocKey, JoinsWordsWithOneBlank) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\r\n ", ""},
      {"word", "word"},
      {"  Println formats\nusing the\tdefault  formats.\n", "Println formats using the default formats."},
      {"a\v\fb", "a b"},
      // Unicode white space: NEL, no-break space, ideographic space, line separator.
      {"a\u0085b\u00a0c\u3000d\u2028e", "a b c d e"},
      // Not white space: zero-width space, and word joiners stay inside their word.
      {"a\u200bb\u2060c", "a\u200bb\u2060c"},
      {"中文\u3000文档\n说明", "中文 文档 说明"},
      {"bad \xff\xfe bytes", "bad \xff\xfe bytes"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normDocKey(in), want) << in;
}

TEST(NormDocKey, IsIdempotent) {
  const std::string once = normDocKey("  If the  file\n\tdoes not exist,\n  it is created.  ");
  EXPECT_EQ(normDocKey(once), once);
}

}  // namespace
}  // namespace kestrava::i18n
