// The workspace's PHP interpreter: the user's choice kept per workspace, what the PHP server
// is started with (its storage folder and configuration), and the repair of an older habit
// of naming the interpreter as the server command. UI thread, except where app.h says.
#include <sys/stat.h>

#include "app/app.h"
#include "app/shell/paths.h"
#include "base/json.h"
#include "base/log.h"
#include "base/sha1.h"
#include "lsp/php_installs.h"
#include "lsp/trim.h"
#include "settings/settings_file.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/process.h"

namespace kestrava::app {
namespace {

// Accepts whatever stat reaches that is not a folder. Links are followed, so a link to an
// interpreter passes and a dangling one does not.
bool regularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The empty path keeps an empty key, so "no choice" equals only another path whose key is empty.
std::string pathKey(const std::string& p) { return p.empty() ? std::string() : samePathKey(p); }

}  // namespace

// An empty result means there is no place for a choice; loadPHPExe and savePHPExe both stop on it.
std::string App::phpConfigPath() {
  const std::string dir = sys::sessionDir();
  if (root.empty() || dir.empty()) return {};
  // The root as held: on Linux two folders that differ in case are two workspaces.
  return sys::JoinPath(dir, "php-" + base::Sha1Hex(sys::CleanPath(root), 6) + ".json");
}

void App::loadPHPExe() {
  // Cleared before the first early return, so that a missing or unreadable file never leaves the
  // previous workspace's choice in force.
  phpExe.clear();
  const std::string path = phpConfigPath();
  if (path.empty()) return;
  auto bytes = sys::ReadFile(path);
  if (!bytes) return;
  auto v = json::Parse(*bytes);
  if (!v || !v->is_object()) return;
  // Members that are not strings are passed over; if several spellings of the name match, the last
  // one visited wins.
  for (const auto& [name, member] : v->items())
    if (json::EqualFold(name, "exe") && member.is_string()) phpExe = lsp::trimSpace(member.get<std::string>());
}

void App::savePHPExe() {
  const std::string path = phpConfigPath();
  if (path.empty()) return;
  if (auto made = sys::MakeDirs(sys::DirName(path), 0755); !made) {
    Logf("保存 PHP 选择失败: %v", made.error().Text());
    return;
  }
  // An empty choice is written as an empty string, which loadPHPExe reads back as no choice.
  std::string text = "{\n  \"exe\": ";
  json::AppendQuoted(text, phpExe);
  text += "\n}";
  if (auto w = sys::WriteFileAtomic(path, text); !w) Logf("保存 PHP 选择失败: %v", w.error().Text());
}

void App::setPHPExe(const std::string& path) {
  const std::string p(lsp::trimSpace(path));
  // Keys are compared, not spellings: picking the same file through a link changes nothing, and
  // the spelling held so far stays.
  if (pathKey(p) == pathKey(phpExe)) return;
  phpExe = p;
  savePHPExe();
  if (lsps.count("php")) restartLSPLang("php");
}

std::string App::phpExePath() {
  // The choice is checked at each call and kept when its file is gone, so it takes effect again
  // once the file is back.
  if (!phpExe.empty() && regularFile(phpExe)) return phpExe;
  if (auto php = sys::LookPath("php")) return *php;
  return "php";
}

std::string App::phpVersion() { return lsp::phpVersionOf(phpExePath()); }

std::string App::phpStoragePath(const std::string& version) {
  const std::string cache = sys::cacheDir();
  if (cache.empty()) return {};
  return sys::JoinPath(sys::JoinPath(cache, "intelephense"), version.empty() ? "default" : version);
}

// The version is captured by copy, so the function may outlive the caller's string. Other sections
// get no value, while an unknown version still gets an empty object.
lsp::ConfigFn App::phpLSPConfig(const std::string& version) {
  return [version](std::string_view section) -> std::optional<std::string> {
    if (section != "intelephense") return std::nullopt;
    if (version.empty()) return "{}";
    std::string out = R"({"environment":{"phpVersion":)";
    json::AppendQuoted(out, version);
    return out + "}}";
  };
}

// The values are JSON texts, not plain strings, hence the quoting of the path.
std::map<std::string, std::string> phpInitOptions(const std::string& version) {
  std::string storage;
  json::AppendQuoted(storage, App::phpStoragePath(version));
  return {{"storagePath", storage}};
}

void App::migratePHPCommand() {
  auto it = set.Languages.find("php");
  if (it == set.Languages.end()) return;
  const std::string base = lsp::cmdBaseName(it->second.Command);
  std::string low = base;
  // Folds ASCII letters only, enough for the two names compared below.
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (low != "php" && low != "php-cgi") return;
  const std::string command(lsp::trimSpace(it->second.Command));
  // A choice already made wins over the command; the command is dropped from the settings either
  // way.
  if (phpExe.empty() && !command.empty()) {
    phpExe = command;
    savePHPExe();
  }
  it->second.Command.clear();
  // The entry goes once nothing is left in it; a disabled server or extra arguments keep it. The
  // iterator is dead after the erase.
  if (!it->second.Disabled && lsp::trimSpace(it->second.Args).empty()) set.Languages.erase(it);
  settings::saveSettings(set);
  LogLine("PHP 解释器曾被填成语言服务器命令，已改成「本项目 PHP」选择");
}

}  // namespace kestrava::app
