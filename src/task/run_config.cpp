/*
 * Loads and saves the list of run configurations as JSON, and holds the text helpers around
 * running a file: splitting arguments, reading environment lines, shortening paths, telling file
 * kinds apart and finding package scripts. Reading never reports an error to the caller:
 * readConfigsFile tries the list form, then a single configuration, and ends with the default one.
 * The other helpers work on their arguments alone, and none of them touches the disk here except
 * as far as the called path functions do.
 */
#include "task/run_config.h"

#include <algorithm>

#include "base/json.h"
#include "sys/path.h"
#include "task/trim.h"

namespace kestrava::task {

namespace {

Result<void> readConfig(const json::Value& v, runConfig& c) {
  if (!v.is_object()) return std::unexpected(json::TypeError("config", v, "an object"));
  for (const auto& [name, m] : v.items()) {
    Result<void> r;
    if (json::EqualFold(name, "name")) r = json::ReadString(m, "name", c.Name);
    else if (json::EqualFold(name, "program")) r = json::ReadString(m, "program", c.Program);
    else if (json::EqualFold(name, "args")) r = json::ReadString(m, "args", c.Args);
    else if (json::EqualFold(name, "stopOnEntry")) r = json::ReadBool(m, "stopOnEntry", c.StopOnEntry);
    else if (json::EqualFold(name, "workDir")) r = json::ReadString(m, "workDir", c.WorkDir);
    else if (json::EqualFold(name, "env")) r = json::ReadString(m, "env", c.Env);
    // A member with an unknown name leaves r successful and is passed over. A wrong type stops the
    // reading with c partly filled, so callers drop c on failure.
    if (!r) return r;
  }
  return {};
}

Result<void> readList(const json::Value& v, configsFile& f) {
  if (!v.is_object()) return std::unexpected(json::TypeError("configs file", v, "an object"));
  for (const auto& [name, m] : v.items()) {
    if (json::EqualFold(name, "active")) {
      if (auto r = json::ReadInt64(m, "active", f.Active); !r) return r;
    } else if (json::EqualFold(name, "configs") && !m.is_null()) {
      if (!m.is_array()) return std::unexpected(json::TypeError("configs", m, "an array"));
      // If more than one member matches "configs", the later one replaces the list instead of
      // adding to it.
      f.Configs.clear();
      for (const auto& item : m) {
        runConfig c;
        // One bad entry fails the whole list.
        if (auto r = readConfig(item, c); !r) return r;
        f.Configs.push_back(std::move(c));
      }
    }
  }
  return {};
}

// A character that ends a plain run of an argument.
bool special(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\''; }

json::Value configJSON(const runConfig& c) {
  json::Value v = {{"name", c.Name}, {"program", c.Program}, {"args", c.Args}, {"stopOnEntry", c.StopOnEntry}};
  // Empty values are left out of the file instead of being written as empty strings.
  if (!c.WorkDir.empty()) v["workDir"] = c.WorkDir;
  if (!c.Env.empty()) v["env"] = c.Env;
  return v;
}

}  // namespace

runConfig defaultConfig() {
  runConfig c;
  c.Name = "默认";
  c.Program = ".";
  return c;
}

configsFile readConfigsFile(std::string_view text) {
  configsFile fallback{{defaultConfig()}, 0};
  auto v = json::Parse(text);
  if (!v) return fallback;
  configsFile f;
  if (readList(*v, f) && !f.Configs.empty()) {
    // An index outside the list falls back to the first entry: with 3 configurations, 3 becomes 0.
    // The list is known not to be empty here, so 0 is valid.
    if (f.Active < 0 || f.Active >= static_cast<int64_t>(f.Configs.size())) f.Active = 0;
    return f;
  }
  runConfig old;
  // The same object is now read as one configuration. Without a program or arguments it holds
  // nothing to run, which is also how an object with an empty "configs" list ends up at the
  // default.
  if (!readConfig(*v, old) || (old.Program.empty() && old.Args.empty())) return fallback;
  if (old.Name.empty()) old.Name = "默认";
  return {{std::move(old)}, 0};
}

std::string writeConfigsFile(const configsFile& f) {
  // Made an array up front so that an empty list is written as [] and not as null.
  json::Value list = json::Value::array();
  for (const auto& c : f.Configs) list.push_back(configJSON(c));
  json::Value v = {{"configs", std::move(list)}, {"active", f.Active}};
  // The replace handler swaps invalid UTF-8 for the replacement character; the default one would
  // throw. Text outside ASCII is written as it is.
  return v.dump(2, ' ', false, json::Value::error_handler_t::replace);
}

std::vector<std::string> parseArgs(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  // Tells an argument that has begun from none at all, so that "" in quotes yields an empty
  // argument while extra blanks yield nothing. Quoted and plain pieces that touch are joined: a"b
  // c"d is the one argument ab cd.
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (open) out.push_back(std::move(cur));
      cur.clear();
      open = false;
      continue;
    }
    open = true;
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Inside double quotes a backslash escapes just a quote or another backslash; before other
        // characters it stays, so "a\n" keeps both. Outside them it is an ordinary character.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        cur += text[i];
      }
    } else if (c == '\'') {
      // Nothing is escaped in single quotes. Without a closing quote the rest of the text is
      // taken.
      size_t end = std::min(text.find('\'', i + 1), text.size());
      cur.append(text.substr(i + 1, end - i - 1));
      i = end;
    } else {
      size_t end = i + 1;
      while (end < text.size() && !special(text[end])) ++end;
      cur.append(text.substr(i, end - i));
      // One back, so that the loop's ++i lands on the character that ended the run.
      i = end - 1;
    }
  }
  if (open) out.push_back(std::move(cur));
  return out;
}

std::optional<std::map<std::string, std::string>> envFromLines(std::string_view text) {
  std::map<std::string, std::string> env;
  // start passes text.size() after the last line, with or without a final line break, and that
  // ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t nl = std::min(text.find('\n', start), text.size());
    std::string_view line = trimSpace(text.substr(start, nl - start));
    start = nl + 1;
    size_t eq = line.find('=');
    if (line.empty() || line.starts_with('#') || eq == std::string_view::npos) continue;
    std::string_view name = trimSpace(line.substr(0, eq));
    // Split at the first "=", so "A=b=c" sets A to "b=c". "A=" sets an empty value, and a later
    // line for the same name wins.
    if (!name.empty()) env[std::string(name)] = trimSpace(line.substr(eq + 1));
  }
  if (env.empty()) return std::nullopt;
  return env;
}

std::string relPath(std::string_view root, std::string_view path) {
  if (root.empty()) return std::string(path);
  std::string r = sys::CleanPath(root), p = sys::CleanPath(path);
  if (p == r) return ".";
  // The root directory needs its own case: the test below expects a "/" right after the root, but
  // in "/x" the character there is "x".
  if (r == "/" && p.starts_with('/')) return p.substr(1);
  // The "/" check keeps "/a/bc" from passing as a child of "/a/b".
  if (p.size() > r.size() && p.starts_with(r) && p[r.size()] == '/') return p.substr(r.size() + 1);
  return std::string(path);
}

std::string fileArg(std::string_view rel) {
  // A name such as "-x.go" would look like an option to the command that gets it.
  return rel.starts_with('-') ? "./" + std::string(rel) : std::string(rel);
}

std::string extOf(std::string_view path) {
  // Without a "/" rfind gives npos, and adding 1 wraps it to 0, so the whole path is the base
  // name.
  std::string_view base = path.substr(path.rfind('/') + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(base.substr(dot));
  // Lowers ASCII letters alone, whatever the locale: "a.tar.GZ" gives ".gz".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return ext;
}

bool isTSFamily(std::string_view path) {
  std::string e = extOf(path);
  return e == ".js" || e == ".ts" || e == ".mjs" || e == ".cjs" || e == ".jsx" || e == ".tsx";
}

bool isPyFile(std::string_view path) {
  std::string e = extOf(path);
  return e == ".py" || e == ".pyi";
}

std::string pkgScriptIn(std::string_view packageJson, std::string_view name) {
  auto v = json::Parse(packageJson);
  if (!v || !v->is_object()) return {};
  std::map<std::string, std::string> scripts;
  for (const auto& [member, m] : v->items()) {
    if (!json::EqualFold(member, "scripts") || m.is_null()) continue;
    if (!m.is_object()) return {};
    scripts.clear();
    for (const auto& [key, s] : m.items()) {
      // One script that is not a string voids the lookup, even when another name was asked for.
      if (!s.is_string()) return {};
      scripts[key] = s.get<std::string>();
    }
  }
  auto it = scripts.find(std::string(name));
  // A missing script and a blank one both come back as an empty string.
  return it == scripts.end() ? std::string() : std::string(trimSpace(it->second));
}

bool isMainPackageFile(std::string_view path, std::string_view text) {
  if (!path.ends_with(".go") || path.ends_with("_test.go")) return false;
  // A plain text search that rules out most files before the line scan; the package clause below
  // must still agree.
  if (text.find("func main(") == std::string_view::npos) return false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trimSpace(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty() || line.starts_with("//")) continue;
    // The first line that is neither blank nor a "//" comment decides, and no later line is looked
    // at.
    return line.starts_with("package ") && trimSpace(line.substr(8)) == "main";
  }
  return false;
}

}  // namespace kestrava::task
