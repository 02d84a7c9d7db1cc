// The live preview of an idle settings dialog allocates nothing: a counting operator new
// around the preview's call, between 100 idle frames of the open dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/testing/headless_app.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow pair too (std::stable_sort's buffer comes from it): otherwise a sanitizer's own
// nothrow new would hand out memory that the delete above frees with free().
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kestrava::app {
namespace {

kit::testing::FakeImageDecoder decoder;

TEST(SettingsPreview, AnIdleDialogAllocatesNothingInApplySettings) {
  testing::HeadlessApp app({}, R"({"languages": {"go": {"command": "/opt/gopls"}}, "aiModel": "m"})");
  App& a = app.app();
  kit::testing::Harness h([&](kit::Frame& f) {
    f.setTheme(a.th);
    a.settingsDialog(f);
  });
  a.OpenSettings();
  for (int page = 0; page < 4; page++) {
    a.setTab = page;
    for (int i = 0; i < 25; i++) {
      h.window.services().redraw();
      h.frame();
      counting = true;
      a.applySettings(a.setDlg);
      counting = false;
    }
  }
  EXPECT_TRUE(a.setOpen);
  EXPECT_EQ(allocations.load(), 0);
  // The counter works: a changed record allocates.
  a.setDlg.AIModel = "other";
  counting = true;
  a.applySettings(a.setDlg);
  counting = false;
  EXPECT_GT(allocations.load(), 0);
}

}  // namespace
}  // namespace kestrava::app
