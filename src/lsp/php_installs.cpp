/*
 * Finds PHP interpreters by looking at folders and names, and keeps the sorted list in a
 * process-wide cache that a refresh or a change of roots marks stale. Scanning goes root by root,
 * drops files already met under another path, and orders what is left by version. Scanning runs no
 * interpreter; only the separate version query does, when the folder's name tells nothing, and its
 * answers go to a second cache with its own lock.
 */
#include "lsp/php_installs.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "lsp/php_version.h"
#include "lsp/trim.h"
#include "sys/path.h"
#include "sys/process.h"

namespace kestrava::lsp {
namespace {

constexpr auto kAskLimit = std::chrono::seconds(5);
constexpr size_t kLabelTail = 44;

// The mutex guards every other field. The filled flag is kept apart from the list so that a scan
// that found nothing is remembered too.
struct discovery {
  std::mutex mu;
  bool filled = false;
  std::vector<phpInstall> list;
  // None means the roots from phpRoots; a present but empty vector means that no folder is
  // scanned.
  std::optional<std::vector<std::string>> roots;
  uint64_t gen = 0;
};
discovery& found() {
  static discovery d;
  return d;
}

// stat follows links, so a link to an interpreter counts. One execute bit of the three is enough;
// whether this process itself may run the file is not asked.
bool executableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct dirName {
  std::string name;
  bool maybeDir = false;  // a folder, a link or of unknown type: worth a stat
  bool operator<(const dirName& o) const { return name < o.name; }
};

// The entries of a folder in name order; empty when it cannot be listed. The entry types
// spare a stat of each of the thousands of plain files in /usr/bin.
std::vector<dirName> names(const std::string& dir) {
  std::vector<dirName> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // A link may lead to a folder, and some file systems report no type at all, so both are kept
    // for isDir to settle.
    out.push_back({std::string(n), e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN});
  }
  ::closedir(d);
  // readdir promises no order; sorting makes the scan's result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// "php" followed by nothing but a version, as Debian names its interpreters ("php8.2").
bool versionedPHPName(std::string_view name) {
  if (name.size() < 4 || name.substr(0, 3) != "php") return false;
  const std::string v = phpVersionFromName(name);
  // The version has to be the whole rest of the name, not just a part found somewhere in it.
  return !v.empty() && name.substr(3) == v;
}

std::string realPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which is freed below. On failure the path
  // itself stands in, so the entry can still be compared with the others.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string out(r);
  std::free(r);
  return out;
}

// The leading decimal number of a version part; 0 when it does not begin with one.
uint64_t leadingNumber(std::string_view part) {
  uint64_t n = 0;
  for (char c : part) {
    // Stops at the first other character: "1rc1" reads as 1 and "x" as 0.
    if (c < '0' || c > '9') break;
    n = n * 10 + uint64_t(c - '0');
  }
  return n;
}

// Returns at least one part, even for empty text. The parts are views into s, which must outlive
// them.
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0;;) {
    const size_t j = s.find('.', i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) return out;
    i = j + 1;
  }
}

}  // namespace

std::string phpInstall::label() const {
  const std::string dir = sys::DirName(Exe);
  std::string out = Version.empty() ? sys::BaseName(dir) : Version;
  out += "  ";
  out += dir.size() > kLabelTail ? "…" + dir.substr(dir.size() - kLabelTail) : dir;
  return out;
}

std::vector<phpInstall> phpInstalls() {
  discovery& d = found();
  std::lock_guard lock(d.mu);  // held through the scan: callers at the same time share it
  if (!d.filled) {
    // The roots are worked out at scan time, so a changed PATH or HOME takes effect after the next
    // refresh.
    d.list = scanPHPInstalls(d.roots ? *d.roots : phpRoots());
    d.filled = true;
  }
  return d.list;
}

void refreshPHPInstalls() {
  {
    std::lock_guard lock(found().mu);
    found().filled = false;
    // The list is not rescanned here; the next phpInstalls call does that, and the raised number
    // tells views that theirs is old.
    found().gen++;
  }
  // Called after the block above has released the list's lock, so this function does not hold it
  // while the version cache is cleared.
  PhpVersions().Clear();
}

void setPHPRoots(std::optional<std::vector<std::string>> roots) {
  std::lock_guard lock(found().mu);
  found().roots = std::move(roots);
  found().filled = false;
  found().gen++;
}

uint64_t phpInstallsGeneration() {
  std::lock_guard lock(found().mu);
  return found().gen;
}

std::vector<std::string> phpRoots() {
  std::vector<std::string> roots;
  if (auto php = sys::LookPath("php")) {
    const std::string dir = sys::DirName(*php);
    roots.push_back(dir);
    // A versioned folder probably has siblings: for "/wamp/php-8.2.12" the parent "/wamp" is
    // searched as well, which brings in "/wamp/php-7.4.33".
    if (std::string parent = phpRootOf(dir); !parent.empty()) roots.push_back(std::move(parent));
  }
  for (const char* r : {"/usr/bin", "/usr/local/bin", "/opt"}) roots.emplace_back(r);
  if (const char* home = std::getenv("HOME"); home && *home)
    roots.push_back(sys::JoinPath(sys::JoinPath(home, ".phpenv"), "versions"));
  // Drops repeated roots but keeps the first place of each, since the order decides which path of
  // a duplicate interpreter is kept.
  std::vector<std::string> out;
  for (auto& r : roots)
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(std::move(r));
  return out;
}

std::vector<phpInstall> scanPHPDir(const std::string& root) {
  std::vector<phpInstall> out;
  // Takes the version from the file's name, then from its folder, then from alsoName. The last
  // serves sub/bin/php, whose folder is just "bin" while the version stands in the name of sub.
  auto add = [&](const std::string& exe, std::string_view alsoName) {
    if (!executableFile(exe)) return;
    std::string v = phpVersionFromName(sys::BaseName(exe));
    if (v.empty()) v = phpVersionFromName(sys::BaseName(sys::DirName(exe)));
    if (v.empty() && !alsoName.empty()) v = phpVersionFromName(alsoName);
    out.push_back({exe, std::move(v)});
  };
  add(sys::JoinPath(root, "php"), {});
  const std::vector<dirName> entries = names(root);
  for (const auto& e : entries)
    if (versionedPHPName(e.name)) add(sys::JoinPath(root, e.name), {});
  for (const auto& e : entries) {
    if (!e.maybeDir) continue;
    const std::string sub = sys::JoinPath(root, e.name);
    if (!isDir(sub)) continue;
    add(sys::JoinPath(sub, "php"), {});
    add(sys::JoinPath(sys::JoinPath(sub, "bin"), "php"), e.name);
  }
  return out;
}

std::vector<phpInstall> scanPHPInstalls(const std::vector<std::string>& roots) {
  std::vector<phpInstall> out;
  std::vector<std::string> seen;  // real paths, in the order of out
  for (const auto& root : roots) {
    for (auto& p : scanPHPDir(root)) {
      const std::string real = realPath(p.Exe);
      if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
      // Debian's php is a link to php8.2: the first found keeps its path, and its target's
      // name gives the version it lacks.
      if (p.Version.empty()) p.Version = phpVersionFromName(sys::BaseName(real));
      seen.push_back(real);
      out.push_back(std::move(p));
    }
  }
  // The arguments are swapped to sort downwards, which also puts empty versions last. Stability
  // keeps equal versions in the order they were found.
  std::stable_sort(out.begin(), out.end(),
                   [](const phpInstall& a, const phpInstall& b) { return versionLess(b.Version, a.Version); });
  return out;
}

std::string phpRootOf(const std::string& folder) {
  if (phpVersionFromName(sys::BaseName(folder)).empty()) return {};
  return sys::DirName(folder);
}

std::string phpVersionOf(const std::string& path) {
  if (path.empty()) return {};
  // No lock spans the lookup and the Put below, so two callers that miss together may both run the
  // interpreter.
  if (auto v = PhpVersions().Get(path)) return *v;
  std::string v = phpVersionFromName(sys::BaseName(sys::DirName(path)));
  if (v.empty()) v = askPHPVersion(path);
  // An empty answer is handed to the cache as well, not only a version.
  PhpVersions().Put(path, v);
  return v;
}

std::string phpVersionFromName(std::string_view name) {
  auto m = PhpVersionPattern().Find(name);
  // Group 1 of the pattern holds the version; a match without that group counts as no version.
  if (!m || !m->groups[1].matched()) return {};
  return std::string(name.substr(size_t(m->groups[1].start), size_t(m->groups[1].end - m->groups[1].start)));
}

std::string askPHPVersion(const std::string& path) {
  sys::SpawnOptions o;
  o.program = path;
  o.args = {"-r", "echo PHP_VERSION;"};
  o.out = sys::Stdio::Pipe;
  // Error output is dropped, so warnings written there cannot mix with the version.
  o.err = sys::Stdio::Null;
  auto r = sys::RunToEnd(o, kAskLimit);
  // A version printed by a run that timed out or exited with a failure is not used.
  if (!r || r->timedOut || !r->exit.Success()) return {};
  const std::string_view text = trimSpace(r->out);
  if (!VersionOutputPattern().Find(text)) return {};
  return std::string(text);
}

// A strict order, as the sort requires: an empty version is below any other, and two texts with
// equal numbers, such as "8.2" and "8.2.0", are neither less than the other.
bool versionLess(std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (a.empty()) return true;
  if (b.empty()) return false;
  const auto pa = splitDots(a), pb = splitDots(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); i++) {
    // A missing part counts as 0, and parts compare as numbers: for "8.9.9" and "8.10.0" the
    // second parts, 9 and 10, decide.
    const uint64_t x = i < pa.size() ? leadingNumber(pa[i]) : 0;
    const uint64_t y = i < pb.size() ? leadingNumber(pb[i]) : 0;
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace kestrava::lsp
