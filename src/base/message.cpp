/*
 * Turns ICU message patterns and named arguments into UTF-8 text, with plain numbers printed
 * ungrouped. A pattern is first parsed and rewritten, then handed to ICU's formatter under the
 * chosen locale; a failure in either step comes back as an error. The catalog sits on top: it
 * looks up a pattern by locale and key, falls back to English, and turns a missing pattern or a
 * failure into the key itself.
 */
#include "base/message.h"

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <vector>

namespace kestrava {

namespace {

icu::UnicodeString toICU(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

std::string fromICU(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

icu::Locale localeOf(std::string_view locale) {
  // Any name but exactly "en" formats as Chinese, "en-US" included.
  return locale == "en" ? icu::Locale("en") : icu::Locale("zh", "CN");
}

// Numbers are printed without digit grouping: every simple argument that holds a number
// and every "#" of a plural form is rewritten to a number argument with grouping off.
Result<icu::UnicodeString> ungroupedPattern(const icu::UnicodeString& pattern, const MessageArgs& args) {
  UErrorCode err = U_ZERO_ERROR;
  icu::MessagePattern mp(pattern, nullptr, err);
  if (U_FAILURE(err)) return Fail(std::string("message: bad pattern: ") + u_errorName(err));
  auto isNumeric = [&](const icu::UnicodeString& name) {
    for (const auto& [n, v] : args) {
      if (toICU(n) == name) return !std::holds_alternative<std::string>(v);
    }
    // A name with no argument counts as not numeric and keeps its original form.
    return false;
  };
  icu::UnicodeString out;
  // The pattern up to this index is already dealt with. Each rewrite appends the untouched text
  // before it, then the replacement, and moves this past the original: "{n} files" with a numeric
  // n gives "{n,number,::group-off}" with copied at 3, and the tail " files" follows after the
  // loop.
  int32_t copied = 0;
  // Names of the enclosing plural arguments; empty for a plural with an offset, whose "#"
  // prints the number minus the offset and is left to ICU.
  std::vector<icu::UnicodeString> plurals;
  int32_t count = mp.countParts();
  for (int32_t i = 0; i < count; ++i) {
    const icu::MessagePattern::Part& part = mp.getPart(i);
    UMessagePatternPartType type = part.getType();
    if (type == UMSGPAT_PART_TYPE_ARG_START) {
      icu::UnicodeString name = mp.getSubstring(mp.getPart(i + 1));
      UMessagePatternArgType argType = part.getArgType();
      if (argType == UMSGPAT_ARG_TYPE_PLURAL || argType == UMSGPAT_ARG_TYPE_SELECTORDINAL) {
        // A plural with an offset pushes an empty name rather than nothing, so that the pop at
        // each plural's end stays matched.
        plurals.push_back(mp.getPluralOffset(i + 2) == 0 ? name : icu::UnicodeString());
      } else if (argType == UMSGPAT_ARG_TYPE_NONE && isNumeric(name)) {
        int32_t limit = mp.getLimitPartIndex(i);
        out.append(pattern, copied, part.getIndex() - copied);
        out.append(u"{").append(name).append(u",number,::group-off}");
        copied = mp.getPart(limit).getLimit();
        // Resumes after the argument's closing part, which is already covered by the replacement.
        i = limit;
      }
    } else if (type == UMSGPAT_PART_TYPE_ARG_LIMIT) {
      UMessagePatternArgType argType = part.getArgType();
      if ((argType == UMSGPAT_ARG_TYPE_PLURAL || argType == UMSGPAT_ARG_TYPE_SELECTORDINAL) &&
          !plurals.empty()) {
        plurals.pop_back();
      }
    } else if (type == UMSGPAT_PART_TYPE_REPLACE_NUMBER && !plurals.empty() && !plurals.back().isEmpty()) {
      // In {n,plural,other{# files}} the # becomes {n,number,::group-off}, nested inside the
      // plural form.
      out.append(pattern, copied, part.getIndex() - copied);
      out.append(u"{").append(plurals.back()).append(u",number,::group-off}");
      copied = part.getLimit();
    }
  }
  out.append(pattern, copied, pattern.length() - copied);
  return out;
}

}  // namespace

Result<std::string> FormatMessage(std::string_view locale, std::string_view pattern,
                                  const MessageArgs& args) {
  auto rewritten = ungroupedPattern(toICU(pattern), args);
  if (!rewritten) return Fail(rewritten.error());
  UErrorCode err = U_ZERO_ERROR;
  icu::MessageFormat mf(*rewritten, localeOf(locale), err);
  if (U_FAILURE(err)) return Fail(std::string("message: bad pattern: ") + u_errorName(err));
  std::vector<icu::UnicodeString> names;
  std::vector<icu::Formattable> values;
  names.reserve(args.size());
  values.reserve(args.size());
  for (const auto& [name, value] : args) {
    // Names and values grow in step, because ICU pairs the two arrays by index.
    names.push_back(toICU(name));
    if (const auto* i = std::get_if<int64_t>(&value)) {
      values.emplace_back(int64_t(*i));
    } else if (const auto* d = std::get_if<double>(&value)) {
      values.emplace_back(*d);
    } else {
      values.emplace_back(toICU(std::get<std::string>(value)));
    }
  }
  icu::UnicodeString out;
  mf.format(names.data(), values.data(), int32_t(values.size()), out, err);
  if (U_FAILURE(err)) return Fail(std::string("message: cannot format: ") + u_errorName(err));
  return fromICU(out);
}

void MessageCatalog::Add(std::string_view locale, std::string_view key, std::string_view pattern) {
  // Adding a key again for the same locale replaces its pattern.
  byLocale_[std::string(locale)][std::string(key)] = std::string(pattern);
}

std::string MessageCatalog::Format(std::string_view locale, std::string_view key,
                                   const MessageArgs& args) const {
  auto find = [&](std::string_view loc) -> const std::string* {
    auto l = byLocale_.find(loc);
    if (l == byLocale_.end()) return nullptr;
    auto k = l->second.find(key);
    return k == l->second.end() ? nullptr : &k->second;
  };
  const std::string* pattern = find(locale);
  if (pattern == nullptr) pattern = find("en");
  if (pattern == nullptr) return std::string(key);
  // An English fallback pattern is still formatted under the requested locale. If formatting
  // fails, the error text is dropped and the caller sees the key.
  auto text = FormatMessage(locale, *pattern, args);
  return text ? *text : std::string(key);
}

}  // namespace kestrava
