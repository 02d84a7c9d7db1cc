// The workbench object's birth and the main window's opening, and the operations that
// re-theme the running workbench.
#include <cstdlib>

#include "app/app.h"
#include "app/views/tool_rail.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "kit/qt/shell.h"
#include "look/code_themes.h"
#include "look/colors.h"
#include "look/logo.h"
#include "look/ui_scale.h"
#include "settings/settings_file.h"

namespace kestrava::app {
namespace {

// An empty font family keeps the font that look::theme chose.
kit::Theme uiTheme(bool light, const settings::settings& s) {
  kit::Theme t = look::theme(light, s.Accent);
  if (!s.UIFontFamily.empty()) t.fontFamily = s.UIFontFamily;
  return t;
}

kit::qt::CaptionTheme captionTheme(bool light) {
  return light ? kit::qt::CaptionTheme::Light : kit::qt::CaptionTheme::Dark;
}

// The string holds raw PNG bytes, hence the cast to unsigned char and the explicit size.
Result<void> setIcon(MainWindow& w, bool light) {
  const std::string& png = look::themeIconPNG(light);
  return w.setIconPng({reinterpret_cast<const unsigned char*>(png.data()), png.size()});
}

}  // namespace

// Builds the state that needs no window; Start opens that later. The language is set before
// loadTranslations, and the light flag, environment override included, is settled before iconLight
// and the theme are taken from it.
std::unique_ptr<App> App::New() {
  auto a = std::make_unique<App>();
  a->panelOrder = normalizePanelOrder({});
  a->outState.followEnd = true;
  a->set = settings::loadSettings();
  a->applied = a->set;
  // A language the catalog rejects, such as "fr", falls back to zh-CN, while set.Language keeps
  // the loaded value.
  if (!i18n::SetLang(a->set.Language)) i18n::SetLang("zh-CN");
  a->loadTranslations();
  a->light = a->set.Light;
  // Only ever switches the light theme on.
  if (const char* v = std::getenv("KESTRAVA_LIGHT"); v && std::string_view(v) == "1") a->light = true;
  a->iconLight = a->light;
  look::setUIFontScale(a->set.UIFontSize);
  a->th = uiTheme(a->light, a->set);
  // The raw pointer survives moves of the unique_ptr, because the App itself stays in place, but
  // the callback must not run once the App is destroyed.
  a->lspApplyEdit = [app = a.get()](std::string_view params) { return app->serverEdit(params); };
  return a;
}

// win has to be assigned before anything posts work, because post and after drop their callback
// while it is null. The arguments are opened last, with the menu and the close and quit handlers
// in place.
void App::Start(std::vector<std::string> args, std::string snapshotPath) {
  applyFrameworkLocale(set.Language);
  kit::qt::ShellWindowOptions o;
  o.title = "Kestrava";
  o.size = {1320, 860};
  o.minimumSize = {720, 480};
  o.view = [this](kit::Frame& f) { view(f); };  // frameless: the workbench draws its title bar
  kit::qt::ShellWindow w = kit::qt::ShellWindow::Create(std::move(o));
  w.SetMain();
  win = ShellMainWindow(w);
  win->setCaptionTheme(captionTheme(light));
  if (auto r = setIcon(*win, light); !r) Logf("设置窗口图标失败: %v", r.error());
  iconLight = light;
  w.Show();
  if (auto r = w.SetMenuBar(Menu()); !r) Logf("%v", r.error());
  w.SetAcceleratorFilter([this](kit::Chord c) { return acceleratorAllowed(c); });
  kit::qt::Shell::OnWillQuit([this] { Close(); });
  w.OnClose([this](kit::qt::CloseEvent& e) { guardClose(e); });
  kit::qt::Shell::OnBeforeQuit([this](kit::qt::QuitEvent& e) { guardQuit(e); });
  if (!snapshotPath.empty()) snapshots_ = std::make_unique<kit::qt::SnapshotWriter>(w, snapshotPath);
  watchSecondInstance();
  openFromArgs(args);
}

// Any language but "en" maps to zh-Hans, so a setting of "fr" agrees with the zh-CN fallback in
// New.
void applyFrameworkLocale(std::string_view lang) {
  kit::qt::Shell::SetOfferedLocales({"en", "zh-Hans"});
  if (auto r = kit::qt::Shell::SetLocale(lang == "en" ? "en" : "zh-Hans"); !r) Logf("%v", r.error());
}

// Theme, font scale and open editors change even without a window. With one, the caption is set on
// each call, but the icons only when the brightness differs from iconLight.
void App::applyChrome(const settings::settings& s) {
  light = s.Light;
  look::setUIFontScale(s.UIFontSize);
  th = uiTheme(s.Light, s);
  for (const auto& d : docs) d->st.Theme = &look::codeTheme(s.Light);
  if (!win) return;
  win->setCaptionTheme(captionTheme(s.Light));
  if (s.Light == iconLight) return;
  iconLight = s.Light;
  if (auto r = setIcon(*win, light); !r) Logf("设置窗口图标失败: %v", r.error());
  if (aboutWin) {
    const std::string& png = look::themeIconPNG(light);
    if (auto r = aboutWin.SetIconPng({reinterpret_cast<const unsigned char*>(png.data()), png.size()}); !r)
      Logf("关于窗口设置图标失败: %v", r.error());
  }
}

// Compares with the brightness in effect, which KESTRAVA_LIGHT can make differ from set.Light.
void App::SetLight(bool l) {
  if (l == light) return;
  set.Light = l;
  applySettings(set);
  settings::saveSettings(set);
  if (!win) return;
  saveSession();
  refresh();
}

void App::ToggleSoftWrap() {
  set.SoftWrap = !set.SoftWrap;
  applySettings(set);
  settings::saveSettings(set);
  refresh();
}

}  // namespace kestrava::app
