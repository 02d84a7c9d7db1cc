/*
 * Finds rows of one constant table by exact id or by file extension, and derives from a row the
 * texts that are shown, typed or announced. A single helper reduces a path to its lower-cased
 * extension; both the row lookup and the announced document id go through it, so the two agree on
 * letter case. Lookups hand out copies, so a caller may change a row without touching the table.
 */
#include "lsp/languages.h"

#include <algorithm>

namespace kestrava::lsp {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale; other bytes pass through
// unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// The lower-cased text from the last "." of the last path element; empty without one.
std::string extOf(std::string_view path) {
  // Either separator ends the folder part, so a dot in a folder's name is not mistaken for an
  // extension: "/w/x.go/README" yields none.
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower(name.substr(dot));
}

const std::vector<Language>& table() {
  // Built on the first call; the language makes this initialisation happen once even when several
  // threads arrive together.
  static const std::vector<Language> t = {
      {"go", "Go", {".go"}, {{"gopls", {}}}, "gopls", "lsp.install.go",
       {"go", {"install", "golang.org/x/tools/gopls@latest"}}, {}},
      {"typescript", "TypeScript", {".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs"},
       {{"typescript-language-server", {"--stdio"}}}, "tsserver", "lsp.install.ts",
       {"npm", {"install", "-g", "typescript-language-server", "typescript"}}, {}},
      {"php", "PHP", {".php", ".phtml"}, {{"intelephense", {"--stdio"}}, {"phpactor", {"language-server"}}}, "PHP",
       "lsp.install.php", {"npm", {"install", "-g", "intelephense"}}, {}},
      {"python", "Python", {".py", ".pyi"}, {{"pyright-langserver", {"--stdio"}}}, "pyright", "lsp.install.python",
       {"npm", {"install", "-g", "pyright"}}, {}},
      {"rust", "Rust", {".rs"}, {{"rust-analyzer", {}}}, "rust-analyzer", "lsp.install.rust",
       {"rustup", {"component", "add", "rust-analyzer"}}, {}},
  };
  return t;
}

}  // namespace

std::vector<Language> Languages() { return table(); }

std::optional<Language> LangByID(std::string_view id) {
  for (const auto& l : table()) {
    if (l.ID == id) return l;
  }
  return std::nullopt;
}

std::optional<Language> LangFor(std::string_view path) {
  std::string ext = extOf(path);
  if (ext.empty()) return std::nullopt;
  for (const auto& l : table()) {
    // Compares the whole extension, so an entry in the table must be lower case and keep its dot
    // to be matched.
    if (std::find(l.Exts.begin(), l.Exts.end(), ext) != l.Exts.end()) return l;
  }
  return std::nullopt;
}

std::string Language::InstallCommand() const {
  if (Install.Tool.empty()) return {};
  std::string out = Install.Tool;
  for (const auto& a : Install.Args) out += " " + a;
  return out;
}

std::string Language::LanguageIDFor(std::string_view path) const {
  // Only this row covers several announced ids; the others answer with their own id whatever the
  // path is.
  if (ID != "typescript") return ID;
  std::string ext = extOf(path);
  if (ext == ".js" || ext == ".mjs" || ext == ".cjs") return "javascript";
  if (ext == ".jsx") return "javascriptreact";
  if (ext == ".tsx") return "typescriptreact";
  return "typescript";
}

std::string Language::ServerName() const {
  if (!Short.empty()) return Short;
  if (Servers.empty()) return Name;
  std::string_view c = Servers[0].Command;
  // Case-sensitive, unlike cmdBaseName: "srv.exe" becomes "srv", while "srv.EXE" stays whole.
  if (c.ends_with(".exe")) c.remove_suffix(4);
  return std::string(c);
}

std::string cmdBaseName(std::string_view command) {
  size_t slash = command.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? command : command.substr(slash + 1);
  // Blanks around a typed command do not belong to its name.
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.remove_suffix(1);
  while (!base.empty() && (base.front() == ' ' || base.front() == '\t')) base.remove_prefix(1);
  // Runs after the blanks are gone, since "x.exe " would not match otherwise, and removes one
  // ending only: "a.exe.exe" gives "a.exe".
  if (base.size() >= 4 && lower(base.substr(base.size() - 4)) == ".exe") base.remove_suffix(4);
  return std::string(base);
}

}  // namespace kestrava::lsp
