#pragma once
// Keyed messages in ICU MessageFormat for the UI locales "en" and "zh-CN": named
// arguments, plural forms, numbers printed without digit grouping.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"

namespace kestrava {

using MessageValue = std::variant<int64_t, double, std::string>;
using MessageArgs = std::vector<std::pair<std::string, MessageValue>>;

// Formats one MessageFormat pattern; a malformed pattern is an error.
Result<std::string> FormatMessage(std::string_view locale, std::string_view pattern,
                                  const MessageArgs& args = {});

// A table of patterns by locale and key.
class MessageCatalog {
 public:
  void Add(std::string_view locale, std::string_view key, std::string_view pattern);
  // The formatted message; a key missing in `locale` falls back to "en", then to the key itself.
  std::string Format(std::string_view locale, std::string_view key, const MessageArgs& args = {}) const;

 private:
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> byLocale_;
};

}  // namespace kestrava
