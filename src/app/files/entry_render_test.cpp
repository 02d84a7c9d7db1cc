// The new-entry and rename dialogs painted by the Qt backend offscreen, against golden images
// by the X tests' golden-image rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/test_paths.h"
#include "kit/qt/offscreen.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

// What the golden-image rule finds wrong with the picture ("" when nothing).
std::string goldenDiff(const std::string& picture, const std::string& golden) {
  const std::string script = "import sys; sys.path.insert(0, '" + std::string(KESTRAVA_UI_DRIVER_DIR) +
                             "'); from ui_driver import check_golden; "
                             "print(check_golden(sys.argv[1], sys.argv[2]) or 'same')";
  std::string out = testing::runCommand("/usr/bin/python3 -c \"" + script + "\" '" + picture + "' '" + golden + "' 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out == "same" || out.starts_with("wrote ") ? "" : out;
}

TEST(EntryDialogsRender, BothDialogsMatchTheirGoldens) {
  kit::qt::OffscreenApp qt;
  testing::HeadlessApp h;
  App& a = h.app();
  // Paths of no real folder: drawing the dialogs reads nothing.
  a.beginNew("/home/gopher/proj/cmd/tool", false);
  a.newName = "util.go";
  a.renEntry = {.open = true, .dlg = true, .path = "/home/gopher/proj/internal/store", .isDir = true, .name = "store"};
  struct Shot {
    std::string name;
    std::function<void(kit::Frame&)> dialog;
  };
  const Shot shots[] = {{"new_entry_dialog.png", [&](kit::Frame& f) { a.newEntryDialog(f); }},
                        {"rename_entry_dialog.png", [&](kit::Frame& f) { a.renameEntryDialog(f); }}};
  for (const Shot& s : shots) {
    const std::string out = std::string(KESTRAVA_OUT_DIR) + "/" + s.name;
    auto r = kit::qt::RenderViewPng(out, {720, 400}, [&](kit::Frame& f) {
      f.setTheme(a.th);
      s.dialog(f);
    });
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(goldenDiff(out, std::string(KESTRAVA_GOLDEN_DIR) + "/" + s.name), "") << s.name;
  }
}

}  // namespace
}  // namespace kestrava::app
