#pragma once
// The user's settings record. Records are plain values: copies never share anything, so the
// per-language map of one record can be changed without touching another.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kestrava::settings {

// One language's server override; every member is omitted from the file when empty.
struct langOverride {
  bool Disabled = false;
  std::string Command;
  std::string Args;  // one text, split at white space when the server starts

  bool operator==(const langOverride&) const = default;
};

// Language id to override; an empty map is an absent one.
using langOverrides = std::map<std::string, langOverride>;

// The fields in file order, with their defaults.
struct settings {
  std::string Language = "zh-CN";
  float FontSize = 13;
  std::string FontFamily;
  std::string UIFontFamily;
  float UIFontSize = 13;
  std::string Accent;
  float LineHeight = 1.4f;
  int64_t TabSize = 4;
  bool Spaces = false;
  bool SoftWrap = false;
  bool FormatOnSave = true;
  bool OrganizeImports = true;
  bool Light = false;
  bool History = true;
  bool AutoSnapshot = true;
  bool InlayHints = true;
  bool TranslateDocs = true;
  std::string AIBaseURL;
  std::string AIAPIKey;  // in memory like any field; on disk it lives in the secret store
  std::string AIModel;
  langOverrides Languages;

  bool operator==(const settings&) const = default;
};

// A fresh copy of the default record.
settings defaultSettings();

// A copy that shares nothing with the original (values already guarantee it).
inline settings cloneSettings(const settings& s) { return s; }

// Field by field, the language maps entry by entry; allocates nothing.
bool sameSettings(const settings& a, const settings& b);

// Command and arguments trimmed of white space; entries that are neither disabled nor carry
// a command or arguments dropped. Empty in, or nothing left, gives the empty (absent) map.
langOverrides normalizeLangOverrides(const langOverrides& m);

// Trims command and args and stores the entry when it is disabled or has a command or
// arguments; otherwise removes it.
void setLangOverride(settings& s, std::string_view id, bool disabled, std::string_view command,
                     std::string_view args);

}  // namespace kestrava::settings
