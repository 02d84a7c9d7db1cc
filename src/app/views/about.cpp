// The About window: a second native window with the product mark, name, version and what
// the program was built for.
#include <string>

#include "app/app.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "look/logo.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

constexpr std::string_view kVersion = "26.0.0.2";

// The system and processor the program was compiled for, in Go's names.
constexpr std::string_view kBuildOS =
#if defined(__linux__)
    "linux";
#elif defined(__APPLE__)
    "darwin";
#else
    "unknown";
#endif

constexpr std::string_view kBuildArch =
#if defined(__x86_64__)
    "amd64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__i386__)
    "386";
#else
        "unknown";
#endif

}  // namespace

void App::About() {
  if (aboutWin) {
    aboutWin.Show();
    aboutWin.Focus();
    return;
  }
  kit::qt::ShellWindowOptions o;
  o.title = i18n::T("about.title");
  o.size = {400, 380};
  o.resizable = false;
  o.minimizable = false;
  o.maximizable = false;
  o.nativeFrame = true;
  o.view = [this](kit::Frame& f) { aboutView(f); };
  kit::qt::ShellWindow w = kit::qt::ShellWindow::Create(std::move(o));
  const std::string& png = look::themeIconPNG(light);
  if (auto r = w.SetIconPng({reinterpret_cast<const unsigned char*>(png.data()), png.size()}); !r)
    Logf("关于窗口设置图标失败: %v", r.error());
  w.Show();
  if (auto r = w.SetMenuBar({}); !r) Logf("%v", r.error());
  aboutWin = w;
  w.OnClosed([this] { aboutWin = {}; });
}

void App::aboutView(kit::Frame& f) {
  f.setTheme(th);
  f.column([&] {
     look::logoCard(f, 92);
     f.box().height(8);
     f.text("Kestrava").fontSize(24).fontWeight(700).textColor(th.text);
     f.text(i18n::T("about.tagline")).fontSize(look::uiText(12)).textColor(th.textMuted);
     f.box().height(10);
     f.text(std::string(i18n::T("about.version")) + std::string(kVersion))
         .fontSize(look::uiText(11))
         .textColor(th.textMuted);
     f.text(Sprintf("%s / %s", kBuildOS, kBuildArch)).fontSize(11).textColor(th.textMuted);
     f.text("g++ " __VERSION__).fontSize(look::uiText(11)).textColor(th.textMuted);
   })
      .fillWidth()
      .fillHeight()
      .alignItems(kit::Align::Center)
      .justify(kit::Justify::Center)
      .gap(6)
      .padding(28)
      .background(th.background);  // a Qt window paints nothing under the view
}

}  // namespace kestrava::app
