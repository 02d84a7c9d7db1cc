/*
 * Checks how the workbench starts, changes its look and gets work back to the UI thread. Most
 * cases drive an App through HeadlessApp, which takes environment variables and settings JSON, and
 * whose window records captions, icons and messages. Posted callbacks wait until drain or advance
 * runs them, and both return how many ran, so delays are tested without real waiting. Language and
 * font scale outlive a single App, so a test that changes them has to put them back.
 */
#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "look/code_themes.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

using testing::readFile;

using testing::HeadlessApp;
using namespace std::chrono_literals;

// Only the exact value "1" forces light: "true" and "01" leave a dark setting dark, and "0" does
// not turn a light setting off.
TEST(New, LightThemeFromTheSettingAndTheEnvironment) {
  struct Case {
    const char* env;  // nullptr: unset
    bool settingLight;
    bool want;
  };
  for (const Case& c : {Case{"1", false, true}, Case{"true", false, false}, Case{"01", false, false},
                        Case{nullptr, false, false}, Case{nullptr, true, true}, Case{"0", true, true}}) {
    std::vector<std::pair<std::string, std::string>> env;
    if (c.env) env.emplace_back("KESTRAVA_LIGHT", c.env);
    HeadlessApp h(env, c.settingLight ? R"({"light": true})" : R"({"light": false})");
    SCOPED_TRACE(std::string(c.env ? c.env : "unset") + (c.settingLight ? ", light setting" : ", dark setting"));
    EXPECT_EQ(h->light, c.want);
    EXPECT_EQ(h->iconLight, c.want);
    EXPECT_EQ(h->th.light(), c.want);
    // The override touches light, iconLight and the theme but not the setting, so a later save
    // does not write the forced value to the file.
    EXPECT_EQ(h->set.Light, c.settingLight);
    EXPECT_EQ(h->applied, h->set);
  }
}

TEST(New, DefaultsAndTheUiScaleAndLanguage) {
  {
    // A size of 0 leaves the scale at its base, where 13 stays 13, and the unknown "fr" ends up as
    // zh-CN.
    HeadlessApp h({}, R"({"uiFontSize": 0, "language": "fr"})");
    EXPECT_EQ(look::uiText(13), 13);
    EXPECT_EQ(i18n::Lang(), "zh-CN");
    EXPECT_EQ(h->panelOrder, (std::vector<int64_t>{0, 1, 2, 4, 5, 6, 3}));
    EXPECT_EQ(h->sidebar, 250);
    EXPECT_EQ(h->panelH, 168);
    EXPECT_EQ(h->railDrag, -1);
    EXPECT_TRUE(h->sidebarOn);
    EXPECT_TRUE(h->minimapOn);
    EXPECT_FALSE(h->panel);
  }
  {
    // The scale is relative to a base of 13: 26 / 13 doubles a 13 text to 26.
    HeadlessApp h({}, R"({"uiFontSize": 26, "language": "en"})");
    EXPECT_EQ(look::uiText(13), 26);
    EXPECT_EQ(i18n::Lang(), "en");
  }
  // Both values are global to the process, so later tests would otherwise inherit English and
  // doubled text.
  i18n::SetLang("zh-CN");
  look::setUIFontScale(13);
}

TEST(TrimTo, CutsAtCharactersNotBytes) {
  struct Case {
    std::string_view in;
    size_t n;
    std::string_view want;
  };
  // The limit counts code points, and the ellipsis comes on top of it. "é😀x" cut at 2 stops after
  // 2 + 4 bytes, short of the 7 in the string, so "…" is added. Empty text at limit 0 is already
  // at its end and gets none.
  for (const Case& c : {Case{"0123456789", 10, "0123456789"}, Case{"0123456789", 9, "012345678…"},
                        Case{"中文字符测试一二三四", 10, "中文字符测试一二三四"},
                        Case{"中文字符测试一二三四", 3, "中文字…"}, Case{"", 0, ""}, Case{"ab", 0, "…"},
                        Case{"é😀x", 2, "é😀…"}}) {
    EXPECT_EQ(trimTo(c.in, c.n), c.want) << c.in << " " << c.n;
  }
}

TEST(SetLight, SwitchesTheChromeAndSavesTheSetting) {
  HeadlessApp h;
  auto d = std::make_shared<Doc>();
  d->path = "/w/a.go";
  h->docs.push_back(d);
  h->SetLight(true);
  EXPECT_TRUE(h->light);
  EXPECT_TRUE(h->applied.Light);
  EXPECT_TRUE(h->th.light());
  EXPECT_EQ(d->st.Theme, &look::codeTheme(true));
  const auto rec = h.window().record();
  ASSERT_EQ(rec.captions.size(), 1u);
  EXPECT_EQ(rec.captions[0], kit::qt::CaptionTheme::Light);
  EXPECT_EQ(rec.icons, 1);
  EXPECT_NE(readFile(h.configDir() + "/settings.json").find("\"light\": true"), std::string::npos);

  h->SetLight(true);  // already light: nothing more
  EXPECT_EQ(h.window().record().captions.size(), 1u);
}

// The stored setting is already dark, so SetLight(false) gets past its own check but leaves set
// equal to applied, and no caption, icon or theme change follows.
TEST(SetLight, DarkWhileTheEnvironmentForcesLightChangesNothingVisible) {
  HeadlessApp h(std::vector<std::pair<std::string, std::string>>{{"KESTRAVA_LIGHT", "1"}});
  ASSERT_TRUE(h->light);
  h->SetLight(false);
  EXPECT_TRUE(h.window().record().captions.empty());
  EXPECT_EQ(h.window().record().icons, 0);
  EXPECT_TRUE(h->th.light());
}

TEST(ToggleSoftWrap, ReachesEveryEditorAndTheFile) {
  HeadlessApp h;
  auto d = std::make_shared<Doc>();
  h->docs.push_back(d);
  h->ToggleSoftWrap();
  EXPECT_TRUE(h->set.SoftWrap);
  EXPECT_TRUE(d->st.SoftWrap);
  EXPECT_NE(readFile(h.configDir() + "/settings.json").find("\"softWrap\": true"), std::string::npos);
  h->ToggleSoftWrap();
  EXPECT_FALSE(d->st.SoftWrap);
}

// The focus flag is set by a delayed callback: none is due at 119 ms, one at 120. refresh posts an
// empty callback, which still counts as one run.
TEST(Posting, FocusComesAfter120MillisecondsAndRefreshOnlyRedraws) {
  HeadlessApp h;
  h->focusEditorSoon();
  EXPECT_EQ(h.advance(119ms), 0);
  EXPECT_FALSE(h->wantFocus);
  EXPECT_EQ(h.advance(1ms), 1);
  EXPECT_TRUE(h->wantFocus);
  h->refresh();
  EXPECT_EQ(h.drain(), 1);
}

TEST(Alert, AnErrorBoxOnTheMainWindowAndNothingWithoutOne) {
  HeadlessApp h;
  h->alert("无法打开文件夹", "x 不是一个有效目录");
  h.drain();
  const auto rec = h.window().record();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].kind, kit::qt::MessageKind::Error);
  EXPECT_EQ(rec.messages[0].title, "无法打开文件夹");
  EXPECT_TRUE(rec.messages[0].buttons.empty());

  // With win null, alert returns early and post discards its callback, so the queue stays empty.
  h->win.reset();
  h->alert("t", "m");  // no window: nothing, and nothing to run
  h->refresh();
  EXPECT_EQ(h.drain(), 0);
}

// Two documents share "/w/b.go" to show that the earlier one, docs[1], wins. An empty active path
// matches none of them, and neither does one that differs only in case.
TEST(Doc, TheActiveDocumentIsTheFirstWithThatExactPath) {
  HeadlessApp h;
  for (const char* p : {"/w/a.go", "/w/b.go", "/w/b.go"}) {
    auto d = std::make_shared<Doc>();
    d->path = p;
    h->docs.push_back(d);
  }
  EXPECT_EQ(h->doc(), nullptr);
  h->active = "/w/b.go";
  EXPECT_EQ(h->doc(), h->docs[1].get());
  h->active = "/w/B.go";
  EXPECT_EQ(h->doc(), nullptr);
}

}  // namespace
}  // namespace kestrava::app
