// PHP interpreter discovery over scratch folders of stand-in interpreters (shell scripts),
// and over Debian's own interpreter when it is installed.
#include "lsp/php_installs.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "lsp/php_version.h"
#include "sys/testing.h"

namespace kestrava::lsp {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch folder. PATH and the two caches belong to the whole process, so
// they are put back or emptied around each test to keep one from affecting the next.
class PhpDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/php-installs-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why tmpl is a writable array.
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir_ = tmpl;
    // Copied at once, because a later setenv may invalidate the pointer; the optional tells an
    // unset PATH from an empty one.
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
    refreshPHPInstalls();
  }
  void TearDown() override {
    if (oldPath_) ::setenv("PATH", oldPath_->c_str(), 1);
    refreshPHPInstalls();
    fs::remove_all(dir_);
  }
  // An executable script at rel whose body is the shell text given.
  std::string script(const std::string& rel, const std::string& body) {
    const std::string p = dir_ + "/" + rel;
    fs::create_directories(fs::path(p).parent_path());
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable or run.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
    return p;
  }
  // The script ignores its arguments, so it prints the same text whatever it is asked.
  std::string fakePHP(const std::string& rel, const std::string& version) {
    return script(rel, "echo " + version);
  }
  std::string dir_;
  std::optional<std::string> oldPath_;
};

// PATH holds just the one versioned folder, so its php is the one found and the parent folder
// follows as the second root.
TEST_F(PhpDiscovery, TheFolderOnPathAndItsVersionedSiblings) {
  fakePHP("wamp/php-8.2.12/php", "8.2.12");
  fakePHP("wamp/php-7.4.33/php", "7.4.33");
  fakePHP("wamp/notes/readme", "x");
  ::setenv("PATH", (dir_ + "/wamp/php-8.2.12").c_str(), 1);
  const std::vector<std::string> roots = phpRoots();
  ASSERT_GE(roots.size(), 2u);
  EXPECT_EQ(roots[0], dir_ + "/wamp/php-8.2.12");
  EXPECT_EQ(roots[1], dir_ + "/wamp");
  const std::vector<phpInstall> want{{dir_ + "/wamp/php-8.2.12/php", "8.2.12"}, {dir_ + "/wamp/php-7.4.33/php", "7.4.33"}};
  // Only the first two roots are scanned, as the system folders would add this machine's own
  // interpreters. The 8.2.12 file is reachable from both roots and must appear once.
  EXPECT_EQ(scanPHPInstalls({roots[0], roots[1]}), want);
}

TEST_F(PhpDiscovery, CandidatesOfOneRootInTheirOrder) {
  fakePHP("root/php", "1.0");
  // Its script would print 8.1.2, but the expected version is the 8.1 of its name: a scan runs
  // nothing.
  fakePHP("root/php8.1", "8.1.2");
  fakePHP("root/phpize", "no");       // not "php" and a version
  fakePHP("root/b/bin/php", "x");     // no version in any name
  fakePHP("root/php-5.6/php", "5.6");
  fakePHP("root/php-7.0/bin/php", "7.0");
  std::ofstream(dir_ + "/root/a/php") << "not executable";
  fs::create_directories(dir_ + "/root/c/php");  // a folder, not an interpreter
  // First root/php, then the versioned name, then the sub-folders sorted by name: "b" before
  // "php-5.6" before "php-7.0". The last takes its version from the folder above "bin".
  const std::vector<phpInstall> want{{dir_ + "/root/php", ""},
                                     {dir_ + "/root/php8.1", "8.1"},
                                     {dir_ + "/root/b/bin/php", ""},
                                     {dir_ + "/root/php-5.6/php", "5.6"},
                                     {dir_ + "/root/php-7.0/bin/php", "7.0"}};
  EXPECT_EQ(scanPHPDir(dir_ + "/root"), want);
  // A folder that cannot be opened gives an empty list, not an error.
  EXPECT_TRUE(scanPHPDir(dir_ + "/missing").empty());
}

// Three paths lead to one file. The link in the first root is tried before php8.2, so its path is
// kept, and the other two are dropped as the same real path.
TEST_F(PhpDiscovery, ALinkAndItsTargetAreOneInterpreter) {
  const std::string target = fakePHP("bin/php8.2", "8.2.7");
  fs::create_symlink(target, dir_ + "/bin/php");
  fs::create_directories(dir_ + "/other");
  fs::create_symlink(target, dir_ + "/other/php");
  const std::vector<phpInstall> want{{dir_ + "/bin/php", "8.2"}};  // the link first, the target's version
  EXPECT_EQ(scanPHPInstalls({dir_ + "/bin", dir_ + "/other"}), want);
}

// As text "8.9.9" would sort above "8.10.0"; comparing 9 with 10 as numbers reverses that.
TEST_F(PhpDiscovery, HighestVersionFirstByNumbers) {
  fakePHP("r/php-8.9.9/php", "8.9.9");
  fakePHP("r/php-8.10.0/php", "8.10.0");
  // No name here carries a version, and the scan does not ask the interpreter, so the entry stays
  // without one.
  fakePHP("r/nover/php", "?");
  const auto list = scanPHPInstalls({dir_ + "/r"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Version, "8.10.0");
  EXPECT_EQ(list[1].Version, "8.9.9");
  EXPECT_EQ(list[2].Version, "");  // unknown versions last
}

// Pairs such as "8.2" and "8.2.0" are tried both ways to show that neither is less. "8.x" reads as
// 8.0 and so is below 8.1, while "8.1rc1" reads as 8.1 and is equal to it.
TEST(VersionLess, ComparesNumericParts) {
  struct Case {
    std::string_view a, b;
    bool less;
  } cases[] = {
      {"8.9.9", "8.10.0", true}, {"8.10.0", "8.9.9", false}, {"8.2", "8.2.0", false}, {"8.2.0", "8.2", false},
      {"8.2", "8.2.1", true},    {"", "1.0", true},          {"1.0", "", false},     {"", "", false},
      {"8.2", "8.2", false},     {"8.x", "8.1", true},       {"8.1rc1", "8.1", false}, {"7.4.33", "8.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(versionLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(PhpLabel, VersionOrFolderThenTheShortenedFolder) {
  // 63 bytes long, so the label keeps the last 44: 36 of the x's and the 8 bytes of "/php-8.1".
  const std::string longDir = "/opt/" + std::string(50, 'x') + "/php-8.1";
  struct Case {
    phpInstall p;
    std::string want;
  } cases[] = {
      {{"/opt/php-8.1/php", "8.1.6"}, "8.1.6  /opt/php-8.1"},
      {{"/usr/local/bin/php", ""}, "bin  /usr/local/bin"},
      {{longDir + "/php", "8.1"}, "8.1  …" + longDir.substr(longDir.size() - 44)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.label(), c.want);
}

// The first script's folder names a version; the others have to be run. Only the folder directly
// above php is looked at, so the scratch folder's own name plays no part.
TEST_F(PhpDiscovery, VersionsFromNamesOrFromTheInterpreter) {
  const std::string named = fakePHP("php-7.3.1/php", "9.9.9");  // the name wins: no child runs
  const std::string plain = fakePHP("plain/php", "8.3.4");
  // The warning goes to standard output, ahead of the version, so the output as a whole is not
  // accepted.
  const std::string warns = script("warns/php", "echo 'PHP Warning: no ini'; echo 8.3.4");
  // Prints a good version but exits with 1, which alone makes the answer empty.
  const std::string fails = script("fails/php", "echo 8.3.4; exit 1");
  const std::string noisy = script("noisy/php", "echo 'PHP Warning: x' >&2; echo ' 8.3.4 '");
  EXPECT_EQ(phpVersionOf(named), "7.3.1");
  EXPECT_EQ(phpVersionOf(plain), "8.3.4");
  EXPECT_EQ(phpVersionOf(warns), "");
  EXPECT_EQ(phpVersionOf(fails), "");
  EXPECT_EQ(phpVersionOf(noisy), "8.3.4");  // its error output is not read
  EXPECT_EQ(phpVersionOf(""), "");
  // There is no such program to start; that too ends as an empty version.
  EXPECT_EQ(phpVersionOf(dir_ + "/none/php"), "");
}

TEST_F(PhpDiscovery, AVersionIsAskedOnceUntilTheRefresh) {
  const std::string counter = dir_ + "/runs";
  // Adds one line to the counter file on every run, so the number of lines is the number of times
  // the interpreter was started.
  const std::string php = script("plain/php", "echo x >> " + counter + "; echo 8.1.0");
  auto runs = [&] {
    std::ifstream in(counter);
    return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
  };
  EXPECT_EQ(phpVersionOf(php), "8.1.0");
  EXPECT_EQ(phpVersionOf(php), "8.1.0");
  // The second call was answered from the cache; after the refresh below the count has to rise to
  // 2.
  EXPECT_EQ(runs(), 1);
  refreshPHPInstalls();
  EXPECT_EQ(phpVersionOf(php), "8.1.0");
  EXPECT_EQ(runs(), 2);
}

TEST_F(PhpDiscovery, AHangingInterpreterIsEndedWithItsChildren) {
  // The shell starts a sleeper in the background, records its process id and waits, so ending the
  // shell alone would leave the sleeper running.
  const std::string pidFile = dir_ + "/sleeper";
  const std::string php = script("hangs/php", "sleep 60 & echo $! > " + pidFile + "; wait");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(askPHPVersion(php), "");
  // A lower bound only: it shows that the time limit ended the run, not an early failure to start.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  pid_t sleeper = 0;
  std::ifstream(pidFile) >> sleeper;
  // Guards against a missing or unreadable id, with which the check below would say nothing about
  // the sleeper.
  ASSERT_GT(sleeper, 0);
  // Killed with the group; gone or only waiting to be collected by its new parent.
  EXPECT_TRUE(sys::testing::Eventually([&] { return !sys::testing::Running(sleeper); }));
}

// Debian's php-cli: php is a link, through the alternatives, to php8.2.
TEST(RealPhp, DebianInterpreterIsListedOnceWithItsVersion) {
  if (!fs::exists("/usr/bin/php8.2")) GTEST_SKIP() << "php-cli is not installed";
  const std::string v = askPHPVersion("/usr/bin/php");
  ASSERT_TRUE(v.starts_with("8.2.")) << v;
  // What follows "8.2." must be present and all digits, so the real interpreter's full version is
  // expected, such as 8.2.7.
  EXPECT_FALSE(v.substr(4).empty());
  EXPECT_EQ(v.substr(4).find_first_not_of("0123456789"), std::string::npos) << v;
  size_t listed = 0;
  for (const auto& p : scanPHPInstalls({"/usr/bin"})) {
    // Other interpreters in the folder are passed over; only the link and its target matter, and
    // exactly one of them may be listed.
    if (p.Exe == "/usr/bin/php" || p.Exe == "/usr/bin/php8.2") {
      listed++;
      EXPECT_EQ(p.Exe, "/usr/bin/php");  // found first
      // The name "php" has no version, so this one comes from the name of the file the link leads
      // to.
      EXPECT_EQ(p.Version, "8.2");
    }
  }
  EXPECT_EQ(listed, 1u);
}

}  // namespace
}  // namespace kestrava::lsp
