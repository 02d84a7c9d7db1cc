// The trash through real gio. gio reads XDG_DATA_HOME once per process, so this program sets
// it before its first trash, to a folder on the same file system as the trashed files.
#include "sys/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// The original path in a .trashinfo file, percent-decoded by Python's own parser.
std::string trashedFrom(const std::string& info) {
  const std::string cmd = "/usr/bin/python3 -c 'import configparser, sys, urllib.parse\n"
                          "c = configparser.ConfigParser(interpolation=None); c.read(sys.argv[1])\n"
                          "print(urllib.parse.unquote(c[\"Trash Info\"][\"Path\"]), end=\"\")' '" +
                          info + "'";
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

TEST(MoveToTrash, EachPathInOrderUntilOneFails) {
  TempDir t;
  ASSERT_EQ(setenv("XDG_DATA_HOME", (t / "data").c_str(), 1), 0);
  fs::create_directories(t / "data");
  fs::create_directories(t / "ws/文件夹 1/in");
  WriteAll(t / "ws/文件夹 1/in/a.go", "package in\n");
  WriteAll(t / "ws/说明 %.md", "# notes\n");
  WriteAll(t / "ws/last.go", "package last\n");

  EXPECT_TRUE(MoveToTrash({})) << "nothing to do";
  auto r = MoveToTrash({t / "ws/文件夹 1", t / "ws/说明 %.md"});
  ASSERT_TRUE(r) << r.error().error.Text();
  EXPECT_FALSE(fs::exists(t / "ws/文件夹 1"));
  EXPECT_FALSE(fs::exists(t / "ws/说明 %.md"));
  const std::string trash = t / "data/Trash";
  EXPECT_EQ(ReadAll(trash + "/files/文件夹 1/in/a.go"), "package in\n") << "a folder goes whole";
  EXPECT_EQ(ReadAll(trash + "/files/说明 %.md"), "# notes\n");
  EXPECT_EQ(trashedFrom(trash + "/info/文件夹 1.trashinfo"), t / "ws/文件夹 1");
  EXPECT_EQ(trashedFrom(trash + "/info/说明 %.md.trashinfo"), t / "ws/说明 %.md");

  // The second path is gone: the first went, the third was not tried.
  WriteAll(t / "ws/first.go", "package first\n");
  auto failed = MoveToTrash({t / "ws/first.go", t / "ws/missing.go", t / "ws/last.go"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().moved, 1u);
  const std::string text = failed.error().error.Text();
  EXPECT_TRUE(text.starts_with("移到回收站失败：")) << text;
  EXPECT_NE(text.find("missing.go"), std::string::npos) << "gio's message names the file: " << text;
  EXPECT_FALSE(fs::exists(t / "ws/first.go"));
  EXPECT_EQ(ReadAll(t / "ws/last.go"), "package last\n");
}

}  // namespace
}  // namespace kestrava::sys
