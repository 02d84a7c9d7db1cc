// The View menu's "open with the default application" through real gio: each test runs
// again inside a private session bus whose XDG folders hold a recorder script as the
// default application of PNG pictures, and nothing else.
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"
#include "kit/testing/fake_images.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using sys::testing::Eventually;
using sys::testing::ReadAll;
using sys::testing::TempDir;
using sys::testing::WriteAll;

constexpr const char* kInner = "KESTRAVA_OPEN_WITH_ROOT";

// Outside the session: lays out the folders and runs this test again inside it with the
// XDG variables pointing there; answers true inside.
bool inSession(TempDir& dir) {
  if (getenv(kInner)) return true;
  const std::string r = dir.path();
  std::filesystem::create_directories(r + "/data/applications");
  std::filesystem::create_directories(r + "/config");
  std::filesystem::create_directories(r + "/sys");
  std::filesystem::create_directory_symlink("/usr/share/mime", r + "/sys/mime");
  WriteAll(r + "/recorder.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + r + "/opened'\n");
  std::filesystem::permissions(r + "/recorder.sh", std::filesystem::perms::owner_all);
  WriteAll(r + "/data/applications/kestrava-recorder.desktop",
           "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + r +
               "/recorder.sh %f\nMimeType=image/png;\nNoDisplay=true\n");
  WriteAll(r + "/config/mimeapps.list", "[Default Applications]\nimage/png=kestrava-recorder.desktop\n");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS " + std::string(kInner) + "='" + r +
                          "' XDG_DATA_DIRS='" + r + "/sys' timeout 60 dbus-run-session -- '" +
                          sys::testing::SelfPath() + "' --gtest_filter='" + info->test_suite_name() + "." +
                          info->name() + "' 2>&1";
  const std::string out = testing::runCommand(cmd + "; echo \"exit=$?\"");
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
  return false;
}

std::string root() { return getenv(kInner); }

// The workbench with the XDG folders of the session's layout.
testing::HeadlessApp app() {
  return testing::HeadlessApp({{"XDG_DATA_HOME", root() + "/data"}, {"XDG_CONFIG_HOME", root() + "/config"}});
}

void runViewItem(App& a, std::string_view key) {
  for (const auto& top : a.menuItems())
    for (const auto& item : top.submenu)
      if (item.label == i18n::T(key)) return item.onClick();
  ADD_FAILURE() << "no menu item " << key;
}

std::string waitOpened() {
  std::string s;
  Eventually([&] { return !(s = ReadAll(root() + "/opened")).empty(); });
  return s;
}

kit::testing::FakeImageDecoder decoder;

TEST(OpenWith, TheViewMenuHandsThePictureToItsDefaultApplication) {
  TempDir t;
  if (!inSession(t)) return;
  auto h = app();
  const std::string png = root() + "/pics/示例 800.png";
  testing::writeFile(png, kit::testing::FakePngHeader(800, 600));
  ASSERT_TRUE(h->loadDoc(png));
  runViewItem(h.app(), "menu.view.openExternal");
  EXPECT_EQ(waitOpened(), png + "\n");
  h.drain();
  EXPECT_TRUE(h.window().record().messages.empty());
}

TEST(OpenWith, WithoutAHandlerTheBoxShowsGiosMessage) {
  TempDir t;
  if (!inSession(t)) return;
  auto h = app();
  const std::string doc = root() + "/a.pdf";
  testing::writeFile(doc, "%PDF-1.4\n");
  ASSERT_TRUE(h->loadDoc(doc));
  runViewItem(h.app(), "menu.view.openExternal");
  h.drain();
  const auto msgs = h.window().record().messages;
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].title, i18n::T("viewer.openFailed"));
  EXPECT_FALSE(msgs[0].message.empty());
  EXPECT_EQ(ReadAll(root() + "/opened"), "");
}

}  // namespace
}  // namespace kestrava::app
