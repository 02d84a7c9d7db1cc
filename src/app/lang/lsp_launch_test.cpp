// The launch rules: the user's command and arguments, Go's bin folder, and the probe cache.
#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"

namespace kestrava::app {
namespace {

// Checks the launch rules on the real language table, mostly with php, which has two built-in
// candidates. The first two tests need no server on disk. The probe test puts a fake one in a
// scratch folder and deletes it halfway, which tells a cached answer from a fresh search.
TEST(Launch, TheUsersCommandAndItsArguments) {
  const lsp::Language php = *lsp::LangByID("php");
  struct Case {
    std::string command, args;
    std::vector<std::string> want;
    std::string name;
  } cases[] = {
      {"/opt/tools/phpactor.EXE", "", {"language-server"}, "phpactor"},
      {"intelephense", "  a   b\tc ", {"a", "b", "c"}, "intelephense"},
      {"other", "", {}, "other"},
  };
  for (const Case& c : cases) {
    settings::settings s;
    s.Languages["php"] = {.Command = c.command, .Args = c.args};
    const userCommand u = langCommand(s, php);
    EXPECT_TRUE(u.given);
    EXPECT_EQ(u.args, c.want) << c.command;
    // An override stands alone: the built-in candidates are not kept behind it as a fallback.
    EXPECT_EQ(lspCandidates(s, php).size(), 1u);
    testing::HeadlessApp h;
    h->set = s;
    EXPECT_EQ(h->lspServerName(php), c.name);
  }
  settings::settings none;
  EXPECT_FALSE(langCommand(none, php).given);
  EXPECT_EQ(lspCandidates(none, php).size(), 2u);
}

TEST(Launch, GoBinFolder) {
  EXPECT_EQ(goBinDir("/g/bin", "/p"), "/g/bin");
  EXPECT_EQ(goBinDir("", "/p1:/p2"), "/p1/bin");
  EXPECT_EQ(goBinDir("", ""), "");
}

TEST(Launch, TheProbeAsksOnceUntilTheCacheIsDropped) {
  testing::HeadlessApp h;
  testing::fakeServers fake(h.home(), {"intelephense"});
  // The spaces around the command are trimmed before the lookup, so this fills the same cache
  // entry that the later calls without spaces read.
  EXPECT_EQ(h->probeServerPath(" intelephense "), std::make_pair(fake.bin + "/intelephense", true));
  EXPECT_EQ(h->probeServerPath("nosuch"), std::make_pair(std::string(), false));
  std::filesystem::remove(fake.bin + "/intelephense");
  // The file is gone, but the cached answer still holds.
  EXPECT_TRUE(h->probeServer("intelephense"));
  EXPECT_EQ(h->langStatus(lsp::LangByID("php"), false, "", ""), (langState{"intelephense", true, false}));
  h->dropProbeCache();
  EXPECT_FALSE(h->probeServer("intelephense"));
  // Nothing is found any more, so the line is that of the first candidate, marked as not found.
  EXPECT_EQ(h->langLaunchLine(lsp::LangByID("php"), false, "", ""),
            std::make_pair(std::string("intelephense --stdio"), false));
  // The built-in gopls entry has no arguments, so the text for none is shown.
  EXPECT_EQ(h->langArgsHint(lsp::LangByID("go"), false, "", ""), std::string(i18n::T("settings.langs.argsNone")));
  EXPECT_TRUE(h->langMatchesFilter(*lsp::LangByID("typescript"), ".tsx"));
  EXPECT_FALSE(h->langMatchesFilter(*lsp::LangByID("typescript"), "rust"));
}

}  // namespace
}  // namespace kestrava::app
