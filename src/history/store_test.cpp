/*
 * Runs the history functions on real files in a private configuration folder and checks both what
 * they return and what lies on disk. A Store built first in a test redirects that folder and
 * installs a clock that gains a second per reading, so successive snapshots get rising times and
 * newest-first lists have one right order. Some tests then damage the index or snapshot files
 * directly before saving or reading again. storeIsSound ends many of them by matching index
 * entries to their files.
 */
#include "history/store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "base/log.h"
#include "base/sha1.h"
#include "files/encoding.h"
#include "history/test_util.h"
#include "sys/testing.h"

namespace kestrava::history {
namespace {

using sys::testing::ReadAll;
using sys::testing::ScopedEnv;
using sys::testing::WriteAll;
using testing::hashes;
using testing::names;
using testing::Store;
using testing::storeIsSound;
namespace fs = std::filesystem;

// Both spellings reduce to "/w/b.go" before hashing: ".." takes "a" away, and the doubled and
// trailing slashes go. Six digest bytes give a folder name of twelve hexadecimal digits.
TEST(History, FolderNamedByTheCleanedPathAsGiven) {
  Store s;
  std::string d = historyDir("/w/a/../b.go");
  EXPECT_EQ(d, s.cfg() + "/history/" + base::Sha1Hex("/w/b.go", 6));
  EXPECT_EQ(historyDir("/w//b.go/"), d);
  EXPECT_NE(historyDir("/w/B.go"), d);  // letter case makes another file here
  EXPECT_EQ(historyDir(""), "");
  // From here to the end of the test no configuration folder can be found, so the checks that need
  // one come first.
  ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(historyDir("/w/b.go"), "");
  EXPECT_EQ(pendingPath(), "");
  EXPECT_TRUE(saveSnapshot("/w/b.go", "x", "save", false));  // stores nothing, no error
  EXPECT_EQ(readSnapshot("/w/b.go", snapshotHash("x")).error().Text(), "没有历史目录");
}

TEST(History, SameContentIsStoredOnce) {
  Store s;
  // The fourth step saves "v1" while "v2" is the newest, so a match with an older entry counts
  // too.
  struct Step {
    const char* text;
    size_t entries;  // after storing it
  } steps[] = {{"v1", 1}, {"v1", 1}, {"v2", 2}, {"v1", 2}, {"", 2}, {"v3", 3}};
  for (auto& st : steps) {
    ASSERT_TRUE(saveSnapshot("/w/a.go", st.text, "save", false)) << st.text;
    EXPECT_EQ(listHistory("/w/a.go").size(), st.entries) << st.text;
  }
  // The repeated "v1" kept its old place and time; had it been dated anew, the order would be v3,
  // v1, v2.
  auto es = listHistory("/w/a.go");
  EXPECT_EQ(hashes(es), (std::vector<std::string>{snapshotHash("v3"), snapshotHash("v2"), snapshotHash("v1")}));
  EXPECT_EQ(es[0].Size, 2);
  EXPECT_EQ(es[0].Reason, "save");
  EXPECT_GT(es[0].Time, es[1].Time);
  EXPECT_EQ(readSnapshot("/w/a.go", es[1].Hash).value(), "v2");
  EXPECT_TRUE(storeIsSound("/w/a.go"));
}

TEST(History, TheIndexFileFormat) {
  Store s;
  // The clock adds its second before it answers, so the first reading is 42000, the time expected
  // in the file.
  s.now = 41000;
  ASSERT_TRUE(saveSnapshot("/w/a.go", "hi", "auto", true));
  EXPECT_EQ(ReadAll(historyDir("/w/a.go") + "/index.json"),
            "{\n"
            "  \"path\": \"/w/a.go\",\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"time\": 42000,\n"
            "      \"hash\": \"" + snapshotHash("hi") + "\",\n"
            "      \"size\": 2,\n"
            "      \"reason\": \"auto\",\n"
            "      \"dirty\": true\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(snapshotHash("hi"), base::Sha1Hex("hi").substr(0, 24));
}

TEST(History, TheSixtyFirstSnapshotDropsTheOldest) {
  Store s;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(saveSnapshot("/w/a.go", "v" + std::to_string(i), "save", false));
  std::string dir = historyDir("/w/a.go");
  EXPECT_EQ(listHistory("/w/a.go").size(), 60u);
  ASSERT_TRUE(fs::exists(dir + "/" + snapshotHash("v0") + ".snap"));
  // v0 to v59 filled the index to exactly 60. This one makes 61, so v0 loses both its entry and
  // its file.
  ASSERT_TRUE(saveSnapshot("/w/a.go", "v60", "save", false));
  auto es = listHistory("/w/a.go");
  ASSERT_EQ(es.size(), 60u);
  EXPECT_EQ(es.front().Hash, snapshotHash("v60"));
  EXPECT_EQ(es.back().Hash, snapshotHash("v1"));
  EXPECT_FALSE(fs::exists(dir + "/" + snapshotHash("v0") + ".snap"));
  EXPECT_EQ(names(dir).size(), 60u + 1);  // the snapshots and index.json
  EXPECT_TRUE(storeIsSound("/w/a.go"));
}

TEST(History, PendingSnapshotsAreNeverPruned) {
  Store s;
  ASSERT_TRUE(saveSnapshot("/w/a.go", "unsaved", "close", true));
  // Must come before the loop, whose saves prune once the limit is passed. The time 1 is not the
  // snapshot's own, yet the pin holds.
  addPending({{"/w/a.go", snapshotHash("unsaved"), 1}});
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(saveSnapshot("/w/a.go", "v" + std::to_string(i), "save", false));
  auto es = listHistory("/w/a.go");
  // The pending entry is kept on top of the 60, not among them: v5 to v64 stay, and "unsaved"
  // makes 61. As the oldest entry it would otherwise have been the first to go.
  EXPECT_EQ(es.size(), 61u);
  EXPECT_EQ(es.back().Hash, snapshotHash("unsaved"));
  EXPECT_EQ(readSnapshot("/w/a.go", snapshotHash("unsaved")).value(), "unsaved");
  EXPECT_TRUE(storeIsSound("/w/a.go"));
}

TEST(History, SizeLimit) {
  Store s;
  std::string at(size_t(kMaxSnapshotBytes), 'a');
  EXPECT_TRUE(saveSnapshot("/w/big.txt", at, "save", false));
  EXPECT_EQ(listHistory("/w/big.txt").size(), 1u);
  // The limit itself still fits: 4194304 bytes were stored, 4194305 are refused. One byte over
  // still shows as 4.0 in the message, which names only the last path element.
  at += 'b';
  auto r = saveSnapshot("/w/dir/big.txt", at, "save", false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(histSkipped));
  EXPECT_EQ(r.error().Text(), "本地历史：big.txt 超过 4 MB 上限（当前 4.0 MB），该文件不会有历史快照");
  // The refusal comes before a folder is made for the document.
  EXPECT_FALSE(fs::exists(historyDir("/w/dir/big.txt")));
  EXPECT_EQ(histSkipMessage("/x/huge.log", 7 * 1048576 + 104858),
            "本地历史：huge.log 超过 4 MB 上限（当前 7.1 MB），该文件不会有历史快照");
}

TEST(History, TwoCaseFormsAreTwoHistories) {
  Store s;
  ASSERT_TRUE(saveSnapshot("/w/Readme.md", "upper", "save", false));
  ASSERT_TRUE(saveSnapshot("/w/readme.md", "lower", "save", false));
  EXPECT_EQ(hashes(listHistory("/w/Readme.md")), std::vector<std::string>{snapshotHash("upper")});
  EXPECT_EQ(hashes(listHistory("/w/readme.md")), std::vector<std::string>{snapshotHash("lower")});
  EXPECT_FALSE(readSnapshot("/w/readme.md", snapshotHash("upper")));
}

TEST(History, ListUnderAFolder) {
  Store s;
  // "/wx" shares characters with "/w" but not the whole element, and "/W" differs in case, so both
  // stay out of the listing. A document stored as "/w" itself counts as inside.
  for (const char* p : {"/w/a.go", "/w/sub/b.go", "/wx/c.go", "/W/d.go", "/w"}) {
    ASSERT_TRUE(saveSnapshot(p, std::string("text of ") + p, "save", false)) << p;
  }
  ASSERT_TRUE(saveSnapshot("/w/a.go", "second", "auto", true));
  auto rows = listHistoryUnder("/w/");
  std::vector<std::string> paths;
  for (auto& r : rows) paths.push_back(r.Path);
  // Rows are ordered by time across documents, so the two of "/w/a.go" stand apart: one was saved
  // last, the other first.
  EXPECT_EQ(paths, (std::vector<std::string>{"/w/a.go", "/w", "/w/sub/b.go", "/w/a.go"}));
  EXPECT_EQ(rows[0].Hash, snapshotHash("second"));
  EXPECT_TRUE(rows[0].Dirty);
  EXPECT_EQ(listHistoryUnder("/w/sub").size(), 1u);
  EXPECT_TRUE(listHistoryUnder("/nothing").empty());

  // Paths are cleaned before comparing: "/w/../x" becomes "/x" and falls outside, while "/w/./a"
  // becomes "/w/a".
  struct Case {
    const char *path, *folder;
    bool in;
  } cases[] = {{"/w/a", "/w", true},  {"/w", "/w", true},     {"/wx/a", "/w", false}, {"/W/a", "/w", false},
               {"/w/a", "/", true},   {"/w/./a", "/w/", true}, {"/w/../x", "/w", false}};
  for (auto& c : cases) EXPECT_EQ(pathWithin(c.path, c.folder), c.in) << c.path << " in " << c.folder;
}

TEST(History, SnapshotBytesAreChecked) {
  Store s;
  ASSERT_TRUE(saveSnapshot("/w/a.go", "good", "save", false));
  std::string h = snapshotHash("good");
  // "evil" is as long as "good", so the size agrees and only hashing the content on reading shows
  // the change.
  WriteAll(historyDir("/w/a.go") + "/" + h + ".snap", "evil");
  EXPECT_EQ(readSnapshot("/w/a.go", h).error().Text(), "快照内容已损坏");
  EXPECT_FALSE(readSnapshot("/w/a.go", "000000000000000000000000"));
  // A lost or damaged file is written again by the next snapshot of the same content.
  ASSERT_TRUE(saveSnapshot("/w/a.go", "good", "save", false));
  EXPECT_EQ(readSnapshot("/w/a.go", h).error().Text(), "快照内容已损坏");  // same size: trusted
  fs::remove(historyDir("/w/a.go") + "/" + h + ".snap");
  // The index still lists this hash, so the save only has to put the file back and adds no second
  // entry.
  ASSERT_TRUE(saveSnapshot("/w/a.go", "good", "save", false));
  EXPECT_EQ(readSnapshot("/w/a.go", h).value(), "good");
  EXPECT_EQ(listHistory("/w/a.go").size(), 1u);
}

TEST(History, TamperedHashesReachNothingOutside) {
  Store s;
  ASSERT_TRUE(saveSnapshot("/w/a.go", "v", "save", false));
  std::string dir = historyDir("/w/a.go");
  // The document's folder lies two levels below cfg(), so "../../x" plus ".snap" leads to exactly
  // this file. A hash used as a file name without checking its form would reach it.
  WriteAll(s.cfg() + "/x.snap", "outside");
  WriteAll(s.cfg() + "/x", "outside");
  // The second hash has the right length but upper-case digits, which the form does not allow, so
  // only the third entry is listed.
  std::string bad = R"({"path":"/w/a.go","entries":[)"
                    R"({"time":1,"hash":"../../x","size":7,"reason":"save","dirty":false},)"
                    R"({"time":2,"hash":"ABCDEF0123456789ABCDEF01","size":7,"reason":"save","dirty":false},)"
                    R"({"time":3,"hash":")" + snapshotHash("v") + R"(","size":1,"reason":"save","dirty":false}]})";
  WriteAll(dir + "/index.json", bad);
  WriteAll(s.cfg() + "/pending.json", R"([{"path":"/w/a.go","hash":"../../x","time":1}])");
  LogCapture log;
  EXPECT_EQ(hashes(listHistory("/w/a.go")), std::vector<std::string>{snapshotHash("v")});
  EXPECT_TRUE(loadPending().empty());
  EXPECT_NE(log.Text().find("../../x"), std::string::npos) << log.Text();
  EXPECT_FALSE(readSnapshot("/w/a.go", "../../x"));
  // With "v" this makes 71 snapshots, so pruning has to delete eleven files, and the two outside
  // must survive it.
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(saveSnapshot("/w/a.go", "n" + std::to_string(i), "save", false));
  EXPECT_EQ(ReadAll(s.cfg() + "/x.snap"), "outside");
  EXPECT_EQ(ReadAll(s.cfg() + "/x"), "outside");
  EXPECT_TRUE(storeIsSound("/w/a.go"));
}

TEST(History, ABrokenIndexIsKeptAndRebuilt) {
  Store s;
  // Rebuilt entries take their files' times, so the clock must be past them.
  s.now = (time(nullptr) + 3600) * int64_t(1000);
  ASSERT_TRUE(saveSnapshot("/w/a.go", "one", "save", false));
  ASSERT_TRUE(saveSnapshot("/w/a.go", "two", "save", false));
  std::string dir = historyDir("/w/a.go");
  WriteAll(dir + "/index.json", "{\"path\": \"/w/a.go\", \"entr");
  EXPECT_TRUE(listHistory("/w/a.go").empty());
  // Capturing starts after the listing, so the line about index.json.bad must come from the save:
  // listing gives up on a broken index, saving sets it aside and rebuilds.
  LogCapture log;
  ASSERT_TRUE(saveSnapshot("/w/a.go", "three", "save", false));
  EXPECT_EQ(ReadAll(dir + "/index.json.bad"), "{\"path\": \"/w/a.go\", \"entr");
  auto es = listHistory("/w/a.go");
  ASSERT_EQ(es.size(), 3u);
  EXPECT_EQ(es[0].Hash, snapshotHash("three"));
  // The files of "one" and "two" may carry equal times, so their order is left open and both lists
  // are sorted before comparing.
  std::vector<std::string> old = {es[1].Hash, es[2].Hash};
  std::sort(old.begin(), old.end());
  std::vector<std::string> want = {snapshotHash("one"), snapshotHash("two")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(old, want);
  // A snapshot file holds no reason, so a rebuilt entry gets "auto" although both were stored with
  // "save".
  EXPECT_EQ(es[1].Reason, "auto");
  EXPECT_EQ(es[1].Size, 3);
  EXPECT_NE(log.Text().find("index.json.bad"), std::string::npos);
  EXPECT_TRUE(storeIsSound("/w/a.go"));
}

TEST(History, AFolderOfAnotherPathIsNotMerged) {
  Store s;
  // Two paths whose SHA-1 digests share their first 6 bytes, so one folder name.
  const std::string mine = "/w/f25878352.go", other = "/w/f28016228.go";
  // Without a shared folder the refusals below would prove nothing.
  ASSERT_EQ(historyDir(mine), historyDir(other));
  ASSERT_TRUE(saveSnapshot(mine, "mine", "save", false));
  LogCapture log;
  auto r = saveSnapshot(other, "theirs", "save", false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(histCollision));
  // The caller gets the error again, but the collision is logged only once.
  ASSERT_FALSE(saveSnapshot(other, "theirs again", "save", false));
  EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
  EXPECT_TRUE(listHistory(other).empty());
  EXPECT_EQ(hashes(listHistory(mine)), std::vector<std::string>{snapshotHash("mine")});
  // An index path that does not lead to its folder was edited by hand: the folder is ours.
  EXPECT_TRUE(saveSnapshot("/w/b.go", "b", "save", false));
  std::string idx = ReadAll(historyDir("/w/b.go") + "/index.json");
  // Unlike the pair above, "/w/q.go" hashes to another folder, so this is no collision and "b"
  // stays listed beside "b2".
  WriteAll(historyDir("/w/b.go") + "/index.json", std::regex_replace(idx, std::regex("/w/b.go"), "/w/q.go"));
  EXPECT_TRUE(saveSnapshot("/w/b.go", "b2", "save", false));
  EXPECT_EQ(listHistory("/w/b.go").size(), 2u);
}

// What writers killed midway leave: the file writer's temporary files (whatever their age),
// and snapshot files renamed into place that no index came to name (once a minute old).
TEST(History, LeftoversOfKilledWritersAreRemoved) {
  Store s;
  ASSERT_TRUE(saveSnapshot("/w/a.go", "one", "save", false));
  std::string dir = historyDir("/w/a.go");
  // One stands for an unfinished index write, the next for an unfinished snapshot write. Both are
  // fresh, which does not spare them.
  WriteAll(dir + "/.index.json.kestrava-tmp-Ab12Cd", "partial");
  WriteAll(dir + "/." + snapshotHash("x") + ".snap.kestrava-tmp-Zz99Yy", "partial");
  const std::string unlisted = snapshotHash("unlisted") + ".snap", young = snapshotHash("young") + ".snap";
  WriteAll(dir + "/" + unlisted, "unlisted");
  WriteAll(dir + "/" + young, "young");
  // Two minutes is past the one-minute limit. Age alone decides between the two unlisted files:
  // the old one goes, the young one stays.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  fs::last_write_time(dir + "/" + unlisted, old);
  fs::last_write_time(dir + "/" + snapshotHash("one") + ".snap", old);  // listed: kept at any age
  ASSERT_TRUE(saveSnapshot("/w/a.go", "two", "save", false));
  std::vector<std::string> want = {snapshotHash("one") + ".snap", snapshotHash("two") + ".snap", young, "index.json"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(dir), want);
  EXPECT_TRUE(storeIsSound("/w/a.go"));
}

TEST(History, PendingList) {
  Store s;
  EXPECT_TRUE(loadPending().empty());
  std::string h1 = snapshotHash("1"), h2 = snapshotHash("2"), h3 = snapshotHash("3");
  markPending({{"/a/x.go", h1, 5}});
  EXPECT_EQ(ReadAll(pendingPath()), R"([{"path":"/a/x.go","hash":")" + h1 + R"(","time":5}])");
  // The new entry for "/a/x.go" replaces the one with h1 and goes to the end, after "/b/y.go".
  addPending({{"/b/y.go", h2, 6}, {"/a/x.go", h3, 7}});
  EXPECT_EQ(loadPending(), (std::vector<pendingSnap>{{"/b/y.go", h2, 6}, {"/a/x.go", h3, 7}}));
  removePending({{"/a/x.go", h1, 0}});  // an older snapshot of that path: nothing to remove
  EXPECT_EQ(loadPending().size(), 2u);
  removePending({{"/a/x.go", h3, 7}});
  EXPECT_EQ(loadPending(), (std::vector<pendingSnap>{{"/b/y.go", h2, 6}}));
  addPending({{"/a/x.go", h1, 8}});
  dropPending({"/a/x.go", "/c/none.go"});  // every entry of a path, whatever its hash
  EXPECT_EQ(loadPending(), (std::vector<pendingSnap>{{"/b/y.go", h2, 6}}));
  // Taking out the last entry deletes the file instead of leaving an empty list in it.
  removePending({{"/b/y.go", h2, 6}});
  EXPECT_FALSE(fs::exists(pendingPath()));
  WriteAll(pendingPath(), "[{]");
  EXPECT_TRUE(loadPending().empty());
  markPending({});
  EXPECT_FALSE(fs::exists(pendingPath()));
}

TEST(History, TimeLabels) {
  Store s;
  ScopedEnv tz("TZ", "UTC");
  // localtime_r need not look at TZ again by itself, so the new zone is loaded here.
  tzset();
  s.now = 1'700'000'000'000 - 1000;  // 2023-11-14 22:13:20 UTC, read once per label
  // 22:13:20 is 80000 seconds into the day, so the second case is that day's midnight and still
  // today; one second less is already the 13th.
  struct Case {
    int64_t ms;
    const char* want;
  } cases[] = {
      {1'700'000'000'000, "今天 22:13:20"},
      {1'699'920'000'000, "今天 00:00:00"},
      {1'699'919'999'000, "11-13 23:59"},
      {1'672'531'200'000, "01-01 00:00"},
  };
  for (auto& c : cases) {
    // Making a label moves the clock by a second; setting it back gives each case the same
    // present.
    s.now = 1'700'000'000'000 - 1000;
    EXPECT_EQ(historyTime(c.ms), c.want) << c.ms;
  }
}

TEST(History, LineEndings) {
  // In the third text only the carriage return directly before the line feed belongs to the
  // ending; the extra one and the one in "b\rc" stay.
  struct Case {
    const char *text, *ending, *want;
  } cases[] = {
      {"a\nb\n", "\r\n", "a\r\nb\r\n"},   {"a\r\nb", "\r\n", "a\r\nb"},   {"a\r\r\nb\rc", "\r\n", "a\r\r\nb\rc"},
      {"\n\n", "\r\n", "\r\n\r\n"},       {"", "\r\n", ""},               {"a\nb\r\n", "\n", "a\nb\r\n"},
      {"a\nb", "\r", "a\nb"},
  };
  for (auto& c : cases) EXPECT_EQ(applyEOL(c.text, c.ending), c.want) << c.text;
}

// What saving writes, made by the standard tools: unix2dos for the line endings and iconv for
// the encoding. The snapshot must be those bytes.
TEST(History, ACrLfGb18030SnapshotEqualsWhatTheToolsMake) {
  for (const char* tool : {"unix2dos", "iconv"}) {
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  Store s;
  // Mixes bare line feeds, one CR LF and a last line without an ending, so the conversion must
  // neither double the existing pair nor add one at the end.
  std::string text = "package 主\n\n// 注释：中文与 ASCII 混排\nfunc f() {}\r\n末行没有换行";
  WriteAll(s.root() + "/in.txt", text);
  std::string cmd = "cd '" + s.root() + "' && unix2dos -q -n in.txt dos.txt && iconv -f UTF-8 -t GB18030 dos.txt > want.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string want = ReadAll(s.root() + "/want.txt");
  ASSERT_FALSE(want.empty());

  auto bytes = files::encodeFile(applyEOL(text, "\r\n"), files::fileEncoding::GB18030);
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(saveSnapshot("/w/gb.go", *bytes, "save", false));
  auto stored = readSnapshot("/w/gb.go", listHistory("/w/gb.go").at(0).Hash);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, want);
  // Detection gets only the bytes, so the encoding has to be recognised from the content.
  auto back = files::decodeFile(*stored);
  EXPECT_EQ(back.enc, files::fileEncoding::GB18030);
}

}  // namespace
}  // namespace kestrava::history
