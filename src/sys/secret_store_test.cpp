/*
 * Checks the secret stores against files in temporary folders, an in-memory primary store and a
 * real keyring in a private session. Reads end in value_or("?"), so a failed read shows as "?" and
 * cannot pass for the empty text that means no secret is stored. Captured log lines tell whether a
 * store fell back to its file.
 */
#include "sys/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/log.h"
#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using testing::MemorySecretStore;
using testing::ReadAll;
using testing::ScopedEnv;
using testing::TempDir;

// The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0600
// covers those too.
mode_t modeOf(const std::string& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(FileSecretStore, KeepsTheSecretIn0600) {
  TempDir d;
  // The folder cfg does not exist yet: Read must take that as no secret, and Write must create it.
  auto s = NewFileSecretStore(d / "cfg/api-key");
  EXPECT_EQ(s->Read().value_or("?"), "");
  ASSERT_TRUE(s->Write("sk-1"));
  EXPECT_EQ(modeOf(d / "cfg/api-key"), 0600u);
  EXPECT_EQ(ReadAll(d / "cfg/api-key"), "sk-1");
  EXPECT_EQ(s->Read().value_or("?"), "sk-1");
  ASSERT_TRUE(s->Remove());
  EXPECT_EQ(s->Read().value_or("?"), "");
  EXPECT_TRUE(s->Remove());

  // Without a path Write fails, while Read still succeeds and reports no secret.
  auto none = NewFileSecretStore("");
  EXPECT_FALSE(none->Write("x"));
  EXPECT_EQ(none->Read().value_or("?"), "");
}

// A working primary store gets the secret, and a file left from a time without it goes.
TEST(FallbackSecretStore, WorkingServiceTakesOverFromTheFile) {
  TempDir d;
  auto file = NewFileSecretStore(d / "api-key");
  ASSERT_TRUE(file->Write("from-file"));
  auto mem = std::make_unique<MemorySecretStore>();
  // The two sources differ on purpose, so the first read shows which one wins.
  mem->value = "stale";
  // The store takes ownership of mem, so this pointer is good only while s lives.
  MemorySecretStore* primary = mem.get();
  auto s = NewFallbackSecretStore(std::move(mem), d / "api-key");

  EXPECT_EQ(s->Read().value_or("?"), "from-file");  // the file is the newer one
  LogCapture log;
  ASSERT_TRUE(s->Write("sk-new"));
  EXPECT_EQ(primary->value, "sk-new");
  EXPECT_FALSE(std::filesystem::exists(d / "api-key"));
  EXPECT_EQ(s->Read().value_or("?"), "sk-new");
  ASSERT_TRUE(s->Remove());
  EXPECT_EQ(primary->value, "");
  EXPECT_EQ(log.Lines().size(), 0u);
}

// No session bus at all: the secret goes to the file, and one log line names the file only.
TEST(FallbackSecretStore, WithoutServiceUsesThe0600File) {
  TempDir d;
  // With the address unset and no socket named bus in the fresh folder, the service store finds no
  // bus.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt), run("XDG_RUNTIME_DIR", d.path());
  auto s = NewSecretStore("kestrava", "aiApiKey", d / "cfg/api-key");
  LogCapture log;
  ASSERT_TRUE(s->Write("sk-secret-value"));
  ASSERT_TRUE(s->Write("sk-secret-value-2"));
  EXPECT_EQ(modeOf(d / "cfg/api-key"), 0600u);
  EXPECT_EQ(s->Read().value_or("?"), "sk-secret-value-2");
  // Both writes fell back, yet only the first may log.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Text().find(d / "cfg/api-key"), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("sk-secret"), std::string::npos);
  ASSERT_TRUE(s->Remove());
  EXPECT_FALSE(std::filesystem::exists(d / "cfg/api-key"));
}

// Runs inside the keyring session of the next test.
TEST(SecretService, DISABLED_Inner) {
  const char* cfg = getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(cfg);
  std::string fallback = std::string(cfg) + "/kestrava/api-key";
  // The same application and name as in the outer script's secret-tool call, so the first read
  // finds the item stored there.
  auto s = NewSecretStore("kestrava", "aiApiKey", fallback);
  LogCapture log;
  EXPECT_EQ(s->Read().value_or("?"), "sk-from-secret-tool");
  ASSERT_TRUE(s->Write("sk-from-kestrava")) << log.Text();
  EXPECT_FALSE(std::filesystem::exists(fallback));
  EXPECT_EQ(s->Read().value_or("?"), "sk-from-kestrava");
  EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
}

TEST(SecretService, RealKeyringSeesWhatWeStore) {
  if (auto p = testing::MissingKeyringProgram(); !p.empty()) GTEST_SKIP() << p << " is not installed";
  TempDir home;
  // The filter keeps the inner run to the one disabled test, so it does not start this test again.
  // Exit status 3 means that secret-tool could not store, 4 that the inner test failed, with its
  // log in the output. The last lookup reads the item back through a client other than our own.
  auto run = testing::RunInKeyringSession(
      home.path(),
      "printf sk-from-secret-tool | secret-tool store --label=t application kestrava name aiApiKey || exit "
      "3\n"
      "'" +
          testing::SelfPath() +
          "' --gtest_also_run_disabled_tests --gtest_filter=SecretService.DISABLED_Inner >inner.log 2>&1 "
          "|| { cat inner.log; exit 4; }\n"
          "echo \"lookup=$(secret-tool lookup application kestrava name aiApiKey)\"\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("lookup=sk-from-kestrava"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kestrava::sys
