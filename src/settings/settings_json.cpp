/*
 * Turns the settings record into the text of settings.json and back. Both directions use the same
 * table, kFields, which pairs a member name with a pointer to its field; std::visit then picks the
 * writer or reader for the field's type. Encoding follows the order of the table, while decoding
 * follows the text and looks each name up. Decoding fills a copy of the defaults and drops it at
 * the first error, so the caller gets a whole record or none.
 */
#include "settings/settings_json.h"

#include <charconv>
#include <variant>

#include "base/json.h"

namespace kestrava::settings {

namespace {

// The float overload gives the shortest digits that read back as the same float: 1.6f becomes 1.6,
// where a double would give 1.600000023841858. Infinity and NaN come out as inf and nan, which
// JSON cannot hold, so they have to be kept out beforehand.
void appendFloat(std::string& out, float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, r.ptr);
}

void appendInt(std::string& out, int64_t n) {
  // The longest value, INT64_MIN, takes 20 characters, so the buffer cannot run out.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Writes `"key": ` at the given depth, after the separator of the previous member.
void memberStart(std::string& out, bool& first, int depth, std::string_view key) {
  out += first ? "\n" : ",\n";
  first = false;
  out.append(size_t(depth) * 2, ' ');
  json::AppendQuoted(out, key);
  out += ": ";
}

// depth is that of the entry's own key: at 2, the members get six spaces and the closing brace
// four. Only values that are set are written, and if there are none, first is still true at the
// end and the result is a plain {}.
void appendOverride(std::string& out, const langOverride& o, int depth) {
  bool first = true;
  out += '{';
  if (o.Disabled) {
    memberStart(out, first, depth + 1, "disabled");
    out += "true";
  }
  if (!o.Command.empty()) {
    memberStart(out, first, depth + 1, "command");
    json::AppendQuoted(out, o.Command);
  }
  if (!o.Args.empty()) {
    memberStart(out, first, depth + 1, "args");
    json::AppendQuoted(out, o.Args);
  }
  if (!first) {
    out += '\n';
    out.append(size_t(depth) * 2, ' ');
  }
  out += '}';
}

Result<void> readOverride(const json::Value& v, std::string_view id, langOverride& o) {
  if (v.is_null()) return Ok();
  if (!v.is_object()) return Fail(json::TypeError("languages." + std::string(id), v, "an object"));
  for (const auto& [k, m] : v.items()) {
    Result<void> r;
    if (json::EqualFold(k, "disabled")) {
      r = json::ReadBool(m, "disabled", o.Disabled);
    } else if (json::EqualFold(k, "command")) {
      r = json::ReadString(m, "command", o.Command);
    } else if (json::EqualFold(k, "args")) {
      r = json::ReadString(m, "args", o.Args);
    }
    if (!r) return r;
  }
  return Ok();
}

Result<void> readLanguages(const json::Value& v, langOverrides& m) {
  if (v.is_null()) {
    m.clear();
    return Ok();
  }
  if (!v.is_object()) return Fail(json::TypeError("languages", v, "an object"));
  for (const auto& [id, e] : v.items()) {
    // A fresh entry each time, so an id that occurs twice is replaced as a whole and not merged,
    // while other ids from an earlier languages member stay.
    langOverride o;
    if (auto r = readOverride(e, id, o); !r) return r;
    m[id] = std::move(o);
  }
  return Ok();
}

// Expects a non-empty map, since the line break before the closing brace is written regardless;
// encodeSettings leaves the member out otherwise.
void appendLanguages(std::string& out, const langOverrides& m) {
  bool first = true;
  out += '{';
  for (const auto& [id, o] : m) {  // a std::map iterates in sorted key order
    memberStart(out, first, 2, id);
    appendOverride(out, o, 2);
  }
  out += "\n  }";
}

// One member of the record: its key and the field it is read into.
using Member = std::variant<std::string settings::*, float settings::*, int64_t settings::*, bool settings::*,
                            langOverrides settings::*>;
struct Field {
  std::string_view key;
  Member member;
};

// The order here is the order in the file, and a field without a row is neither written nor read.
// A field of a new type also needs an alternative in Member and a lambda in both visits, or the
// code does not compile.
const Field kFields[] = {
    {"language", &settings::Language},
    {"fontSize", &settings::FontSize},
    {"fontFamily", &settings::FontFamily},
    {"uiFontFamily", &settings::UIFontFamily},
    {"uiFontSize", &settings::UIFontSize},
    {"accent", &settings::Accent},
    {"lineHeight", &settings::LineHeight},
    {"tabSize", &settings::TabSize},
    {"spaces", &settings::Spaces},
    {"softWrap", &settings::SoftWrap},
    {"formatOnSave", &settings::FormatOnSave},
    {"organizeImports", &settings::OrganizeImports},
    {"light", &settings::Light},
    {"history", &settings::History},
    {"autoSnapshot", &settings::AutoSnapshot},
    {"inlayHints", &settings::InlayHints},
    {"translateDocs", &settings::TranslateDocs},
    {"aiBaseUrl", &settings::AIBaseURL},
    {"aiApiKey", &settings::AIAPIKey},
    {"aiModel", &settings::AIModel},
    {"languages", &settings::Languages},
};

// Joins several lambdas into one object, so that overload resolution picks the one for the pointer
// type std::visit passes in.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};

void writeField(std::string& out, const Field& f, const settings& s) {
  std::visit(overloaded{
                 [&](std::string settings::*m) { json::AppendQuoted(out, s.*m); },
                 [&](float settings::*m) { appendFloat(out, s.*m); },
                 [&](int64_t settings::*m) { appendInt(out, s.*m); },
                 [&](bool settings::*m) { out += s.*m ? "true" : "false"; },
                 [&](langOverrides settings::*m) { appendLanguages(out, s.*m); },
             },
             f.member);
}

// Errors name the member as the table spells it, whatever its case in the text.
Result<void> readField(const json::Value& v, const Field& f, settings& s) {
  return std::visit(overloaded{
                        [&](std::string settings::*m) { return json::ReadString(v, f.key, s.*m); },
                        [&](float settings::*m) { return json::ReadFloat32(v, f.key, s.*m); },
                        [&](int64_t settings::*m) { return json::ReadInt64(v, f.key, s.*m); },
                        [&](bool settings::*m) { return json::ReadBool(v, f.key, s.*m); },
                        [&](langOverrides settings::*m) { return readLanguages(v, s.*m); },
                    },
                    f.member);
}

}  // namespace

std::string encodeSettings(const settings& s) {
  std::string out;
  out.reserve(640);
  out += '{';
  bool first = true;
  for (const Field& f : kFields) {
    if (f.key == "languages" && s.Languages.empty()) continue;
    memberStart(out, first, 1, f.key);
    writeField(out, f, s);
  }
  out += "\n}";
  return out;
}

Result<settings> decodeSettings(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc.error());
  settings s = defaultSettings();
  if (!doc->is_null()) {
    if (!doc->is_object()) return Fail(json::TypeError("settings", *doc, "an object"));
    for (const auto& [k, v] : doc->items()) {
      // Members are taken in the order the reader yields them, so a later spelling overwrites an
      // earlier one: fontSize 1 and then FontSize 2 gives 2.
      for (const Field& f : kFields) {
        if (!json::EqualFold(k, f.key)) continue;
        if (auto r = readField(v, f, s); !r) return Fail(r.error());
        break;
      }
    }
  }
  // Done after the loop so that it judges the final value when the member occurs more than once.
  if (s.UIFontSize <= 0) s.UIFontSize = 13;
  s.Languages = normalizeLangOverrides(s.Languages);
  return s;
}

}  // namespace kestrava::settings
