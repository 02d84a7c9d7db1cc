/*
 * Translates documentation texts by looking up their key form in a table decoded from embedded
 * JSON. DocTranslation normalises the text and searches the table that builtinDocs fills through
 * parseDocTable on first use.
 */
#include "i18n/doc_translation.h"

#include "base/json.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "i18n/doc_key.h"
#include "i18n/doc_table.h"

namespace kestrava::i18n {
namespace {

// Decoded once; a failure is logged once and leaves the table empty for the whole run.
const docTable& builtinDocs() {
  static const docTable table = [] {
    auto t = parseDocTable(builtinDocsJSON());
    if (t) return *std::move(t);
    Logf("内置文档译文表无法读取，文档不作内置翻译: %v", t.error());
    return docTable{};
  }();
  return table;
}

}  // namespace

Result<docTable> parseDocTable(std::string_view text) {
  docTable table;
  // Blank input is answered here, before the JSON parser sees it.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return table;
  auto v = json::Parse(text);
  if (!v) return std::unexpected(v.error());
  if (!v->is_object()) return Fail(json::TypeError("the table", *v, "an object"));
  for (auto it = v->begin(); it != v->end(); ++it) {
    // One entry of the wrong type rejects the whole table.
    if (!it.value().is_string()) return Fail(json::TypeError("an entry", it.value(), "a string"));
    table[it.key()] = it.value().get<std::string>();
  }
  return table;
}

std::string_view DocTranslation(std::string_view lang, std::string_view text) {
  // Tested before builtinDocs, so a call in another language does not decode the table.
  if (lang != kLangChinese || text.empty()) return {};
  const docTable& table = builtinDocs();
  if (table.empty()) return {};
  auto it = table.find(normDocKey(text));
  // The view points into the static map, which is not changed after it is built.
  return it == table.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace kestrava::i18n
