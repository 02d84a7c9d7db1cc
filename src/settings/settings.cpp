/*
 * Compares settings records and tidies their language overrides: normalizeLangOverrides filters a
 * whole map and setLangOverride changes one entry, both trimming before they ask keep, so text of
 * white space alone counts as empty.
 */
#include "settings/settings.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::settings {

namespace {

// Unicode white space at both ends, as the server command line is split.
std::string trimSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    auto d = utf8::DecodeRune(s, b);
    if (!unicode::IsSpace(d.rune)) break;
    // Steps by the decoded size, since white space such as U+3000 takes several bytes.
    b += size_t(d.size);
  }
  size_t e = s.size();
  // Stopping at b matters for text that is all white space: b is then already s.size(), and the
  // result is empty.
  while (e > b) {
    auto d = utf8::DecodeLastRune(s, e);
    if (!unicode::IsSpace(d.rune)) break;
    e -= size_t(d.size);
  }
  return std::string(s.substr(b, e - b));
}

bool keep(const langOverride& o) { return o.Disabled || !o.Command.empty() || !o.Args.empty(); }

}  // namespace

settings defaultSettings() { return settings{}; }

bool sameSettings(const settings& a, const settings& b) { return a == b; }

langOverrides normalizeLangOverrides(const langOverrides& m) {
  langOverrides out;
  for (const auto& [id, o] : m) {
    langOverride n{o.Disabled, trimSpace(o.Command), trimSpace(o.Args)};
    if (keep(n)) out.emplace(id, std::move(n));
  }
  return out;
}

void setLangOverride(settings& s, std::string_view id, bool disabled, std::string_view command,
                     std::string_view args) {
  langOverride n{disabled, trimSpace(command), trimSpace(args)};
  std::string key(id);
  if (keep(n)) {
    s.Languages[key] = std::move(n);
  } else {
    // Erasing an id that has no entry does nothing.
    s.Languages.erase(key);
  }
}

}  // namespace kestrava::settings
