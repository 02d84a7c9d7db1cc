/*
 * Gathers the doc comments of a standard-library package from its Go sources. Docs checks the
 * path, reads the folder's files into declarations grouped by package name, lets packageDocs
 * choose and order the texts, then trims them and drops repeats. One unreadable or unparsable file
 * fails the whole call, so a result is never partial. GoRoot finds a root that can be handed to
 * Docs, and NormKey brings a text into key form; neither is called by Docs.
 */
#include "godoc/docs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "base/format.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "godoc/package_docs.h"
#include "godoc/reader.h"
#include "sys/files.h"
#include "sys/process.h"

namespace kestrava::godoc {
namespace {

// Sets size to the bytes of the character at i whether or not it is blank, so that NormKey can
// step over it either way. An invalid byte counts as text and is kept.
bool spaceAt(std::string_view s, size_t i, int& size) {
  const utf8::Decoded d = utf8::DecodeRune(s, i);
  size = d.size;
  return unicode::IsSpace(d.rune) && !(d.rune == utf8::RuneError && d.size == 1);
}

std::string_view trimSpace(std::string_view s) {
  int size = 0;
  while (!s.empty() && spaceAt(s, 0, size)) s.remove_prefix(size_t(size));
  while (!s.empty()) {
    const utf8::Decoded d = utf8::DecodeLastRune(s);
    if (!unicode::IsSpace(d.rune) || (d.rune == utf8::RuneError && d.size == 1)) break;
    s.remove_suffix(size_t(d.size));
  }
  return s;
}

// The folder's Go files other than tests, in name order.
Result<std::vector<std::string>> goFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail(Errorf("open %s: %s", dir, ec.message()));
  std::vector<std::string> names;
  // A failed increment sets ec and makes the iterator the end one, so the test after the loop
  // tells a read error from a finished listing.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".go") && !name.ends_with("_test.go") && !fs::is_directory(it->symlink_status())) names.push_back(name);
  }
  if (ec) return Fail(Errorf("readdirent %s: %s", dir, ec.message()));
  // Directory order is unspecified, and packageDocs depends on file order: it breaks ties by
  // source order and keeps the first documented function of a name.
  std::sort(names.begin(), names.end());
  return names;
}

// The declarations of the folder's files, by package name.
Result<std::map<std::string, std::vector<fileDecls>>> readPackages(const std::string& dir) {
  auto names = goFiles(dir);
  if (!names) return Fail(names.error());
  std::map<std::string, std::vector<fileDecls>> pkgs;
  for (const std::string& name : *names) {
    const std::string path = dir + "/" + name;
    auto src = sys::ReadFile(path);
    if (!src) return Fail(src.error());
    auto decls = readDecls(*src);
    if (!decls) return Fail(Errorf("%s:%s", path, decls.error().text()));
    pkgs[decls->pkg].push_back(std::move(*decls));
  }
  return pkgs;
}

}  // namespace

Result<std::vector<std::string>> Docs(std::string_view path, std::string_view root) {
  const std::string_view first = path.substr(0, path.find('/'));
  // A dot in the first element marks a host name, as in "golang.org/x/tools". An empty path or a
  // leading slash leaves that element empty.
  if (first.empty() || first.find('.') != std::string_view::npos)
    return Fail(Errorf("%s 不是标准库包（第一版只预热标准库）", path));
  std::string dir = root.empty() ? "src" : std::string(root) + "/src";
  dir += "/" + std::string(path);
  auto pkgs = readPackages(dir);
  if (!pkgs) return Fail(pkgs.error());
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const auto& [name, files] : *pkgs)
    for (const std::string& doc : packageDocs(files)) {
      const std::string_view text = trimSpace(doc);
      // The set spans all packages of the folder, so a repeated text stays only where it first
      // came.
      if (!text.empty() && seen.emplace(text).second) out.emplace_back(text);
    }
  return out;
}

std::string GoRoot() {
  if (const char* env = std::getenv("GOROOT"); env && *env) return env;
  auto go = sys::LookPath("go");
  if (!go) return "";
  sys::SpawnOptions opts;
  opts.program = *go;
  opts.args = {"env", "GOROOT"};
  opts.out = sys::Stdio::Pipe;
  // The deadline keeps a hanging go command from blocking the caller without end.
  auto run = sys::RunToEnd(opts, std::chrono::seconds(30));
  if (!run || !run->exit.Success() || run->timedOut) return "";
  return std::string(trimSpace(run->out));
}

std::string NormKey(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;  // a blank is owed before the next word
  for (size_t i = 0; i < text.size();) {
    int size = 0;
    if (spaceAt(text, i, size)) {
      // Leading blanks owe nothing, and a blank owed at the end is never written: " a  b " becomes
      // "a b".
      blank = !out.empty();
    } else {
      if (blank) out += ' ';
      blank = false;
      out.append(text.substr(i, size_t(size)));
    }
    i += size_t(size);
  }
  return out;
}

}  // namespace kestrava::godoc
