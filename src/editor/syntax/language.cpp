/*
 * Finds the language for a file path or for a name, such as one a user types, in a table built
 * once on first use. A path is cut to its base name and matched by whole file name, then by
 * extension. If the match is a template language, the rest of the name selects the host language,
 * and a cached copy of the entry with that host may be returned instead. Names go through
 * trimming, lower case and an alias list before the search. Results are pointers to records that
 * are never freed, so callers may compare them by address.
 */
#include "editor/syntax/language.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/syntax/languages_table.h"
#include "editor/syntax/template.h"

namespace kestrava::syntax {

namespace {

// The order of the rows matters: lookups return the first match, and LanguagePosition reports the
// place in this list.
std::vector<const Language*> makeLanguages() {
  table::rowList rows;
  table::addGoToDart(rows);
  table::addCSharpToPHP(rows);
  table::addCSSToHCL(rows);
  return rows;
}

// Unicode lower case; bytes of invalid sequences are kept as they are.
std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      ++i;
      continue;
    }
    utf8::Decoded d = utf8::DecodeRune(s, i);
    // A genuine U+FFFD in the text decodes to the same rune but takes three bytes, so the size
    // tells it from an invalid byte.
    if (d.rune == utf8::RuneError && d.size == 1) {
      out.push_back(static_cast<char>(b));
    } else {
      utf8::AppendRune(out, unicode::ToLower(d.rune));
    }
    i += static_cast<size_t>(d.size);
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s, 0);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeLastRune(s);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return s;
}

// From the last "." to the end; empty without one.
std::string_view extensionOf(std::string_view base) {
  // Searching for "/" as well stops at the last path part, so "a.b/c" has no extension. A name
  // like ".x" is all extension.
  size_t dot = base.find_last_of("./");
  if (dot == std::string_view::npos || base[dot] != '.') return {};
  return base.substr(dot);
}

// The base name of a path with "/" separators, as Go's path.Base.
std::string baseName(std::string path) {
  // Backslashes count as separators too, so "a\b.go" gives "b.go". Trailing slashes are dropped
  // first: "dir/" gives "dir", and a path of slashes alone gives "/".
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) return "/";
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Null when the language has no tokenizer or one of another type; this is how template languages
// are recognized.
const templateLexer* templateOf(const Language& lang) {
  return dynamic_cast<const templateLexer*>(lang.Tokenizer.get());
}

// Composed template languages by (template row, host row or null). Entries are never
// removed, so a record handed out stays valid and keeps its identity.
class templateCache {
 public:
  const Language* get(const Language* tmpl, const templateLexer& t, const Language* host) {
    // Held while the record is built as well, so two threads asking for the same pair get the same
    // record.
    std::lock_guard lock(mu_);
    auto key = std::make_pair(tmpl, host);
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    templateConfig config = t.config();
    config.host = host ? host->Tokenizer : nullptr;
    // A copy of the template's row in which only the tokenizer differs; the row itself stays
    // unchanged for other users.
    auto* composed = new Language(*tmpl);
    composed->Tokenizer = std::make_shared<templateLexer>(std::move(config));
    entries_.emplace(key, composed);
    return composed;
  }

 private:
  std::mutex mu_;
  std::map<std::pair<const Language*, const Language*>, const Language*> entries_;
};

const Language* templateIn(const Language* tmpl, const templateLexer& t, const Language* host) {
  static templateCache* cache = new templateCache;
  return cache->get(tmpl, t, host);
}

}  // namespace

const std::vector<const Language*>& Languages() {
  // A function-local static is initialised exactly once, and any other thread that asks
  // meanwhile waits for it; the finished list is published whole. It is never destroyed,
  // so rows stay valid for code that runs during exit.
  static const auto* table = new std::vector<const Language*>(makeLanguages());
  return *table;
}

// Positions count from 1, so 0 can mean "not in the list". The comparison is by address, so a
// record composed by templateCache gives 0 although it is a copy of a row.
int LanguagePosition(const Language* lang) {
  const auto& all = Languages();
  auto it = std::find(all.begin(), all.end(), lang);
  return it == all.end() ? 0 : static_cast<int>(it - all.begin()) + 1;
}

// All file names are tried before any extension, so an exact name wins even over an earlier row's
// extension. File names match case-sensitively; the extension is lowered first, so table entries
// must be in lower case and include the dot.
const Language* languageForBase(std::string_view base) {
  const auto& all = Languages();
  for (const Language* lang : all) {
    for (const std::string& name : lang->Filenames) {
      if (name == base) return lang;
    }
  }
  std::string ext = lower(extensionOf(base));
  if (ext.empty()) return nullptr;
  for (const Language* lang : all) {
    for (const std::string& e : lang->Extensions) {
      if (e == ext) return lang;
    }
  }
  return nullptr;
}

const Language* LanguageFor(std::string_view path) {
  std::string base = baseName(std::string(path));
  const Language* lang = languageForBase(base);
  if (!lang) return nullptr;
  const templateLexer* t = templateOf(*lang);
  if (!t) return lang;

  // For "notes.txt.erb" this leaves "notes.txt". A template matched by a file name without an
  // extension leaves the whole name, which finds the template again and ends in the branch for
  // template hosts below.
  std::string_view rest = std::string_view(base).substr(0, base.size() - extensionOf(base).size());
  const Language* host = languageForBase(rest);
  if (!host) {
    // A bare "name.erb" is the template language with its default host; "notes.txt.erb"
    // names a host we do not know, so the text around the tags stays plain.
    if (rest.find('.') == std::string_view::npos) return lang;
  } else if (templateOf(*host)) {
    // A template can't be the host of another one, so the row with its default host is used.
    return lang;
  }
  const Tokenizer* hostTok = host ? host->Tokenizer.get() : nullptr;
  // The row already has this host, so it is returned as it is and keeps its place in
  // LanguagePosition.
  if (hostTok == t->config().host.get()) return lang;
  return templateIn(lang, *t, host);
}

// Expects a lower-case name and makes a single step through the list. An unknown name is returned
// as the same view, so the result lives no longer than the argument's text.
std::string_view languageAlias(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> aliases[] = {
      {"sh", "shell"},        {"zsh", "shell"},      {"bash", "shell"},
      {"fish", "shell"},      {"console", "shell"},  {"shellscript", "shell"},
      {"js", "javascript"},   {"mjs", "javascript"}, {"cjs", "javascript"},
      {"node", "javascript"}, {"ts", "typescript"},  {"py", "python"},
      {"python3", "python"},  {"rb", "ruby"},        {"rs", "rust"},
      {"kt", "kotlin"},       {"md", "markdown"},    {"mk", "makefile"},
      {"make", "makefile"},   {"cc", "c++"},         {"cpp", "c++"},
      {"cxx", "c++"},         {"objc", "c++"},       {"objectivec", "c++"},
      {"objective-c", "c++"}, {"cs", "c#"},          {"csharp", "c#"},
      {"svg", "xml"},         {"plist", "xml"},      {"yml", "yaml"},
      {"ini", "toml"},        {"cfg", "toml"},       {"conf", "toml"},
      {"scss", "css"},        {"less", "css"},       {"plsql", "sql"},
      {"mysql", "sql"},       {"sqlite", "sql"},     {"postgres", "sql"},
      {"postgresql", "sql"},  {"proto", "protobuf"}, {"patch", "diff"},
      {"udiff", "diff"},      {"eruby", "erb"},      {"json5", "json"},
      {"jsonc", "json"},      {"golang", "go"},      {"docker", "dockerfile"},
      {"terraform", "hcl"},
  };
  for (const auto& [alias, canonical] : aliases) {
    if (alias == name) return canonical;
  }
  return name;
}

const Language* LanguageNamed(std::string_view name) {
  // The key must stay alive through the search, because canonical may point into it. For example,
  // " Golang " becomes "golang" and then "go".
  std::string key = lower(trimSpace(name));
  if (key.empty()) return nullptr;
  std::string_view canonical = languageAlias(key);
  for (const Language* lang : Languages()) {
    if (lower(lang->Name) == canonical) return lang;
    for (const std::string& e : lang->Extensions) {
      // Drops the leading dot, so "go" matches ".go"; substr throws on an empty string, so table
      // entries must not be empty. Name and extensions are checked row by row, so an earlier row's
      // extension wins over a later row's name.
      if (std::string_view(e).substr(1) == canonical) return lang;
    }
  }
  return nullptr;
}

}  // namespace kestrava::syntax
