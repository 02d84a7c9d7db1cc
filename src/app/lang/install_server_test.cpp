// Installing a missing server from the settings page: the install tool runs as a task of
// the output panel, and the language restarts when it succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/lang/lsp_fixture.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using testing::envGuard;
using testing::lspSession;
using testing::readFile;
using testing::statusText;
using testing::writeFile;

// Matches a whole output line, not a part of one.
bool outHas(App& a, const std::string& text) {
  return std::any_of(a.out.begin(), a.out.end(), [&](const auto& l) { return l.Text == text; });
}

TEST(InstallServer, NpmInstallsPyrightAndPythonRestarts) {
  lspSession s({"pyproject.toml"}, {});
  const std::string npm = s.fake.bin + "/npm";
  // Stands in for npm: it records its arguments, then links the fake server under the name pyright
  // is started by, so a lookup after the install finds it. The absolute path to ln makes the
  // script independent of PATH.
  writeFile(npm, "#!/bin/sh\necho \"$@\" > " + s.h.home() + "/npm.args\n/bin/ln -s " + KESTRAVA_FAKE_SERVER + " " +
                     s.fake.bin + "/pyright-langserver\n");
  ::chmod(npm.c_str(), 0755);
  s->setRoot(s.root);
  ASSERT_TRUE(s.waitState("python", "pyright " + std::string(i18n::T("lsp.install.python"))));
  s->installServer(lsp::LangByID("python"));
  // Checked before anything is drained: installServer marks the task as running before it returns.
  EXPECT_TRUE(s->running);
  ASSERT_TRUE(s.waitState("python", statusText("status.lspReady", "pyright")));
  EXPECT_EQ(readFile(s.h.home() + "/npm.args"), "install -g pyright\n");
  EXPECT_TRUE(outHas(s.h.app(), "✔ " + Sprintf(i18n::T("settings.langs.installDone"), "Python")));
  EXPECT_TRUE(s->probeServer("pyright-langserver"));  // looked up afresh after the install
}

TEST(InstallServer, AMissingToolIsAlertedAndNothingRuns) {
  lspSession s({}, {});
  s->installServer(lsp::LangByID("rust"));
  // The error box is looked for only after the posted work has run.
  s.h.drain();
  EXPECT_FALSE(s->running);
  const auto msgs = s.h.window().record().messages;
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, Sprintf(i18n::T("settings.langs.installNoTool"), "rustup"));
}

TEST(InstallServer, AFailedGoInstallIsReported) {
  // The real tool is looked up before the session is set up, then linked into the session's own
  // bin directory.
  auto go = sys::LookPath("go");
  if (!go) GTEST_SKIP() << "go is not installed";
  lspSession s({}, {});
  std::filesystem::create_symlink(*go, s.fake.bin + "/go");
  // With GOPROXY=off go refuses to download modules, so the install fails without touching the
  // network. GOTOOLCHAIN=local keeps it from fetching another toolchain, and the empty GOFLAGS
  // drops flags inherited from the caller.
  envGuard proxy("GOPROXY", "off"), toolchain("GOTOOLCHAIN", "local"), flags("GOFLAGS", "");
  s->installServer(lsp::LangByID("go"));
  ASSERT_TRUE(s.waitFor([&] { return !s->running; }));
  EXPECT_TRUE(outHas(s.h.app(), "✕ " + Sprintf(i18n::T("settings.langs.installFail"), "Go")));
  // A failed install must not leave a client behind for the language.
  EXPECT_FALSE(s->lsps.count("go"));
}

}  // namespace
}  // namespace kestrava::app
