// Deleting to the trash through real gio. gio reads XDG_DATA_HOME once per process, so each
// test runs again in a process of its own whose XDG_DATA_HOME lies in its temporary folder,
// on the same file system as the workspace.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
constexpr const char* kInner = "KESTRAVA_TRASH_ROOT";

// True means the caller is in the inner process and should run its body. Otherwise it runs this
// binary again, filtered to the current test and with the variable set to dir, turns a failed run
// into a failure here and returns false so that the caller leaves.
bool inOwnProcess(sys::testing::TempDir& dir) {
  if (getenv(kInner)) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The shell echoes the exit status into the output, where the check below looks for it, and 2>&1
  // adds the inner run's errors to the failure text.
  const std::string out = testing::runCommand(std::string(kInner) + "='" + dir.path() + "' '" + sys::testing::SelfPath() +
                                              "' --gtest_filter='" + info->test_suite_name() + "." + info->name() +
                                              "' 2>&1; echo \"exit=$?\"");
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
  return false;
}

// Valid only after inOwnProcess has returned true: without the variable getenv gives null, from
// which no string can be made.
std::string root() { return getenv(kInner); }

struct TrashWs {
  testing::HeadlessApp h{{{"XDG_DATA_HOME", root() + "/data"}}};
  std::string ws = root() + "/ws";
  TrashWs(const Paths& files) {
    for (const auto& f : files) testing::writeFile(ws + "/" + f, "x\n");
    h->setRoot(ws);
    // Answers 0, Move to trash, to every question; the failure message that may follow goes
    // through the same callback.
    h.window().script.messageBox = [](const kit::qt::MessageBoxOptions&) -> Result<int> { return 0; };
  }
  Paths docs() {
    Paths out;
    for (const auto& d : h->docs) out.push_back(d->path.substr(ws.size() + 1));
    return out;
  }
};

// The original path recorded in a .trashinfo file, percent-decoded by Python's own parser.
std::string trashedFrom(const std::string& info) {
  // Interpolation is off because configparser would otherwise take the percent signs of the
  // encoded path for its own syntax. The empty end keeps a newline out of the result.
  return testing::runCommand("/usr/bin/python3 -c 'import configparser, sys, urllib.parse\n"
                             "c = configparser.ConfigParser(interpolation=None); c.read(sys.argv[1])\n"
                             "print(urllib.parse.unquote(c[\"Trash Info\"][\"Path\"]), end=\"\")' '" +
                             info + "'");
}

TEST(TreeTrash, TargetsGoToTheTrashAndTheirDocumentsClose) {
  sys::testing::TempDir t;
  if (!inOwnProcess(t)) return;
  TrashWs w({"foo/in.go", "foobar.go", "说明 1.md"});
  for (const char* d : {"foo/in.go", "foobar.go", "说明 1.md"}) ASSERT_TRUE(w.h->loadDoc(w.ws + "/" + d));
  // Unsaved text in foo/in.go must not keep its document open once foo is in the trash.
  w.h->docs[0]->buf->Edit({editor::Edit{0, 0, "unsaved "}});
  w.h->sel[w.ws + "/foo"] = true;
  w.h->selAnchor = w.ws + "/foo";
  w.h->deletePaths({w.ws + "/foo", w.ws + "/说明 1.md"});
  w.h.drain();
  EXPECT_TRUE(w.h.window().record().messages.size() == 1) << "only the question";
  const std::string trash = root() + "/data/Trash";
  // The second name has a space and non-ASCII letters, so it also covers the percent-encoding of
  // the recorded path.
  for (const char* name : {"foo", "说明 1.md"}) {
    EXPECT_TRUE(fs::exists(trash + "/files/" + name)) << name;
    EXPECT_EQ(trashedFrom(trash + "/info/" + name + ".trashinfo"), w.ws + "/" + name);
    EXPECT_FALSE(fs::exists(w.ws + "/" + name)) << name;
  }
  EXPECT_TRUE(fs::exists(trash + "/files/foo/in.go"));
  // foobar.go shares its first letters with foo but does not lie in it, so it stays open.
  EXPECT_EQ(w.docs(), Paths{"foobar.go"});
  EXPECT_TRUE(w.h->sel.empty());
  EXPECT_TRUE(w.h->selAnchor.empty());
}

TEST(TreeTrash, AFailureShowsGiosMessageAndKeepsEverything) {
  sys::testing::TempDir t;
  if (!inOwnProcess(t)) return;
  TrashWs w({"a.go"});
  i18n::SetLang(i18n::kLangEnglish);
  // A regular file in this place keeps gio from creating the files and info folders beneath it,
  // which forces a real failure.
  testing::writeFile(root() + "/data/Trash", "a file where the trash folder belongs");
  ASSERT_TRUE(w.h->loadDoc(w.ws + "/a.go"));
  w.h->sel[w.ws + "/a.go"] = true;
  w.h->deletePaths({w.ws + "/a.go"});
  w.h.drain();
  const auto msgs = w.h.window().record().messages;
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1].title, "Move to trash failed");
  EXPECT_TRUE(msgs[1].message.starts_with("移到回收站失败：")) << msgs[1].message;
  EXPECT_TRUE(msgs[1].message.ends_with("\n\nYou can retry, or choose Delete permanently.")) << msgs[1].message;
  // Longer than the fixed beginning and end together, so there is some text from gio between them;
  // its wording is left open.
  EXPECT_GT(msgs[1].message.size(), std::string("移到回收站失败：\n\nYou can retry, or choose Delete permanently.").size());
  EXPECT_TRUE(fs::exists(w.ws + "/a.go"));
  EXPECT_EQ(w.docs(), Paths{"a.go"});
  EXPECT_EQ(w.h->sel.size(), 1u);
}

}  // namespace
}  // namespace kestrava::app
