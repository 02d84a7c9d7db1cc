#pragma once
// The current UI language and the lookup of UI texts by key.
// Thread contract: every function here may be called from any thread. The tables are
// built on first use and never change; the language is one atomic value.
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::i18n {

inline constexpr std::string_view kLangChinese = "zh-CN";  // the language at start
inline constexpr std::string_view kLangEnglish = "en";

// The texts of one language, by key.
class UiCatalog {
 public:
  explicit constexpr UiCatalog(bool chinese) : chinese_(chinese) {}
  // The text of key in this language; nullopt when the catalogue has no such key.
  std::optional<std::string_view> Find(std::string_view key) const;

 private:
  bool chinese_;
};

// The current UI language: "zh-CN" or "en".
std::string_view Lang();
// Makes lang current when it is exactly "zh-CN" or "en" and returns true;
// anything else returns false and changes nothing.
bool SetLang(std::string_view lang);
// True when the current UI language is "zh-CN".
bool IsChinese();
// The table of "en" or "zh-CN"; nullptr for any other code.
const UiCatalog* uiCatalog(std::string_view lang);

// The text of key in the current language. English falls back to the Chinese text;
// a key the catalogue lacks comes back as given, so the view lives as long as the
// caller's key. Texts are returned untouched: fill %d/%s with Sprintf.
std::string_view T(std::string_view key);
inline std::string_view T(const char* key) { return T(std::string_view(key)); }
// A temporary key would dangle on a miss.
std::string_view T(std::string&& key) = delete;

}  // namespace kestrava::i18n
