#pragma once
// The records of the workbench's language-server sessions and the launch rules that need no
// workbench state. UI thread, except where a function says it is pure.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "lsp/languages.h"
#include "lsp/positions.h"
#include "lsp/rpc.h"
#include "rope/rope.h"
#include "settings/settings.h"

namespace kestrava::lsp {
class Client;
}

namespace kestrava::app {

class MainWindow;
class saveClient;

// The format pass's requests through a ready client.
std::shared_ptr<saveClient> saveClientOf(std::shared_ptr<lsp::Client> c);

// One language's session state.
struct lspRunStat {
  std::string state;  // the status text, "" for nothing to show
  int64_t gen = 0;    // raised at every start
  TimePoint lastStart{};
  bool starting = false;
};

// What a start takes on the UI thread; its background task reads nothing else.
struct serverStart {
  std::string id;    // the language
  std::string name;  // the server's display name
  std::string root;
  int64_t gen = 0;
  std::vector<lsp::Server> candidates;
  bool userCommand = false;
  std::map<std::string, std::string> initOptions;
  // The "php" language: the interpreter whose version the server is told (its storage
  // folder and configuration follow from it).
  std::string phpExe;
  lsp::ApplyEditFn applyEdit;
  std::weak_ptr<MainWindow> win;  // callbacks post through it while it exists
  class App* app = nullptr;       // reached only through closures posted to win
};

// What langStatus tells the settings page.
struct langState {
  std::string name;
  bool found = false;
  bool disabled = false;
  bool operator==(const langState&) const = default;
};

// The user's command for the language: (command, arguments, whether one was given).
struct userCommand {
  std::string command;
  std::vector<std::string> args;
  bool given = false;
};
userCommand langCommand(const settings::settings& s, const lsp::Language& lang);
// The words of argText, or else the built-in candidate's arguments for the command.
std::vector<std::string> overrideArgs(const lsp::Language& lang, std::string_view command, std::string_view argText);
// The arguments of the first candidate whose command is the command's base name (any case).
std::vector<std::string> defaultArgsFor(const lsp::Language& lang, std::string_view command);
bool langEnabled(const settings::settings& s, std::string_view id);
// The candidates a start tries: the user's command alone, else the table's.
std::vector<lsp::Server> lspCandidates(const settings::settings& s, const lsp::Language& lang);

// Where a server command is found: PATH first, then Go's bin folder (once known) and cargo's.
// Any thread.
std::optional<std::string> findServerProgram(std::string_view command);
// Asks go for its bin folder once per process, when go is on PATH. Blocks: background tasks.
void learnGoBin();
// Go's bin folder from `go env GOBIN GOPATH`'s two values. Pure.
std::string goBinDir(std::string_view gobin, std::string_view gopath);

// The PHP server's initialization options: {"storagePath": its storage folder}. Any thread.
std::map<std::string, std::string> phpInitOptions(const std::string& version);

// The text before its first "\n". Pure.
std::string firstLine(std::string_view text);
// The editor severity of a protocol severity. Pure.
int severityOf(int64_t severity);
// The protocol position of the text's end: the last line, its length in bytes. Pure.
lsp::Position endPosition(const rope::Text& text);

}  // namespace kestrava::app
