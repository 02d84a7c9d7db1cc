// The language-server table and its lookups.
#include "lsp/languages.h"

#include <gtest/gtest.h>

namespace kestrava::lsp {
namespace {

// Pins the rows and their order, because the checks below reach into them by position.
TEST(Languages, TableRows) {
  auto t = Languages();
  // Stops the test on a wrong size, so the indexing further down stays in range.
  ASSERT_EQ(t.size(), 5u);
  std::vector<std::string> ids;
  for (const auto& l : t) ids.push_back(l.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"go", "typescript", "php", "python", "rust"}));
  EXPECT_EQ(t[1].Exts, (std::vector<std::string>{".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs"}));
  ASSERT_EQ(t[2].Servers.size(), 2u);
  EXPECT_EQ(t[2].Servers[1].Command, "phpactor");
  EXPECT_EQ(t[2].Servers[1].Args, (std::vector<std::string>{"language-server"}));
  for (const auto& l : t) EXPECT_TRUE(l.InitOptions.empty()) << l.ID;
  // A copy: changing it leaves the table as it was.
  t[0].ID = "changed";
  EXPECT_EQ(Languages()[0].ID, "go");
}

// Compares the joined command line with what a user would type: the tool, then each argument after
// one blank.
TEST(Languages, InstallCommands) {
  struct Case {
    const char* id;
    const char* command;
    const char* key;
  } cases[] = {
      {"go", "go install golang.org/x/tools/gopls@latest", "lsp.install.go"},
      {"typescript", "npm install -g typescript-language-server typescript", "lsp.install.ts"},
      {"php", "npm install -g intelephense", "lsp.install.php"},
      {"python", "npm install -g pyright", "lsp.install.python"},
      {"rust", "rustup component add rust-analyzer", "lsp.install.rust"},
  };
  for (auto c : cases) {
    auto l = LangByID(c.id);
    ASSERT_TRUE(l) << c.id;
    EXPECT_EQ(l->InstallCommand(), c.command);
    EXPECT_EQ(l->InstallKey, c.key);
  }
  // Ids match in their exact letter case, unlike file extensions.
  EXPECT_FALSE(LangByID("Go"));
  // A default row has no install tool, which gives an empty command instead of a lone blank.
  Language bare;
  EXPECT_EQ(bare.InstallCommand(), "");
}

// The cases cover upper-case extensions, a dot in a folder name, a name that is all extension
// (".go"), a double extension where the last dot decides, and an empty path.
TEST(LangFor, ByExtension) {
  struct Case {
    const char* path;
    const char* id;  // "" for none
  } cases[] = {
      {"/w/main.go", "go"},       {"/w/MAIN.GO", "go"},       {"/w/x.go/README", ""},
      {"/w/.go", "go"},           {"/w/a.d.ts", "typescript"}, {"/w/App.TSX", "typescript"},
      {"/w/i.phtml", "php"},      {"/w/s.pyi", "python"},      {"/w/lib.rs", "rust"},
      {"/w/Makefile", ""},        {"/w/a.c", ""},              {"", ""},
  };
  for (auto c : cases) {
    auto l = LangFor(c.path);
    // A missing row is turned into "", so the cases without a language go through the same
    // comparison.
    EXPECT_EQ(l ? l->ID : "", c.id) << c.path;
  }
}

// The ids differ by extension within one row; "types.d.ts" is judged by ".ts" alone, and "A.JSX"
// shows that case is folded first.
TEST(Language, LanguageIDFor) {
  auto ts = *LangByID("typescript");
  struct Case {
    const char* path;
    const char* id;
  } cases[] = {
      {"a.js", "javascript"},      {"a.mjs", "javascript"},   {"a.cjs", "javascript"},
      {"A.JSX", "javascriptreact"}, {"a.tsx", "typescriptreact"}, {"types.d.ts", "typescript"},
      {"a.ts", "typescript"},
  };
  for (auto c : cases) EXPECT_EQ(ts.LanguageIDFor(c.path), c.id) << c.path;
  // Rows other than typescript return their own id without looking at the path.
  EXPECT_EQ(LangByID("go")->LanguageIDFor("x.go"), "go");
  EXPECT_EQ(LangByID("python")->LanguageIDFor("x.pyi"), "python");
}

TEST(Language, ServerName) {
  EXPECT_EQ(LangByID("typescript")->ServerName(), "tsserver");
  Language l;
  // Walks the fallbacks on one object: with no short name and no servers the display name is used,
  // and once a server is set its command takes over although Name is still filled.
  l.Name = "Lang";
  EXPECT_EQ(l.ServerName(), "Lang");
  l.Servers = {{"srv.exe", {}}};
  EXPECT_EQ(l.ServerName(), "srv");
  l.Servers = {{"srv.EXE", {}}};
  EXPECT_EQ(l.ServerName(), "srv.EXE");  // only the lower-case ending
}

// Covers blank input, a folder part, an ending in mixed case, a doubled ending that loses just
// one, and a trailing slash, after which no name is left.
TEST(CmdBaseName, Table) {
  struct Case {
    const char* command;
    const char* want;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"gopls", "gopls"},
      {"/opt/php/phpactor.EXE", "phpactor"},
      {"/usr/local/bin/pyright-langserver", "pyright-langserver"},
      {"tool.Exe", "tool"},
      {"a.exe.exe", "a.exe"},
      {"/dir/", ""},
  };
  for (auto c : cases) EXPECT_EQ(cmdBaseName(c.command), c.want) << c.command;
}

}  // namespace
}  // namespace kestrava::lsp
