/*
 * Checks loading and saving of settings.json against real files in a temporary configuration
 * folder. The usual path is put() to write a text, loadSettings() to read it and saveSettings() to
 * write it back, after which bytes, file modes, log lines and the stored key are compared. The key
 * store is shared by the whole process, so the fixture installs one in memory and takes it out
 * again afterwards. The SettingsKeyring pair uses the real store, the outer test running this same
 * program again inside a keyring session.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <limits>

#include "base/log.h"
#include "settings/settings_json.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::settings {
namespace {

using sys::testing::MemorySecretStore;
using sys::testing::ReadAll;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;
using sys::testing::WriteAll;
namespace fs = std::filesystem;

std::string golden(const char* name) { return ReadAll(std::string(KESTRAVA_TESTDATA) + "/" + name); }

// A configuration folder of its own and an in-memory key store.
class SettingsFile : public ::testing::Test {
 protected:
  // dir_ is declared before xdg_ because its path feeds xdg_, and store_ is built before this body
  // runs, so the store installed here is not null.
  SettingsFile() : xdg_("XDG_CONFIG_HOME", dir_.path()) { SetKeyStore(store_); }
  ~SettingsFile() override { SetKeyStore(nullptr); }

  std::string file() const { return dir_ / "kestrava/settings.json"; }
  void put(std::string_view text) {
    fs::create_directories(dir_ / "kestrava");
    WriteAll(file(), text);
  }

  TempDir dir_;
  ScopedEnv xdg_;
  std::shared_ptr<MemorySecretStore> store_ = std::make_shared<MemorySecretStore>();
};

TEST_F(SettingsFile, PathFollowsTheConfigurationFolder) {
  EXPECT_EQ(settingsPath(), file());
  // With neither variable there is no path, and the fixture's folder is out of reach too, so the
  // changed font size must be lost without a log line.
  ScopedEnv x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  EXPECT_EQ(settingsPath(), "");
  LogCapture log;
  settings s = defaultSettings();
  s.FontSize = 20;
  saveSettings(s);  // nowhere to go: nothing happens
  EXPECT_TRUE(sameSettings(loadSettings(), defaultSettings()));
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(SettingsFile, NoFileGivesDefaultsAndWritesNothing) {
  LogCapture log;
  EXPECT_TRUE(sameSettings(loadSettings(), defaultSettings()));
  EXPECT_EQ(log.Lines().size(), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "kestrava"));
}

TEST_F(SettingsFile, SavedFilesAreTheGoldenBytesAndPythonAgrees) {
  bool python = std::system("command -v python3 >/dev/null 2>&1") == 0;
  for (const char* name : {"defaults.json", "overrides.json"}) {
    put(golden(name));
    settings s = loadSettings();
    // The key is set in the record alone. The golden text lacks it, so equal bytes below show that
    // the save emptied the key before encoding.
    s.AIAPIKey = "sk-in-memory";
    // Without the removal, a save that did nothing would leave the golden bytes in place and pass.
    fs::remove(file());
    saveSettings(s);
    EXPECT_EQ(ReadAll(file()), golden(name)) << name;
    EXPECT_EQ(store_->value, "sk-in-memory");
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Only the Python comparison is optional, so the loop still checks the bytes of both files and
    // the skip is reported after it.
    if (!python) continue;
    std::string out = dir_ / "redump.json";
    std::string cmd =
        "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1])), "
        "indent=2, ensure_ascii=False))' '" +
        file() + "' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadAll(out), ReadAll(file())) << name;
  }
  if (!python) GTEST_SKIP() << "python3 is not installed";
}

TEST_F(SettingsFile, UndecodableFilesAreLoggedOnceAndGiveDefaults) {
  // In order: no text, an object cut off, a string for a number, a fraction for an integer, and a
  // number past the largest float, about 3.4e38.
  const char* broken[] = {"", "{", R"({"fontSize": "15", "light": true})", R"({"tabSize": 4.0})",
                          R"({"fontSize": 1e39})"};
  for (const char* text : broken) {
    put(text);
    LogCapture log;
    settings s = loadSettings();
    EXPECT_TRUE(sameSettings(s, defaultSettings())) << text;
    ASSERT_EQ(log.Lines().size(), 1u) << text;
    EXPECT_EQ(log.Lines()[0].rfind("读取设置失败: ", 0), 0u) << log.Text();
  }
}

TEST_F(SettingsFile, UnknownMembersDisappearAtTheNextSave) {
  // FONTSIZE matches ignoring case, extra has no field to land in, and go is dropped because
  // nothing is set in it. The save writes the record and not the old text.
  put(R"({"FONTSIZE": 15, "extra": true, "languages": {"go": {}, "rust": {"command": " rust-analyzer "}}})");
  settings s = loadSettings();
  EXPECT_EQ(s.FontSize, 15.0f);
  saveSettings(s);
  std::string text = ReadAll(file());
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_NE(
      text.find("\"languages\": {\n    \"rust\": {\n      \"command\": \"rust-analyzer\"\n    }\n  }\n}"),
      std::string::npos)
      << text;
}

TEST_F(SettingsFile, KeyInTheFileMovesToTheStoreAtLoad) {
  put(R"({"fontSize": 15, "aiApiKey": "sk-old-key"})");
  // The load itself rewrites the file once the store has taken the key, leaving aiApiKey empty and
  // fontSize as it was.
  settings s = loadSettings();
  EXPECT_EQ(s.AIAPIKey, "sk-old-key");
  EXPECT_EQ(store_->value, "sk-old-key");
  std::string text = ReadAll(file());
  EXPECT_EQ(text.find("sk-old-key"), std::string::npos);
  EXPECT_NE(text.find("\"aiApiKey\": \"\""), std::string::npos);
  EXPECT_NE(text.find("\"fontSize\": 15"), std::string::npos);

  // The next start finds it in the store.
  settings next = loadSettings();
  EXPECT_EQ(next.AIAPIKey, "sk-old-key");
  EXPECT_EQ(next.FontSize, 15.0f);

  // An empty key removes the stored one.
  next.AIAPIKey.clear();
  saveSettings(next);
  EXPECT_EQ(store_->value, "");
  EXPECT_EQ(loadSettings().AIAPIKey, "");
}

// A store that holds a key but cannot be read at start reads as empty, as the Secret Service
// does when it fails: saving the record unchanged must not remove the key.
TEST_F(SettingsFile, UnreadableKeyIsNotRemovedByAnUnchangedSave) {
  struct unreadable final : sys::SecretStore {
    // Reports success with an empty text while value still holds a key, so the caller gets no
    // error to tell the two cases apart.
    Result<std::string> Read() override { return std::string(); }
    Result<void> Write(std::string_view s) override {
      value = s;
      return Ok();
    }
    Result<void> Remove() override {
      value.clear();
      return Ok();
    }
    std::string value = "sk-stored";
  };
  auto store = std::make_shared<unreadable>();
  SetKeyStore(store);
  settings s = loadSettings();
  EXPECT_EQ(s.AIAPIKey, "");
  s.Light = true;
  // The key was empty at load and is empty now, so this save must leave the store alone. Clearing
  // counts as a removal only after the record has held a key, as in the last step below.
  saveSettings(s);
  EXPECT_EQ(store->value, "sk-stored");
  // A key the user types replaces it, and clearing that key removes it.
  s.AIAPIKey = "sk-new";
  saveSettings(s);
  EXPECT_EQ(store->value, "sk-new");
  s.AIAPIKey.clear();
  saveSettings(s);
  EXPECT_EQ(store->value, "");
}

TEST_F(SettingsFile, KeyStaysInTheFileWhileTheStoreRefusesIt) {
  std::string text = R"({"aiApiKey": "sk-old-key"})";
  put(text);
  store_->failWrites = true;
  LogCapture log;
  settings s = loadSettings();
  EXPECT_EQ(s.AIAPIKey, "sk-old-key");
  // The file must stay byte for byte the same, or the only lasting copy of the key would be lost.
  EXPECT_EQ(ReadAll(file()), text);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("保存设置失败: ", 0), 0u) << log.Text();
  EXPECT_EQ(log.Text().find("sk-old"), std::string::npos);
}

TEST_F(SettingsFile, NoLogLineHoldsTheKey) {
  // The key stands close to each fault, where an error message that quotes its surroundings would
  // repeat it.
  const char* texts[] = {
      "{\"aiApiKey\": \"sk-leak-1234\" x}",
      "{\"aiApiKey\": \"sk-leak-1234\"\n,,",
      "{\"aiApiKey\": \"sk-leak-1234",
      "{\"aiApiKey\": \"sk-leak-1234\", \"fontSize\": \"big\"}",
      "{\"aiApiKey\": \"sk-leak-1234\", \"tabSize\": 1.5}",
      "{\"aiApiKey\": \"sk-leak-1234\u0001\"}",
  };
  LogCapture log;
  for (const char* t : texts) {
    put(t);
    loadSettings();
    saveSettings(defaultSettings());
  }
  // At least one line for each text, so that the search below cannot pass on an empty log.
  EXPECT_GE(log.Lines().size(), std::size(texts));
  EXPECT_EQ(log.Text().find("sk-leak"), std::string::npos) << log.Text();
}

TEST_F(SettingsFile, BrokenFileSurvivesAsBad) {
  std::string broken = "{\n  \"fontSize\": 15,\n  \"light\": tru\n}";
  put(broken);
  LogCapture log;
  settings s = loadSettings();
  EXPECT_EQ(ReadAll(file()), broken);  // left alone until the save
  s.FontSize = 16;
  saveSettings(s);
  EXPECT_EQ(ReadAll(file() + ".bad"), broken);
  struct stat st;
  ASSERT_EQ(stat((file() + ".bad").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it may hold a key that could not be moved out
  EXPECT_EQ(loadSettings().FontSize, 16.0f);
  EXPECT_NE(log.Text().find(file() + ".bad"), std::string::npos) << log.Text();
  // Only the broken file is kept; later saves leave the copy alone.
  saveSettings(defaultSettings());
  EXPECT_EQ(ReadAll(file() + ".bad"), broken);
}

TEST_F(SettingsFile, DeeplyNestedFileGivesDefaultsAndSurvivesAsBad) {
  std::string deep = "{\"junk\": " + std::string(60000, '[') + "1" + std::string(60000, ']') + ", \"fontSize\": 14}";
  put(deep);
  LogCapture log;
  settings s = loadSettings();
  EXPECT_TRUE(sameSettings(s, defaultSettings()));
  ASSERT_EQ(log.Lines().size(), 1u);
  // The first bracket is in column 10, so column 521 is the 512th bracket, which would open level
  // 513 counting the outer object.
  EXPECT_NE(log.Lines()[0].find("nesting too deep at line 1, column 521"), std::string::npos) << log.Text();
  saveSettings(s);
  EXPECT_EQ(ReadAll(file() + ".bad"), deep);
  EXPECT_TRUE(sameSettings(loadSettings(), defaultSettings()));
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFile) {
  settings s = defaultSettings();
  s.FontFamily = std::string(400, 'x');
  saveSettings(s);
  std::string before = ReadAll(file());

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Crossing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write fails with EFBIG and the save can report it.
  auto prev = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
  // again. The defaults need more than 200 bytes, so they do not fit.
  small.rlim_cur = 200;
  LogCapture log;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  saveSettings(defaultSettings());
  // Restored before the checks, because the limit holds for the whole process and would hit other
  // files it writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prev);

  EXPECT_EQ(ReadAll(file()), before);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("保存设置失败: ", 0), 0u) << log.Text();
  // A single entry means that neither a half-written temporary file nor a .bad copy stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "kestrava"), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, NonFiniteNumberFailsTheSaveAndKeepsTheOldFile) {
  saveSettings(defaultSettings());
  std::string before = ReadAll(file());
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    settings s = defaultSettings();
    // appendFloat would print inf or nan here, which are not JSON numbers, so a file holding one
    // could not be loaded again.
    s.LineHeight = bad;
    LogCapture log;
    saveSettings(s);
    EXPECT_EQ(ReadAll(file()), before);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("保存设置失败: ", 0), 0u) << log.Text();
  }
}

TEST_F(SettingsFile, SymlinkedFileStaysALink) {
  fs::create_directories(dir_ / "dotfiles");
  fs::create_directories(dir_ / "kestrava");
  WriteAll(dir_ / "dotfiles/settings.json", R"({"fontSize": 15})");
  fs::create_symlink("../dotfiles/settings.json", file());
  settings s = loadSettings();
  EXPECT_EQ(s.FontSize, 15.0f);
  s.Light = true;
  saveSettings(s);
  EXPECT_TRUE(fs::is_symlink(file()));
  // The new text has to land in the target; replacing the link with a plain file would cut it off
  // from dotfiles.
  EXPECT_EQ(ReadAll(dir_ / "dotfiles/settings.json"), encodeSettings(s));
}

// The real key store without a Secret Service: the 0600 file beside settings.json.
TEST_F(SettingsFile, WithoutSecretServiceTheKeyGoesToA0600File) {
  SetKeyStore(nullptr);
  // Unsetting the address is not enough: D-Bus clients may then try a socket named bus in
  // XDG_RUNTIME_DIR, so that variable points at a folder without one.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt), run("XDG_RUNTIME_DIR", dir_.path());
  LogCapture log;
  settings s = defaultSettings();
  s.AIAPIKey = "sk-file-key";
  saveSettings(s);
  std::string keyFile = dir_ / "kestrava/api-key";
  EXPECT_EQ(ReadAll(keyFile), "sk-file-key");
  struct stat st;
  ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadAll(file()).find("sk-file-key"), std::string::npos);
  EXPECT_EQ(loadSettings().AIAPIKey, "sk-file-key");
  EXPECT_EQ(log.Text().find("sk-file-key"), std::string::npos) << log.Text();
}

// Runs inside the keyring session of the next test, with the real key store.
TEST(SettingsKeyring, DISABLED_Inner) {
  SetKeyStore(nullptr);
  LogCapture log;
  const char* cfg = getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(cfg);
  fs::create_directories(std::string(cfg) + "/kestrava");
  WriteAll(std::string(cfg) + "/kestrava/settings.json", R"({"aiApiKey": "sk-migrated"})");
  EXPECT_EQ(loadSettings().AIAPIKey, "sk-migrated");
  EXPECT_EQ(ReadAll(std::string(cfg) + "/kestrava/settings.json").find("sk-migrated"), std::string::npos);
  // No key file means that the service took the key and the fallback was not used.
  EXPECT_FALSE(fs::exists(std::string(cfg) + "/kestrava/api-key"));
  // settings.json no longer holds the key, so this second load has to get it from the service.
  EXPECT_EQ(loadSettings().AIAPIKey, "sk-migrated");
  EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
}

TEST(SettingsKeyring, KeyMovesIntoTheSecretService) {
  if (auto p = sys::testing::MissingKeyringProgram(); !p.empty()) GTEST_SKIP() << p << " is not installed";
  TempDir home;
  // A failed inner run prints its log and exits with 4. Otherwise secret-tool, a separate program,
  // looks the key up after the inner process has ended, which shows that the service keeps it.
  auto run = sys::testing::RunInKeyringSession(
      home.path(), "'" + sys::testing::SelfPath() +
                       "' --gtest_also_run_disabled_tests --gtest_filter=SettingsKeyring.DISABLED_Inner "
                       ">inner.log 2>&1 || { cat inner.log; exit 4; }\n"
                       "echo \"lookup=$(secret-tool lookup application kestrava name aiApiKey)\"\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("lookup=sk-migrated"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kestrava::settings
