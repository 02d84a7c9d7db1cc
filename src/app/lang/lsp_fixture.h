#pragma once
// A headless workbench whose language servers are the scripted fake of testdata, started
// under the names of the real ones from a PATH that holds nothing else, on the window's
// fake clock. The fake records what it receives; the helpers here read that record.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/lang/server_lookup.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/format.h"
#include "base/test_paths.h"
#include "i18n/catalog.h"
#include "lsp/client.h"

namespace kestrava::app::testing {

// Sets an environment variable while it lives, then restores it.
class envGuard {
 public:
  envGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value.c_str(), 1);
  }
  ~envGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  envGuard(const envGuard&) = delete;
  envGuard& operator=(const envGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string unhex(std::string_view h) {
  std::string out;
  if (h == "-") return out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

struct fakeServers {
  std::string bin, ctl, log;
  envGuard path, home, logVar, ctlVar;

  fakeServers(const std::string& dir, std::initializer_list<const char*> names)
      : bin(dir + "/fakebin"),
        ctl(dir + "/fakectl"),
        log(dir + "/fake.log"),
        path("PATH", bin),
        home("HOME", dir),
        logVar("FAKE_LSP_LOG", log),
        ctlVar("FAKE_LSP_DIR", ctl) {
    setServerLookup({});  // the fake servers are found on the PATH set here
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(ctl);
    for (const char* n : names) std::filesystem::create_symlink(KESTRAVA_FAKE_SERVER, bin + "/" + n);
  }
  void control(const std::string& file, std::string_view text) const { writeFile(ctl + "/" + file, text); }
  // The record's lines of one kind ("start", "open", "change", ...), split at blanks.
  std::vector<std::vector<std::string>> lines(std::string_view kind) const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (!w.empty() && w[0] == kind) out.push_back(std::move(w));
    }
    return out;
  }
  size_t count(std::string_view kind, std::string_view name) const {
    size_t n = 0;
    for (const auto& w : lines(kind)) n += w.size() > 1 && w[1] == name;
    return n;
  }
  std::vector<pid_t> pids(std::string_view name) const {
    std::vector<pid_t> out;
    for (const auto& w : lines("start"))
      if (w[1] == name) out.push_back(pid_t(std::stol(w[2])));
    return out;
  }
};

struct lspSession {
  HeadlessApp h;
  fakeServers fake;
  std::string root;

  lspSession(std::initializer_list<const char*> markers, std::initializer_list<const char*> servers)
      : fake(h.home(), servers), root(h.home() + "/ws") {
    h->clock = &h.window().clock;
    std::filesystem::create_directories(root);
    for (const char* m : markers) writeFile(root + "/" + m, "");
  }
  ~lspSession() {
    h->closeAllLSP();
    h.settle();
  }
  App* operator->() { return &h.app(); }
  std::string state(const std::string& id) { return h->lspRun(id)->state; }
  bool waitState(const std::string& id, const std::string& want) {
    return h.drainUntil([&] { return state(id) == want; });
  }
  bool waitFor(const std::function<bool()>& done) { return h.drainUntil(done); }
  std::shared_ptr<Doc> load(const std::string& name, std::string_view text) {
    writeFile(root + "/" + name, text);
    auto d = h->loadDoc(root + "/" + name);
    return d ? *d : nullptr;
  }
  // A document opened on its ready server, as the server recorded it.
  std::shared_ptr<Doc> loadOpened(const std::string& name, std::string_view text) {
    auto d = load(name, text);
    if (!d || !waitFor([&] { return opens(d->uri) > 0; })) return nullptr;
    return d;
  }
  size_t opens(const std::string& uri) const {
    size_t n = 0;
    for (const auto& w : fake.lines("open")) n += w[2] == uri;
    return n;
  }
  // Waits until the server has taken every message sent so far for d (a didSave answers it).
  bool flushed(Doc& d) {
    const size_t before = saves(d.uri);
    h->didSave(d);
    return waitFor([&] { return saves(d.uri) > before; });
  }
  size_t saves(const std::string& uri) const {
    size_t n = 0;
    for (const auto& w : fake.lines("save")) n += w[2] == uri;
    return n;
  }
  std::vector<std::vector<std::string>> changes(const std::string& uri) const {
    std::vector<std::vector<std::string>> out;
    for (auto& w : fake.lines("change"))
      if (w[2] == uri) out.push_back(w);
    return out;
  }
};

inline std::string statusText(const char* key, const std::string& name) { return Sprintf(i18n::T(key), name); }

}  // namespace kestrava::app::testing
