// Launch settings: which command a language's server is started with under the user's
// overrides, where that command is found, and what the settings pages show of it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/app.h"
#include "app/lang/server_lookup.h"
#include "base/format.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "i18n/catalog.h"
#include "sys/path.h"
#include "sys/process.h"

namespace kestrava::app {
namespace {

// Decides which command line a language's server gets from the user's settings and the built-in
// table, finds that command on disk, and answers what the settings pages show of it. langCommand
// tells whether an override applies, and lspCandidates turns the answer into the list a start
// tries. learnGoBin stores a folder that findServerProgram reads later, possibly from another
// thread, so both take the same mutex. probeServerPath caches the search for the settings pages,
// misses included, until dropProbeCache clears it.
bool spaceAt(std::string_view s, size_t i, int* size) {
  const auto d = utf8::DecodeRune(s, i);
  *size = d.size;
  return unicode::IsSpace(d.rune);
}

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  int n = 0;
  while (b < e && spaceAt(s, b, &n)) b += size_t(n);
  // Decodes backwards from the end, so a white-space character of several bytes goes as a whole.
  // Text that is all white space was already used up by the loop above, which leaves b == e and an
  // empty result.
  while (e > b) {
    const auto d = utf8::DecodeLastRune(s, e);
    if (!unicode::IsSpace(d.rune)) break;
    e -= size_t(d.size);
  }
  return std::string(s.substr(b, e - b));
}

// The words of s between runs of white space.
std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < s.size();) {
    int n = 0;
    if (spaceAt(s, i, &n)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string holds an unspecified value, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word.append(s.substr(i, size_t(n)));
    }
    i += size_t(n);
  }
  // The last word has no white space after it to push it out.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string joinCommand(std::string_view command, const std::vector<std::string>& args) {
  std::string out(command);
  for (const auto& a : args) out += " " + a;
  return out;
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Go's bin folder, learnt once by a start's background task; "" while unknown or none.
struct goBinState {
  std::once_flag once;
  std::mutex mu;
  std::string dir;
};
goBinState& goBin() {
  static goBinState s;
  return s;
}

struct lookupOverride {
  std::mutex mu;
  serverLookupFn fn;
};
// A function-local static is built on first use, and C++ makes that safe when several threads get
// here at once.
lookupOverride& lookup() {
  static lookupOverride l;
  return l;
}

// A variable that is set but empty counts as unset. With neither variable the result is "", which
// findServerProgram skips.
std::string cargoBin() {
  if (const char* c = std::getenv("CARGO_HOME"); c && *c) return sys::JoinPath(c, "bin");
  if (const char* h = std::getenv("HOME"); h && *h) return sys::JoinPath(sys::JoinPath(h, ".cargo"), "bin");
  return {};
}

}  // namespace

userCommand langCommand(const settings::settings& s, const lsp::Language& lang) {
  auto it = s.Languages.find(lang.ID);
  if (it == s.Languages.end()) return {};
  std::string command = trimmed(it->second.Command);
  // A blank command means no override at all, so arguments typed without a command have no effect
  // here.
  if (command.empty()) return {};
  // Worked out while command still holds its text; the return below moves it away.
  std::vector<std::string> args = overrideArgs(lang, command, it->second.Args);
  return {std::move(command), std::move(args), true};
}

std::vector<std::string> overrideArgs(const lsp::Language& lang, std::string_view command, std::string_view argText) {
  // Typed arguments replace the defaults as a whole and are not merged with them. The split knows
  // no quotes: "  a   b\tc " gives a, b and c.
  if (auto words = fields(argText); !words.empty()) return words;
  return defaultArgsFor(lang, command);
}

std::vector<std::string> defaultArgsFor(const lsp::Language& lang, std::string_view command) {
  // Comparing base names lets a full path keep the built-in arguments: "/opt/tools/phpactor.EXE"
  // matches the candidate phpactor and gets "language-server".
  const std::string base = lower(lsp::cmdBaseName(command));
  for (const auto& s : lang.Servers)
    if (lower(s.Command) == base) return s.Args;
  return {};
}

bool langEnabled(const settings::settings& s, std::string_view id) {
  auto it = s.Languages.find(std::string(id));
  // A language without an entry in the settings counts as enabled.
  return it == s.Languages.end() || !it->second.Disabled;
}

std::vector<lsp::Server> lspCandidates(const settings::settings& s, const lsp::Language& lang) {
  if (auto u = langCommand(s, lang); u.given) return {{u.command, u.args}};
  return lang.Servers;
}

std::string goBinDir(std::string_view gobin, std::string_view gopath) {
  if (!gobin.empty()) return std::string(gobin);
  // Only the first GOPATH entry counts: "/p1:/p2" gives "/p1/bin". Without a colon, find returns
  // npos and substr takes the whole text.
  const std::string_view first = gopath.substr(0, gopath.find(':'));
  return first.empty() ? std::string() : sys::JoinPath(first, "bin");
}

void learnGoBin() {
  goBinState& g = goBin();
  // Starts that arrive together wait here until the first has finished, so each goes on with the
  // folder already stored. An early return below also counts as done: a failed query is not
  // repeated in this process.
  std::call_once(g.once, [&] {
    if (!sys::LookPath("go")) return;
    sys::SpawnOptions o;
    o.program = "go";
    o.args = {"env", "GOBIN", "GOPATH"};
    o.out = sys::Stdio::Pipe;
    auto r = sys::RunToEnd(o, std::chrono::seconds(20));
    if (!r || !r->exit.Success()) return;
    const std::string& out = r->out;
    const size_t nl = out.find('\n');
    const std::string gobin = trimmed(out.substr(0, nl));
    // Without this test a missing line break would make nl + 1 wrap to 0, and the first line would
    // be taken for GOPATH too. With an empty GOBIN the output "\n/home/u/go\n" gives "" and
    // "/home/u/go", hence "/home/u/go/bin".
    const std::string gopath = nl == std::string::npos ? std::string() : trimmed(out.substr(nl + 1));
    // Locked only for the store, so that findServerProgram does not wait while go runs.
    std::lock_guard lock(g.mu);
    g.dir = goBinDir(gobin, gopath);
  });
}

void setServerLookup(serverLookupFn fn) {
  std::lock_guard lock(lookup().mu);
  lookup().fn = std::move(fn);
}

std::optional<std::string> findServerProgram(std::string_view command) {
  {
    std::lock_guard lock(lookup().mu);
    // The override's answer is final, a miss included. It is called with the mutex held, so it
    // must not call setServerLookup or findServerProgram, which lock the same mutex.
    if (lookup().fn) return lookup().fn(command);
  }
  if (auto p = sys::LookPath(command)) return *p;
  // A command with a slash names a place of its own, so it is not looked for under the bin
  // folders.
  if (command.find('/') != std::string_view::npos) return std::nullopt;
  std::string goDir;
  {
    std::lock_guard lock(goBin().mu);
    // Copied out so that the file lookups below run without the lock.
    goDir = goBin().dir;
  }
  for (const std::string& dir : {goDir, cargoBin()}) {
    if (dir.empty()) continue;
    if (auto p = sys::LookPath(sys::JoinPath(dir, command))) return *p;
  }
  return std::nullopt;
}

std::string firstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

std::string App::lspServerName(const lsp::Language& lang) const {
  if (auto u = langCommand(set, lang); u.given) return lsp::cmdBaseName(u.command);
  return lang.ServerName();
}

std::pair<std::string, bool> App::probeServerPath(std::string_view command) {
  const std::string c = trimmed(command);
  if (c.empty()) return {"", false};
  if (!langProbePath) langProbePath.emplace();
  auto it = langProbePath->find(c);
  // A miss is stored as an empty path, so a server installed later still shows as missing until
  // the cache is dropped.
  if (it == langProbePath->end()) it = langProbePath->emplace(c, findServerProgram(c).value_or("")).first;
  return {it->second, !it->second.empty()};
}

void App::dropProbeCache() { langProbePath.reset(); }

std::pair<std::string, bool> App::langLaunchLine(const std::optional<lsp::Language>& lang, bool disabled,
                                                 std::string_view, std::string_view) {
  if (!lang || disabled) return {"", false};
  // Takes the override from setDlg, while lspServerName goes by set. A given command is shown even
  // when it is not found, with false beside it.
  if (auto u = langCommand(setDlg, *lang); u.given) return {joinCommand(u.command, u.args), probeServer(u.command)};
  for (const auto& s : lang->Servers)
    if (probeServer(s.Command)) return {joinCommand(s.Command, s.Args), true};
  if (lang->Servers.empty()) return {"", false};
  // With no candidate found, the first one stands for the language.
  return {joinCommand(lang->Servers[0].Command, lang->Servers[0].Args), false};
}

langState App::langStatus(const std::optional<lsp::Language>& lang, bool disabled, std::string_view command,
                          std::string_view) {
  if (!lang) return {};
  if (disabled) return {"", false, true};
  // The command typed on the page decides here, before the built-in candidates and without a look
  // at the stored settings.
  if (const std::string typed = trimmed(command); !typed.empty())
    return {lsp::cmdBaseName(typed), probeServer(typed), false};
  for (const auto& s : lang->Servers)
    if (probeServer(s.Command)) return {s.Command, true, false};
  if (lang->Servers.empty()) return {};
  return {lang->Servers[0].Command, false, false};
}

std::string App::langArgsHint(const std::optional<lsp::Language>& lang, bool, std::string_view command,
                              std::string_view args) const {
  if (!lang) return {};
  std::vector<std::string> words;
  if (const std::string typed = trimmed(command); !typed.empty())
    words = overrideArgs(*lang, typed, args);
  else if (!lang->Servers.empty())
    words = lang->Servers[0].Args;
  return words.empty() ? std::string(i18n::T("settings.langs.argsNone")) : joinWords(words);
}

void App::installServer(const std::optional<lsp::Language>& lang) {
  if (!lang || lang->Install.Tool.empty()) return;
  // The install task starts only when its tool is found; otherwise the user is told which tool is
  // needed.
  if (probeServer(lang->Install.Tool)) {
    startInstallTask(*lang);
    return;
  }
  alert(std::string(i18n::T("settings.langs.install")),
        Sprintf(i18n::T("settings.langs.installNoTool"), lang->Install.Tool));
}

bool App::langMatchesFilter(const lsp::Language& row, std::string_view filter) const {
  if (filter.empty()) return true;
  // Only the row's text is lowered, so the caller must pass the filter in lower case: "Rust" would
  // match no row.
  auto has = [&](std::string_view s) { return lower(s).find(filter) != std::string::npos; };
  if (has(row.Name) || has(row.ID)) return true;
  return std::any_of(row.Exts.begin(), row.Exts.end(), has);
}

}  // namespace kestrava::app
