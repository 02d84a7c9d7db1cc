#pragma once
// The built-in table of the languages that have a language server, and its lookups.
// Thread contract: the table is constant; every function is pure and may run on any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::lsp {

struct Server {
  std::string Command;
  std::vector<std::string> Args;
};

struct Install {
  std::string Tool;  // a program found on PATH
  std::vector<std::string> Args;
};

struct Language {
  std::string ID;                 // "go", "typescript", ...: key of clients and overrides
  std::string Name;               // display name
  std::vector<std::string> Exts;  // lower case, with the leading "."
  std::vector<Server> Servers;    // candidates in the order they are tried
  std::string Short;              // short display name of the server
  std::string InstallKey;         // UI text key of the "not installed" hint
  lsp::Install Install;
  std::map<std::string, std::string> InitOptions;  // name -> raw JSON; empty in every row

  // The install command line; empty without an install tool.
  std::string InstallCommand() const;
  // The language id announced when a document at path is opened.
  std::string LanguageIDFor(std::string_view path) const;
  // The server's display name.
  std::string ServerName() const;
};

// A fresh copy of the table; callers may change it.
std::vector<Language> Languages();
std::optional<Language> LangByID(std::string_view id);
// The row for a file path by its extension (any letter case), or none.
std::optional<Language> LangFor(std::string_view path);
// A command's last path element without a trailing ".exe" in any letter case; empty for a
// blank command.
std::string cmdBaseName(std::string_view command);

}  // namespace kestrava::lsp
