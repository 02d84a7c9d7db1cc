// The Build, Run and Test commands: the runner table and its row for the situation, each
// language's command builders, the page bar's cache, and starting a command after the PATH
// check.
#include "app/run/runners.h"

#include <sys/stat.h>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "lsp/languages.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/process.h"
#include "task/test_events.h"

namespace kestrava::app {
namespace {

// Turns the situation into a command in three steps: runnerFor picks a row of this table,
// runnerCmd calls the builder at the action's index, and the builder describes the command as a
// taskCmd. The builders of a row must therefore stand in the order of the runAction values. A null
// builder or an empty result means that the action is not offered. The page bar asks through the
// cache with exec false, while execRun builds afresh with exec true, so a builder may have side
// effects only when exec is true.
const runnerRow kRunners[] = {
    {"go", {&App::goBuild, &App::goRun, &App::goTest}},
    {"typescript", {&App::tsBuild, &App::nodeRun, &App::npmTest}},
    {"php", {&App::phpLint, &App::phpRun, nullptr}},
    {"python", {&App::pyCompile, &App::pyRun, nullptr}},
    {"rust", {&App::cargoBuild, &App::cargoRun, &App::cargoTest}},
};

// The answer points into the static table, so it stays valid for as long as the program runs.
const runnerRow* rowOf(std::string_view id) {
  for (const auto& r : kRunners)
    if (r.id == id) return &r;
  return nullptr;
}

// The empty folder makes execTaskCmd use the workspace root, and the absent environment is handed
// on as null. The last argument is the text key of an install hint; when it is empty, the general
// PATH hint is shown.
taskCmd rootCmd(std::string label, std::string name, std::vector<std::string> args, std::string missing = {}) {
  return {std::move(label), "", std::nullopt, std::move(name), std::move(args), std::move(missing)};
}

}  // namespace

std::string_view titleKey(runAction a) {
  switch (a) {
    case actRun: return "panel.run";
    case actTest: return "panel.test";
    default: return "panel.build";
  }
}

// The active document's language comes first, then the workspace's languages in their given order,
// then Go. A language without a row does not end the search, so a document of such a language
// still gets the workspace's commands.
const runnerRow* App::runnerFor() {
  if (Doc* d = doc())
    if (auto lang = lsp::LangFor(d->path))
      if (const runnerRow* r = rowOf(lang->ID)) return r;
  for (const auto& lang : workspaceLangs(root))
    if (const runnerRow* r = rowOf(lang.ID)) return r;
  if (hasGo()) return rowOf("go");
  return nullptr;
}

std::optional<taskCmd> App::runnerCmd(runAction act, bool exec) {
  const runnerRow* r = runnerFor();
  if (!r || !r->builders[act]) return std::nullopt;
  return (this->*(r->builders[act]))(exec);
}

// Saves the page bar from repeating the builders' file and PATH lookups on every frame. A missing
// command is remembered too, with ok false. The key covers the action, the root and active; a
// change in another input does not by itself lead to a new entry.
std::optional<taskCmd> App::cachedRunCmd(runAction act) {
  runCacheKey key{act, root, active};
  if (runCache)
    if (auto it = runCache->find(key); it != runCache->end())
      return it->second.ok ? std::optional(it->second.cmd) : std::nullopt;
  auto cmd = runnerCmd(act, false);
  // The whole cache is dropped when it is over the limit. The size is tested before the insertion,
  // so it can hold one entry more than kRunCacheMax.
  if (!runCache || runCache->size() > kRunCacheMax) runCache.emplace();
  runCache->emplace(std::move(key), runCached{cmd.value_or(taskCmd{}), cmd.has_value()});
  return cmd;
}

void App::execRun(runAction act) {
  auto cmd = runnerCmd(act, true);
  if (!cmd) return alert(std::string(i18n::T(titleKey(act))), std::string(i18n::T("run.noAction")));
  execTaskCmd(*cmd);
}

void App::execTaskCmd(const taskCmd& c) {
  // Only a bare name such as "go" is looked up in PATH; a name with a slash or backslash is
  // already a path. The test comes before the one for the root, so a missing tool is reported even
  // without a workspace.
  if (c.name.find('/') == std::string::npos && c.name.find('\\') == std::string::npos && !sys::LookPath(c.name)) {
    const std::string hint(i18n::T(c.missing.empty() ? std::string_view("run.addPath") : std::string_view(c.missing)));
    return alert(std::string(i18n::T("run.notFound")), Sprintf(i18n::T("run.notFoundBody"), c.name, hint));
  }
  if (root.empty()) return;
  // A null environment means that the command brings none of its own, which differs from one that
  // is present but empty.
  startTaskIn(c.label, c.dir.empty() ? root : c.dir, c.env ? &*c.env : nullptr, c.name, c.args);
}

void App::RunBuild() { execRun(actBuild); }
void App::RunProgram() { execRun(actRun); }

// Go bypasses goTest here, yet goTest is still needed: its result decides whether the page bar
// shows the test button.
void App::RunTestAction() {
  if (const runnerRow* r = runnerFor(); r && r->id == "go") return RunTestTree("");
  execRun(actTest);
}

void App::RunModTidy() { startTask("go mod tidy", "go", {"mod", "tidy"}); }

// The order of the names is the order of preference, and an empty answer means that none was
// found.
std::string App::lookTool(std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (auto p = sys::LookPath(n)) return *p;
  return {};
}

// The project's own copy under node_modules wins over the one in PATH. When neither exists the
// answer is empty, and the callers put the bare name back so that execTaskCmd can report the
// missing tool with its hint.
std::string App::localTool(std::string_view name) {
  if (!root.empty())
    if (std::string p = sys::JoinPath(root, "node_modules/.bin/" + std::string(name)); fileExists(p)) return p;
  return lookTool({name});
}

// stat follows links, so a link to a file counts, while a folder or a dangling link does not.
bool App::fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool App::hasCargo() { return !root.empty() && fileExists(sys::JoinPath(root, "Cargo.toml")); }

std::string App::pkgScript(const std::string& folder, std::string_view name) {
  if (folder.empty()) return {};
  auto text = sys::ReadFile(sys::JoinPath(folder, "package.json"));
  return text ? task::pkgScriptIn(*text, name) : std::string();
}

// Judges the text in the buffer and not the file on disk, so an unsaved change of the package
// clause already counts.
std::optional<std::string> App::mainPkgDir(Doc& d) {
  if (!d.buf || !task::isMainPackageFile(d.path, d.buf->String())) return std::nullopt;
  return sys::DirName(d.path);
}

// ---- the builders ----

std::optional<taskCmd> App::goBuild(bool) {
  if (!hasGo()) return std::nullopt;
  return rootCmd("go build ./...", "go", {"build", "./..."});
}

std::optional<taskCmd> App::goTest(bool) {
  if (!hasGo()) return std::nullopt;
  return rootCmd("go test ./...", "go", task::withTestFlags({"test", "./..."}, testFlags()));
}

std::optional<taskCmd> App::goRun(bool exec) {
  if (!hasGo()) return std::nullopt;
  Doc* d = doc();
  // Saved only for a real run, because go reads the file from disk; the page bar's query must not
  // write anything.
  if (exec && d && d->buf && d->buf->Modified()) writeDoc(*d);
  task::runConfig cfg = task::defaultConfig();
  if (!cfgs.Configs.empty()) {
    const int64_t n = int64_t(cfgs.Configs.size());
    // An index out of range falls back to the first entry without changing cfgs, which activeCfg()
    // would do.
    cfg = cfgs.Configs[size_t(cfgs.Active >= 0 && cfgs.Active < n ? cfgs.Active : 0)];
  }
  std::string pkg = ".", folder = root;
  if (auto dir = d ? mainPkgDir(*d) : std::nullopt) {
    const std::string rel = task::relPath(root, *dir);
    // With the root "/w", the file "/w/cmd/a/main.go" gives "./cmd/a" and the folder "/w/cmd/a". A
    // main package in the root itself or outside it keeps "." and the root. The leading "./" makes
    // go take the name as a folder and not as an import path.
    if (rel != "." && !rel.starts_with("..") && !rel.starts_with('/')) {
      pkg = "./" + rel;
      folder = *dir;
    }
  }
  const std::vector<std::string> extra = task::parseArgs(cfg.Args);
  std::string label = pkg == "." ? "go run ." : "go run " + pkg;
  if (!extra.empty()) {
    for (const auto& a : extra) label += " " + a;
  }
  taskCmd c;
  c.label = std::move(label);
  c.dir = cfgWorkDir(cfg);
  // go run names a relative package against its working folder: from another folder
  // the package is given by its absolute folder.
  c.args = {"run", sys::CleanPath(c.dir) == sys::CleanPath(root) ? pkg : folder};
  // These come last because go run passes what follows the package to the program.
  c.args.insert(c.args.end(), extra.begin(), extra.end());
  c.env = task::envFromLines(cfg.Env);
  c.name = "go";
  return c;
}

std::optional<taskCmd> App::tsBuild(bool) {
  const std::string tsc = localTool("tsc");
  const std::string name = tsc.empty() ? "tsc" : tsc;
  // A tsconfig.json in the root selects the check of the whole project, with no document needed.
  // Without one, only the active document is checked.
  if (!root.empty() && fileExists(sys::JoinPath(root, "tsconfig.json")))
    return rootCmd("tsc --noEmit", name, {"--noEmit"}, "run.install.node");
  Doc* d = doc();
  if (!d || !task::isTSFamily(d->path)) return std::nullopt;
  return rootCmd("tsc --noEmit " + sys::BaseName(d->path), name,
                 {"--noEmit", task::fileArg(task::relPath(root, d->path))}, "run.install.node");
}

std::optional<taskCmd> App::nodeRun(bool) {
  Doc* d = doc();
  if (!d || !task::isTSFamily(d->path)) return std::nullopt;
  const std::string node = localTool("node");
  // The path is relative to the root because the command runs there.
  return rootCmd("node " + sys::BaseName(d->path), node.empty() ? "node" : node,
                 {task::fileArg(task::relPath(root, d->path))}, "run.install.node");
}

std::optional<taskCmd> App::npmTest(bool) {
  // Without a "test" script in the root's package.json the action is not offered.
  if (pkgScript(root, "test").empty()) return std::nullopt;
  const std::string npm = localTool("npm");
  return rootCmd("npm test", npm.empty() ? "npm" : npm, {"test"}, "run.install.node");
}

// The active document when its lower-cased path ends with ".php".
static bool phpDoc(Doc* d) {
  if (!d) return false;
  std::string p = d->path;
  // The cast is needed because tolower is undefined for negative values, which bytes of a
  // non-ASCII path can be where char is signed.
  for (auto& ch : p) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return p.ends_with(".php");
}

std::optional<taskCmd> App::phpLint(bool) {
  Doc* d = doc();
  if (!phpDoc(d)) return std::nullopt;
  // The -l option checks the syntax without running the script.
  return rootCmd("php -l " + sys::BaseName(d->path), phpExePath(),
                 {"-l", task::fileArg(task::relPath(root, d->path))}, "run.install.php");
}

std::optional<taskCmd> App::phpRun(bool) {
  Doc* d = doc();
  if (!phpDoc(d)) return std::nullopt;
  return rootCmd("php " + sys::BaseName(d->path), phpExePath(), {task::fileArg(task::relPath(root, d->path))},
                 "run.install.php");
}

std::optional<taskCmd> App::pyCompile(bool) {
  Doc* d = doc();
  const std::string py = lookTool({"python", "python3"});
  // Unlike the node commands, a missing interpreter removes the action instead of leading to the
  // install hint.
  if (py.empty() || !d || !task::isPyFile(d->path)) return std::nullopt;
  return rootCmd("python -m py_compile " + sys::BaseName(d->path), py,
                 {"-m", "py_compile", task::fileArg(task::relPath(root, d->path))}, "run.install.python");
}

std::optional<taskCmd> App::pyRun(bool) {
  Doc* d = doc();
  const std::string py = lookTool({"python", "python3"});
  if (py.empty() || !d || !task::isPyFile(d->path)) return std::nullopt;
  return rootCmd("python " + sys::BaseName(d->path), py, {task::fileArg(task::relPath(root, d->path))},
                 "run.install.python");
}

std::optional<taskCmd> App::cargoBuild(bool) {
  // Only Cargo.toml in the root is required here. Whether cargo itself is installed is checked by
  // execTaskCmd when the command starts.
  if (!hasCargo()) return std::nullopt;
  return rootCmd("cargo build", "cargo", {"build"}, "run.install.cargo");
}

std::optional<taskCmd> App::cargoRun(bool) {
  if (!hasCargo()) return std::nullopt;
  return rootCmd("cargo run", "cargo", {"run"}, "run.install.cargo");
}

std::optional<taskCmd> App::cargoTest(bool) {
  if (!hasCargo()) return std::nullopt;
  return rootCmd("cargo test", "cargo", {"test"}, "run.install.cargo");
}

}  // namespace kestrava::app
