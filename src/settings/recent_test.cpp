/*
 * Exercises the recent list against real files: the fixture points XDG_CONFIG_HOME into a
 * temporary directory, so recent.json is written and read there. Tests fill it through addRecent,
 * or through put and saveRecent where they need exact text or times. They then check the paths
 * that loadRecent returns, the text on disk and the log lines captured on the way.
 */
#include "settings/recent.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/log.h"
#include "sys/testing.h"

namespace kestrava::settings {
namespace {

using sys::testing::ReadAll;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;
using sys::testing::WriteAll;
namespace fs = std::filesystem;

class Recent : public ::testing::Test {
 protected:
  Recent() : xdg_("XDG_CONFIG_HOME", dir_ / "cfg") {}

  // A folder that exists.
  std::string folder(const std::string& name) {
    fs::create_directories(dir_ / name);
    return dir_ / name;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    // Goes through loadRecent, so the result is filtered and sorted; tests that need the file's
    // own entries call decodeRecent on its text.
    for (auto& it : loadRecent()) out.push_back(it.Path);
    return out;
  }
  std::string file() const { return dir_ / "cfg/kestrava/recent.json"; }
  void put(std::string_view text) {
    fs::create_directories(dir_ / "cfg/kestrava");
    WriteAll(file(), text);
  }

  // Must stay declared before xdg_, whose initializer uses it: members are built in declaration
  // order and destroyed in reverse.
  TempDir dir_;
  ScopedEnv xdg_;
};

TEST_F(Recent, NewestFirstAndReopeningMovesToTheFront) {
  std::string a = folder("A"), b = folder("B"), c = folder("C");
  LogCapture log;
  EXPECT_TRUE(loadRecent().empty());
  // Loading must not create the file.
  EXPECT_FALSE(fs::exists(file()));
  addRecent(a);
  addRecent(b);
  addRecent(c);
  EXPECT_EQ(paths(), (std::vector<std::string>{c, b, a}));
  int64_t firstA = loadRecent()[2].At;
  addRecent(a);
  auto items = loadRecent();
  EXPECT_EQ(paths(), (std::vector<std::string>{a, c, b}));
  // Reopening must store a new time, not just a new position, because loadRecent sorts by time.
  EXPECT_GT(items[0].At, firstA);
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(Recent, SameFolderRules) {
  std::string proj = folder("Proj"), lower = folder("proj");
  addRecent(proj + "/");
  addRecent(proj + "//./");
  EXPECT_EQ(paths(), std::vector<std::string>{proj});
  // Looks at the raw text to show that the path is stored without the trailing "/" and "//./" it
  // was added with.
  EXPECT_NE(ReadAll(file()).find("\"path\": \"" + proj + "\""), std::string::npos);
  addRecent(lower);  // another folder on this system
  EXPECT_EQ(paths(), (std::vector<std::string>{lower, proj}));

  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/x/Proj", "/x/Proj/", true}, {"/x/Proj", "/x/./Proj", true}, {"/x/y/../Proj", "/x/Proj", true},
      {"/x/Proj", "/x/proj", false}, {"/x/Proj", "/x/Proj2", false},
  };
  for (auto [p, q, want] : cases) EXPECT_EQ(sameDir(p, q), want) << p << " " << q;
}

TEST_F(Recent, KeepsTheTenNewest) {
  std::vector<std::string> all;
  for (int i = 0; i < 11; ++i) {
    all.push_back(folder("f" + std::to_string(i)));
    addRecent(all.back());
  }
  // Eleven folders are added, so f10 down to f1 are expected and f0 falls out.
  std::vector<std::string> want(all.rbegin(), all.rbegin() + 10);
  EXPECT_EQ(paths(), want);
  // The file holds ten as well, so the limit applies when saving and not only when loading.
  EXPECT_EQ(decodeRecent(ReadAll(file()))->size(), 10u);
}

TEST_F(Recent, DeletedFoldersDropOut) {
  std::string a = folder("A"), gone = folder("gone");
  addRecent(a);
  addRecent(gone);
  fs::remove(gone);
  // The file still lists the deleted folder at this point; only the check on loading hides it.
  EXPECT_EQ(paths(), std::vector<std::string>{a});
  std::string b = folder("B");
  addRecent(b);
  // decodeRecent does not filter, so this shows that adding B also removed the deleted folder from
  // the file.
  auto inFile = decodeRecent(ReadAll(file()));
  ASSERT_TRUE(inFile);
  ASSERT_EQ(inFile->size(), 2u);
  EXPECT_EQ((*inFile)[0].Path, b);
  EXPECT_EQ((*inFile)[1].Path, a);
}

TEST_F(Recent, ReadingRules) {
  std::string a = folder("A"), b = folder("B");
  WriteAll(dir_ / "plain-file", "x");
  struct Case {
    std::string text;
    std::vector<std::string> want;
    size_t logLines;
  };
  // The first two texts are valid empty lists. The next four fail as a whole with one log line
  // each: an object in place of the array, an entry that is no object, a fractional time and an
  // unclosed array. The last two decode: member names match in any case, "pinned" is ignored, and
  // entries with an empty path, a plain file, a missing folder or null drop out without logging.
  const Case cases[] = {
      {"null", {}, 0},
      {"[]", {}, 0},
      {"{\"path\": \"" + a + "\", \"at\": 1}", {}, 1},
      {"[1]", {}, 1},
      {"[{\"path\": \"" + a + "\", \"at\": 1.5}]", {}, 1},
      {"[{\"path\": \"" + a + "\", \"at\": 1}", {}, 1},
      {"[{\"PATH\": \"" + a + "\", \"At\": 1, \"pinned\": true}, {\"path\": \"" + b + "\", \"at\": 2}]",
       {b, a},
       0},
      {"[{\"path\": \"\", \"at\": 9}, {\"path\": \"" + dir_ / "plain-file" + "\", \"at\": 8}, {\"path\": \"" +
           dir_ / "missing" + "\", \"at\": 7}, null, {\"path\": \"" + a + "\", \"at\": 1}]",
       {a},
       0},
  };
  for (const auto& c : cases) {
    put(c.text);
    LogCapture log;
    EXPECT_EQ(paths(), c.want) << c.text;
    EXPECT_EQ(log.Lines().size(), c.logLines) << c.text << "\n" << log.Text();
    if (c.logLines) {
      EXPECT_EQ(log.Lines()[0].rfind("读取最近项目失败: ", 0), 0u) << log.Text();
    }
  }
}

TEST_F(Recent, UndecodableFileIsReplacedByTheNextSwitch) {
  std::string a = folder("A");
  // This is valid JSON but not an array, so addRecent starts from an empty list and its save
  // overwrites the file.
  put("{\"not\": \"a list\"}");
  addRecent(a);
  auto items = decodeRecent(ReadAll(file()));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].Path, a);
}

TEST_F(Recent, EqualTimesAndFileFormat) {
  std::string a = folder("A"), b = folder("B");
  saveRecent({{a, 5}, {b, 5}});
  std::string text = ReadAll(file());
  EXPECT_EQ(text, "[\n  {\n    \"path\": \"" + a + "\",\n    \"at\": 5\n  },\n  {\n    \"path\": \"" + b +
                      "\",\n    \"at\": 5\n  }\n]");
  // Sorted first, so this checks which paths come back, not their order.
  auto got = paths();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{a, b}));
  saveRecent({});
  EXPECT_EQ(ReadAll(file()), "null");

  // The checks above have already run, so a missing python3 skips only the comparison with its
  // output.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // The first time is above 2^53, so a detour through a double would change its digits; -1 covers
  // the sign.
  saveRecent({{a, 1700000000123456789}, {b, -1}});
  std::string out = dir_ / "redump.json";
  std::string cmd =
      "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1])), "
      "indent=2, ensure_ascii=False))' '" +
      file() + "' > '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadAll(out), ReadAll(file()));
}

TEST_F(Recent, PathsThatAreNotUtf8AreSkippedAlone) {
  std::string a = folder("A");
  // The byte 0xff never occurs in valid UTF-8. The folder is created below, so only its encoding
  // can keep it off the list.
  std::string bad = dir_ / "bad\xff";
  fs::create_directories(bad);
  LogCapture log;
  saveRecent({{bad, 2}, {a, 1}});
  EXPECT_EQ(paths(), std::vector<std::string>{a});
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Text().find("bad\\xff"), std::string::npos) << log.Text();
}

TEST_F(Recent, NoConfigurationFolder) {
  // With both variables unset recentPath is empty, so addRecent writes nothing and loadRecent
  // returns an empty list.
  ScopedEnv x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  EXPECT_EQ(recentPath(), "");
  addRecent(folder("A"));
  EXPECT_TRUE(loadRecent().empty());
  addRecent("");
}

}  // namespace
}  // namespace kestrava::settings
