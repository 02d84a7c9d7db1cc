// The settings dialog in the kit's harness over a headless workbench: the footer's actions
// against settings.json, the live preview, the controls read back, and the search.
#include "app/files/settings_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "settings/settings_file.h"

namespace kestrava::app {
namespace {

using kit::testing::Harness;
using testing::HeadlessApp;
using testing::readFile;

// Drives the dialog as a user would: start() builds a headless App from the text of a
// settings.json and a harness that draws only the dialog, open() shows it, and the tests click
// controls found by their accessible names. They then compare set, the working copy setDlg, the
// applied settings and the file on disk. The names are translated texts, so a lookup must use the
// language current at that moment, Chinese unless a test switches it. start() has to come first,
// since a() and h() dereference what it creates.
kit::testing::FakeImageDecoder decoder;  // the icons

// Holds one App and one harness per test. A test may call start() again to begin afresh, as the
// loop over the ways of closing does.
class SettingsDialog : public ::testing::Test {
 protected:
  void start(std::string json) {
    app_.emplace(std::vector<std::pair<std::string, std::string>>{}, std::move(json));
    h_.emplace(
        [this](kit::Frame& f) {
          f.setTheme(a().th);
          a().settingsDialog(f);
        },
        kit::Size{1000, 700});
  }
  // The language is global to the process. Without this reset a test that switched to English
  // would leave later ones looking for Chinese names in an English dialog.
  void TearDown() override {
    i18n::SetLang("zh-CN");
    applyFrameworkLocale("zh-CN");
  }
  App& a() { return app_->app(); }
  Harness& h() { return *h_; }
  std::string file() { return readFile(app_->configDir() + "/settings.json"); }
  void open() {
    a().OpenSettings();
    h().window.services().redraw();  // what the posted redraw does in the program
    h().frame();
  }
  // Takes a new snapshot on each call and returns a pointer into it, so the next call to node,
  // has, states or click invalidates the pointer. The first match wins; role picks between a label
  // and a control of the same name.
  const kit::AccessibleNode* node(std::string_view name, std::optional<kit::Role> role = {}) {
    tree_ = h().window.accessibilityTree();
    for (const auto& n : tree_)
      if (n.name == name && (!role || n.role == *role)) return &n;
    return nullptr;
  }
  bool has(std::string_view name) { return node(name) != nullptr; }
  // A missing node gives 0 but also fails the test, so a check that a flag is unset cannot pass
  // just because the control is absent.
  uint32_t states(std::string_view name) {
    const kit::AccessibleNode* n = node(name);
    EXPECT_TRUE(n) << name;
    return n ? n->states : 0;
  }
  // Clicks the middle of the first node with this name. The ASSERT leaves only this helper, so the
  // test goes on after a missing name.
  void click(std::string_view name) {
    const kit::AccessibleNode* n = node(name);
    ASSERT_TRUE(n) << name;
    h().click({float(n->bounds.x + n->bounds.w / 2), float(n->bounds.y + n->bounds.h / 2)});
  }
  // The navigation's entries as listed now.
  std::vector<std::string> nav() {
    std::vector<std::string> out;
    // Asks settingsMatches, not the drawn tree. The array repeats the order of the dialog's page
    // titles, as page numbers index it.
    for (int64_t p : a().settingsMatches().pages) out.emplace_back(i18n::T(std::array{
        "settings.page.appearance", "settings.page.editor", "settings.page.save", "settings.page.language"}[size_t(p)]));
    return out;
  }

  std::optional<HeadlessApp> app_;
  // Declared after app_ and so destroyed before it: the harness's frame function reaches into the
  // App.
  std::optional<Harness> h_;
  std::vector<kit::AccessibleNode> tree_;
};

TEST_F(SettingsDialog, FooterActionsAndTheirEffectOnTheFile) {
  enum Close { CancelButton, Escape, Backdrop };
  for (Close how : {CancelButton, Escape, Backdrop}) {
    SCOPED_TRACE(how);
    start(R"({"light": false})");
    // The content before opening is the reference: each of the three ways out must leave the file
    // exactly like this.
    const std::string before = file();
    open();
    EXPECT_TRUE(states("应用") & kit::access::Disabled);  // nothing changed yet
    click("浅色");
    EXPECT_TRUE(a().th.light());  // previewed at once
    EXPECT_TRUE(a().set == settings::settings(a().set));
    EXPECT_FALSE(states("应用") & kit::access::Disabled);
    if (how == CancelButton) click("取消");
    if (how == Escape) h().key(Key::Escape).frame();
    // A point in the corner of the 1000 by 700 window, away from the dialog, which is 720 by 460.
    if (how == Backdrop) h().click({4, 4});
    EXPECT_FALSE(a().setOpen);
    EXPECT_FALSE(a().th.light());
    EXPECT_FALSE(a().applied.Light);
    EXPECT_EQ(file(), before);
    EXPECT_FALSE(has("设置"));
    // The editor gets the keyboard back 120 ms later.
    app_->advance(std::chrono::milliseconds(120));
    EXPECT_TRUE(a().wantFocus);
  }
}

// Apply saves without closing. Afterwards set equals the copy again, so the button must go back to
// disabled.
TEST_F(SettingsDialog, ApplyIsEnabledOnlyWhileTheCopyDiffers) {
  start(R"({"light": false})");
  open();
  EXPECT_TRUE(states("应用") & kit::access::Disabled);
  click("浅色");
  EXPECT_FALSE(states("应用") & kit::access::Disabled);
  click("应用");
  EXPECT_TRUE(a().setOpen);
  EXPECT_TRUE(a().set.Light);
  EXPECT_TRUE(states("应用") & kit::access::Disabled);
  EXPECT_NE(file().find("\"light\": true"), std::string::npos);
}

TEST_F(SettingsDialog, OkWithoutAChangeWritesTheSameBytes) {
  start(R"({"tabSize": 2})");
  // Saving first gets the bytes as the program writes them, which may differ in form from the text
  // given to start. Removing the file then proves that OK wrote it, because a leftover would also
  // compare equal.
  settings::saveSettings(a().set);
  const std::string saved = file();
  std::filesystem::remove(app_->configDir() + "/settings.json");
  open();
  click("确定");
  EXPECT_FALSE(a().setOpen);
  EXPECT_EQ(file(), saved);
}

TEST_F(SettingsDialog, RestoreDefaultsPreviewsAndOnlyOkSavesThem) {
  start(R"({"light": true, "accent": "violet", "languages": {"go": {"command": "/opt/gopls"}}})");
  const std::string before = file();
  open();
  click("恢复默认");
  EXPECT_FALSE(a().th.light());
  EXPECT_TRUE(a().setDlg.Languages.empty());
  // The defaults are applied as a preview only; the cancel below must bring back the light theme
  // and the violet accent from set.
  EXPECT_EQ(a().applied, settings::defaultSettings());
  click("取消");
  EXPECT_TRUE(a().th.light());
  EXPECT_EQ(a().applied.Accent, "violet");
  EXPECT_EQ(file(), before);
  open();
  EXPECT_EQ(a().setDlg.Languages.size(), 1u);  // a fresh copy of set
  click("恢复默认");
  click("确定");
  // With no overrides left, the saved file has no languages entry at all.
  EXPECT_EQ(file().find("languages"), std::string::npos);
  EXPECT_NE(file().find("\"light\": false"), std::string::npos);
}

// From the click on English onwards the names looked up are English, and after the cancel Chinese
// again. This shows that the preview reaches the dialog's own texts and that cancelling undoes it.
TEST_F(SettingsDialog, LanguageSwitchesInTheSameFrameAndCancelSwitchesBack) {
  start("");
  open();
  click("语言与文档");
  EXPECT_EQ(a().setTab, 3);
  click("English");
  EXPECT_TRUE(has("Cancel"));  // the frame of the click already shows English
  EXPECT_TRUE(has("Language & Docs"));
  EXPECT_EQ(i18n::Lang(), "en");
  click("Cancel");
  EXPECT_EQ(i18n::Lang(), "zh-CN");
  EXPECT_EQ(a().setTab, 3);  // kept for the next opening
  open();
  EXPECT_TRUE(has("简体中文"));
  EXPECT_TRUE(states("简体中文") & kit::access::Selected);
}

// Each stored value here is missing from its control's choices. The line height shows as 1.4 and
// the tab size as 4, while the font name and the size 19 are shown as they are.
TEST_F(SettingsDialog, ControlsReadValuesTheyDoNotOffer) {
  start(R"({"lineHeight": 1.45, "tabSize": 3, "fontFamily": "Nope Mono", "fontSize": 19})");
  open();
  click("编辑器");
  EXPECT_TRUE(states("1.4") & kit::access::Selected);
  EXPECT_TRUE(states("4") & kit::access::Selected);
  EXPECT_TRUE(has("Nope Mono"));  // the font drop-down shows the stored name
  EXPECT_TRUE(has("19"));
  // One more frame shows that drawing alone does not write the displayed 1.4 and 4 back into the
  // copy.
  h().frame();
  EXPECT_EQ(a().setDlg.LineHeight, 1.45f);
  EXPECT_EQ(a().setDlg.TabSize, 3);
  EXPECT_EQ(a().applied.FontFamily, "Nope Mono");
  click("1.5");
  click("8");
  EXPECT_EQ(a().setDlg.LineHeight, 1.5f);
  EXPECT_EQ(a().setDlg.TabSize, 8);
  // The default entry of the family list stores an empty family.
  click("Nope Mono");
  ASSERT_TRUE(has("Fake Mono"));
  EXPECT_FALSE(has("Fake Sans"));  // monospaced families only
  click("默认等宽字体");
  EXPECT_EQ(a().setDlg.FontFamily, "");
  EXPECT_EQ(a().applied.FontFamily, "");
  // The closed drop-down is found by the value it shows; the click opens it so that 20 can be
  // chosen.
  click("19");
  click("20");
  EXPECT_EQ(a().setDlg.FontSize, 20);
}

TEST_F(SettingsDialog, SearchListsPagesByTitle) {
  start(R"({"language": "en"})");
  i18n::SetLang("en");
  struct Case {
    const char* filter;
    std::vector<std::string> pages;
    size_t langs;  // language entries
  };
  // The table relies on there being five languages. "lang" lists all five because it matches the
  // title of their group, while "go" matches a single row and no page title.
  const Case cases[] = {
      {"", {"Appearance", "Editor", "Save & History", "Language & Docs"}, 5},
      {"  EDIT ", {"Editor"}, 0},
      {"go", {}, 1},  // the Go server's entry, by its name
      {"xyz", {}, 0},
      {"lang", {"Language & Docs"}, 5},
  };
  open();
  click("Save & History");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // Sets the filter directly instead of typing, so a redraw has to be requested before the
    // frame.
    a().setFilter = c.filter;
    h().window.services().redraw();
    h().frame();
    EXPECT_EQ(nav(), c.pages);
    EXPECT_EQ(a().settingsMatches().langs.size(), c.langs);
    for (const std::string& p : c.pages) EXPECT_TRUE(node(p, kit::Role::Button)) << p;
    // The message may appear only when neither pages nor languages match: "go" lists no page and
    // must still not show it.
    EXPECT_EQ(has("No matching settings"), c.pages.empty() && c.langs == 0);
    EXPECT_TRUE(has("Keep local history (snapshot after save)"));  // the page stays
  }
}

TEST_F(SettingsDialog, TheKeyFieldIsMaskedAndExposesNoValue) {
  // translateDocs must be on, since the page builds the service fields only then.
  start(R"({"language": "en", "translateDocs": true})");
  i18n::SetLang("en");
  // Put into set before opening, because open() clones set into the copy the field is bound to.
  a().set.AIAPIKey = "sk-secret";
  open();
  click("Language & Docs");
  const kit::AccessibleNode* key = node("API key", kit::Role::TextField);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->states & kit::access::Masked);
  EXPECT_EQ(key->value.view().find("sk-secret"), std::string_view::npos);
  EXPECT_TRUE(node("API base URL", kit::Role::TextField));
}

TEST_F(SettingsDialog, OpeningResetsTheCopyTheSearchAndAnInvalidPage) {
  start("");
  // With five languages the last valid page is 8, so 9 is the first number beyond the table.
  a().setTab = 9;
  a().setFilter = "x";
  a().setDlg.Light = true;
  open();
  EXPECT_EQ(a().setTab, 0);
  EXPECT_EQ(a().setFilter, "");
  EXPECT_FALSE(a().setDlg.Light);
  EXPECT_TRUE(a().settingsPageValid(3));
  EXPECT_TRUE(a().settingsPageValid(4));  // the first language page
  EXPECT_FALSE(a().settingsPageValid(4 + a().settingsLangCount()));
  EXPECT_EQ(a().settingsLangAt(4)->ID, lsp::Languages()[0].ID);
  EXPECT_FALSE(a().settingsLangAt(4 + a().settingsLangCount()));
}

}  // namespace
}  // namespace kestrava::app
