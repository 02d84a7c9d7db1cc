// Server sessions: at most one language server per language for the open workspace, started
// on a background task, registered when ready, restarted after a late exit, shown as a status
// text. Everything here runs on the UI thread except startServer and the clients' callbacks.
#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "lsp/client.h"
#include "lsp/php_installs.h"
#include "lsp/uri.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// Runs the life of the server sessions. ensureLSP gathers a start's inputs on the UI thread,
// startServer tries the candidates on a background task, and serverStarted registers the client
// back on the UI thread. Two maps are shared: lsps holds the ready clients, and lspRuns holds the
// state of each language, started or not. Starts and exits carry the root and the generation they
// belong to, so late news from a replaced session is dropped. Clients leave lsps before they are
// closed.
constexpr Duration kAttemptLimit = std::chrono::seconds(100);
// A server that exits sooner than this after its start stays down, which keeps one that fails at
// once from being started over and over.
constexpr Duration kEarlyExit = std::chrono::seconds(10);

// Posts fn to the window while it exists; any thread.
void postTo(const std::weak_ptr<MainWindow>& win, std::function<void()> fn) {
  // The locked pointer keeps the window alive during the post; once the window is gone, fn is
  // dropped.
  if (auto w = win.lock()) w->post(std::move(fn));
}

// Close runs on a background task so that the UI thread does not wait for it. The closure owns the
// client until then.
void closeLater(std::shared_ptr<lsp::Client> c) {
  if (c) App::Go([c = std::move(c)] { c->Close(); });
}

}  // namespace

std::optional<lsp::Language> App::lspLang(const Doc* d) const {
  if (!d || !d->buf || !files::editable(d->kind)) return std::nullopt;
  return lsp::LangFor(d->path);
}

std::shared_ptr<lsp::Client> App::lspFor(const Doc& d) const {
  auto lang = lspLang(&d);
  if (!lang) return nullptr;
  auto it = lsps.find(lang->ID);
  return it == lsps.end() ? nullptr : it->second;
}

// Creates the record on first use. It is shared, so a running start keeps its own record even
// after lspRuns has been cleared, and serverStarted can compare the two pointers.
std::shared_ptr<lspRunStat> App::lspRun(const std::string& id) {
  auto& rec = lspRuns[id];
  if (!rec) rec = std::make_shared<lspRunStat>();
  return rec;
}

void App::ensureLSP(const std::optional<lsp::Language>& lang) {
  // A ready client blocks a second one, so whoever wants a new server must erase the old one from
  // lsps first.
  if (!lang || root.empty() || lsps.count(lang->ID)) return;
  auto rec = lspRun(lang->ID);
  const std::string name = lspServerName(*lang);
  if (!langEnabled(set, lang->ID)) {
    rec->state = name + " · " + std::string(i18n::T("status.lspDisabled"));
    return;
  }
  // A start under way has no entry in lsps yet; this flag keeps a second document from starting
  // another server.
  if (rec->starting) return;
  rec->starting = true;
  // The new number makes the results and exits of earlier starts stale.
  rec->gen++;
  rec->lastStart = clock->Now();
  rec->state = Sprintf(i18n::T("status.lspStart"), name);
  serverStart job{.id = lang->ID,
                  .name = name,
                  .root = root,
                  .gen = rec->gen,
                  .candidates = lspCandidates(set, *lang),
                  .userCommand = langCommand(set, *lang).given,
                  .initOptions = lang->InitOptions,
                  .phpExe = lang->ID == "php" ? phpExePath() : std::string(),
                  .applyEdit = lspApplyEdit,
                  .win = win,
                  .app = this};
  Go([this, job = std::move(job), rec] {
    auto r = startServer(job);
    post([this, job, rec, r = std::move(r)]() mutable { serverStarted(job, rec, std::move(r)); });
  });
}

void App::ensureWorkspaceLSP() {
  wsLangs = workspaceLangs(root);
  for (const auto& lang : wsLangs) ensureLSP(lang);
}

Result<std::shared_ptr<lsp::Client>> App::startServer(const serverStart& job) {
  learnGoBin();
  std::map<std::string, std::string> initOptions = job.initOptions;
  lsp::ConfigFn configuration;
  if (job.id == "php") {
    // Asked here, on the start's own task: the version may have to come from the interpreter.
    const std::string version = lsp::phpVersionOf(job.phpExe);
    initOptions = phpInitOptions(version);
    configuration = phpLSPConfig(version);
  }
  // The error for when no candidate works out. Each miss below overwrites it, so the last command
  // tried is the one reported.
  Error notFound = lsp::ServerNotFound(job.candidates.empty() ? lsp::LangByID(job.id).value_or(lsp::Language{}).Name
                                                              : job.candidates.back().Command);
  for (const auto& cand : job.candidates) {
    auto program = findServerProgram(cand.Command);
    if (!program) {
      notFound = lsp::ServerNotFound(cand.Command);
      continue;
    }
    lsp::Options o;
    o.Root = job.root;
    o.Logf = [prefix = Sprintf("lsp[%s/%s]: ", job.id, cand.Command)](std::string_view line) {
      LogLine(prefix + std::string(line));
    };
    o.OnDiagnostics = [win = job.win, app = job.app](const std::string& uri, int64_t version,
                                                      const std::vector<lsp::Diagnostic>& list) {
      postTo(win, [app, uri, version, list] { app->applyDiagnostics(uri, version, list); });
    };
    o.OnExit = [win = job.win, app = job.app, id = job.id, root = job.root, gen = job.gen] {
      // Only values are captured, since the server may exit long after this function has returned.
      postTo(win, [=] { app->onLSPExit(id, root, gen); });
    };
    // A program found only in Go's or cargo's bin folder is started by its full path.
    o.Command = sys::LookPath(cand.Command).value_or("") == *program ? cand.Command : *program;
    o.Args = cand.Args;
    o.InitOptions = initOptions;
    o.Configuration = configuration;
    o.Name = cand.Command;
    o.OnApplyEdit = job.applyEdit;
    auto c = lsp::Client::Start(lsp::Context::WithTimeout(kAttemptLimit), std::move(o));
    if (c) return std::shared_ptr<lsp::Client>(std::move(*c));
    // Only a missing program leads on to the next candidate. Another failure, such as a refused
    // handshake, ends the start, so that its reason reaches the status text.
    if (!c.error().Is(lsp::serverNotFoundKind)) return Fail(c.error());
    notFound = c.error();
  }
  return Fail(notFound);
}

void App::serverStarted(const serverStart& job, const std::shared_ptr<lspRunStat>& rec,
                        Result<std::shared_ptr<lsp::Client>> r) {
  auto it = lspRuns.find(job.id);
  // The result is refused after a workspace switch (other root, or the record dropped or replaced)
  // and after a newer start. Example: a start with gen 1 is still running when restartLSP starts
  // gen 2; the client of gen 1 is then closed and not registered.
  if (root != job.root || it == lspRuns.end() || it->second != rec || rec->gen != job.gen) {
    if (r) closeLater(std::move(*r));
    return;
  }
  rec->starting = false;
  if (r) {
    lsps[job.id] = std::move(*r);
    rec->state = Sprintf(i18n::T("status.lspReady"), job.name);
    // Loops over a copy, so a change to docs during lspOpen cannot break the iteration. The client
    // must already be in lsps, where lspFor looks for it.
    for (const auto& d : std::vector(docs)) lspOpen(*d);
    return;
  }
  if (r.error().Is(lsp::serverNotFoundKind)) {
    auto lang = lsp::LangByID(job.id);
    rec->state = job.userCommand ? Sprintf(i18n::T("status.lspMissingCmd"), job.name)
                                 : job.name + " " + (lang ? std::string(i18n::T(lang->InstallKey)) : "");
    return;
  }
  // The closing bracket is added after the cut to 80, so a long error cannot push it out.
  rec->state = Sprintf(i18n::T("status.lspDown"), job.name) + trimTo(firstLine(r.error().Text()), 80) + "）";
}

void App::onLSPExit(const std::string& id, const std::string& exitRoot, int64_t gen) {
  auto rec = lspRun(id);
  auto it = lsps.find(id);
  // Clients closed on purpose have already left lsps, so their exits end here and cause no
  // restart.
  if (root != exitRoot || rec->gen != gen || it == lsps.end()) return;
  closeLater(std::move(it->second));
  // Erased before ensureLSP below, which would otherwise take the language as served and return.
  lsps.erase(it);
  auto lang = lsp::LangByID(id);
  const std::string name = lang ? lspServerName(*lang) : id;
  // Measured from the start of the attempt: an exit after 3 s leaves the server down, one after 10
  // s or more restarts it.
  if (clock->Now() - rec->lastStart < kEarlyExit) {
    rec->state = Sprintf(i18n::T("status.lspExit"), name);
  } else {
    // The new server knows none of the documents, so their sent state is reset before it can
    // become ready.
    markNotOpened(id);
    ensureLSP(lang);
    // The start's own text would hide at once why it runs: the restart text stays until the
    // new start's result.
    if (rec->starting) rec->state = Sprintf(i18n::T("status.lspRestart"), name);
  }
  refresh();
}

void App::restartLSP() {
  if (root.empty()) return;
  for (auto& [id, c] : lsps) closeLater(std::move(c));
  lsps.clear();
  for (auto& [id, rec] : lspRuns) {
    rec->state.clear();
    // Clears the way for ensureLSP while an older start may still be running; the raised
    // generation then turns that one's result away.
    rec->starting = false;
  }
  resetDocsForLSP();
  for (const auto& lang : wsLangs) ensureLSP(lang);
  // The current document's language may have no marker in the workspace. If the loop has just
  // started it, ensureLSP returns at once.
  if (Doc* d = doc()) ensureLSP(lspLang(d));
  refresh();
}

void App::restartLSPLang(const std::string& id) {
  auto lang = lsp::LangByID(id);
  if (!lang) return;
  if (auto it = lsps.find(id); it != lsps.end()) {
    closeLater(std::move(it->second));
    lsps.erase(it);
  }
  auto rec = lspRun(id);
  rec->state.clear();
  rec->starting = false;
  markNotOpened(id);
  ensureLSP(lang);
  refresh();
}

void App::resetDocsForLSP() { markNotOpened({}); }

void App::markNotOpened(const std::string& id) {
  for (const auto& d : docs) {
    auto lang = lspLang(d.get());
    // An empty id selects the documents of all languages.
    if (!lang || (!id.empty() && lang->ID != id)) continue;
    d->opened = false;
    d->sent = d->same = 0;
  }
}

void App::resetLSPForSwitch() {
  for (auto& [id, c] : lsps) closeLater(std::move(c));
  lsps.clear();
  // Dropping the records makes starts still under way stale, even if the same workspace is opened
  // again: their record is no longer the one in the map.
  lspRuns.clear();
  wsLangs.clear();
}

void App::closeAllLSP() {
  std::vector<std::shared_ptr<lsp::Client>> all;
  for (auto& [id, c] : lsps) all.push_back(std::move(c));
  lsps.clear();
  // The clients go to CloseAll together, not to a background task each as in a restart.
  lsp::CloseAll(std::move(all));
}

std::string App::lspStatus(Doc* d) {
  if (d) {
    auto lang = lspLang(d);
    return lang ? lspRun(lang->ID)->state : std::string();
  }
  // Without a document, the first non-empty text in the order of wsLangs is shown, so Go comes
  // before the others.
  for (const auto& lang : wsLangs)
    if (auto it = lspRuns.find(lang.ID); it != lspRuns.end() && !it->second->state.empty()) return it->second->state;
  return {};
}

std::vector<std::shared_ptr<lsp::Client>> App::lspAll() const {
  std::vector<std::shared_ptr<lsp::Client>> out;
  for (const auto& [id, c] : lsps) out.push_back(c);  // the map keeps ids in ascending order
  return out;
}

std::vector<lsp::Language> App::workspaceLangs(const std::string& root) {
  std::vector<lsp::Language> out;
  if (root.empty()) return out;
  static const std::pair<const char*, std::vector<const char*>> markers[] = {
      {"go", {"go.mod"}},
      {"typescript", {"package.json", "tsconfig.json"}},
      {"php", {"composer.json"}},
      {"python", {"pyproject.toml", "requirements.txt", "setup.py", "Pipfile"}},
      {"rust", {"Cargo.toml"}},
  };
  for (const auto& [id, files] : markers) {
    const bool found = std::any_of(files.begin(), files.end(), [&](const char* f) {
      std::error_code ec;
      // symlink_status does not follow links, so a marker that is a dangling link still counts.
      // The error_code form reports a failure without throwing.
      return std::filesystem::exists(std::filesystem::symlink_status(sys::JoinPath(root, f), ec));
    });
    if (found)
      if (auto lang = lsp::LangByID(id)) out.push_back(*lang);
  }
  return out;
}

bool App::hasGo() const {
  std::error_code ec;
  if (!root.empty() && std::filesystem::exists(std::filesystem::symlink_status(sys::JoinPath(root, "go.mod"), ec)))
    return true;
  // An open Go file is enough, even in a folder without go.mod or with no folder open.
  return std::any_of(docs.begin(), docs.end(), [](const auto& d) { return lsp::IsGoFile(d->path); });
}

}  // namespace kestrava::app
