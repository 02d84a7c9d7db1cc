// Applying a settings record to the running workbench: what each changed field does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "kit/qt/shell.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

using testing::HeadlessApp;

// Builds a whole font to compare with, so a wrong family shows up as well as a wrong size.
kit::Font font(std::string family, float size) {
  kit::Font f;
  f.family = std::move(family);
  f.size = size;
  return f;
}

// Redraws are what drain() returns, chromes the window captions newly recorded, and inlays the
// calls of inlaysSeam, one for each document asked.
struct Seen {
  int redraws = 0, chromes = 0, inlays = 0;
};

// Each case changes a copy of the record in effect, applies it to a fresh workbench with one text
// and one image document, and compares the counted effects before running its own check.
TEST(ApplySettings, EachChangedFieldDoesWhatItShould) {
  struct Case {
    const char* name;
    std::function<void(settings::settings&)> change;
    Seen want;
    std::function<void(App&, Doc& text, Doc& viewer)> check;
  };
  // "Language en" wants two redraws because previewLanguage refreshes and applySettings does so
  // again; the refused "fr" returns before the first of these and leaves one. Inlay hints count 2
  // since both documents are asked.
  const Case cases[] = {
      {"equal", [](settings::settings&) {}, {0, 0, 0}, nullptr},
      {"AIModel only", [](settings::settings& s) { s.AIModel = "m"; }, {1, 0, 0},
       [](App& a, Doc& d, Doc&) {
         EXPECT_EQ(a.applied.AIModel, "m");
         EXPECT_EQ(d.st.Font, font("", 13));  // set again, the same
       }},
      {"Language en", [](settings::settings& s) { s.Language = "en"; }, {2, 0, 0},
       [](App& a, Doc&, Doc&) {
         EXPECT_EQ(i18n::T("settings.ok"), "OK");
         EXPECT_EQ(kit::qt::Shell::Locale(), "en");
         EXPECT_TRUE(a.menuCache.empty());
       }},
      {"Language fr", [](settings::settings& s) { s.Language = "fr"; }, {1, 0, 0},
       [](App& a, Doc&, Doc&) {
         EXPECT_EQ(i18n::Lang(), "zh-CN");  // refused
         // The refusal returns before the menu cache is cleared, so the labels built earlier stay.
         EXPECT_FALSE(a.menuCache.empty());
         EXPECT_EQ(a.applied.Language, "fr");
       }},
      {"UIFontSize 15", [](settings::settings& s) { s.UIFontSize = 15; }, {1, 1, 0},
       [](App&, Doc& d, Doc&) {
         EXPECT_FLOAT_EQ(look::uiText(13), 15);
         EXPECT_EQ(d.st.Font.size, 13);  // the editors keep their own size
       }},
      {"Spaces off", [](settings::settings& s) { s.Spaces = false; }, {1, 0, 0},
       [](App&, Doc& d, Doc& v) {
         EXPECT_EQ(d.st.Indent, editor::IndentDefault);
         EXPECT_EQ(v.st.Indent, editor::IndentDefault);
       }},
      {"inlay hints off", [](settings::settings& s) { s.InlayHints = false; }, {1, 0, 2},
       [](App& a, Doc&, Doc&) { EXPECT_FALSE(a.inlaysOn()); }},
      {"editor options", [](settings::settings& s) {
         s.FontFamily = "DejaVu Sans Mono";
         s.FontSize = 16;
         s.LineHeight = 1.7f;
         s.TabSize = 8;
         s.SoftWrap = true;
       },
       {1, 0, 0},
       [](App&, Doc&, Doc& v) {  // the viewer's hidden editor too
         EXPECT_EQ(v.st.Font, font("DejaVu Sans Mono", 16));
         EXPECT_EQ(v.st.LineHeight, 1.7f);
         EXPECT_EQ(v.st.TabSize, 8);
         EXPECT_TRUE(v.st.SoftWrap);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Language and spaces are given outright so that the cases "Language en" and "Spaces off"
    // really change something; an equal record returns before doing anything.
    HeadlessApp h({}, R"({"language": "zh-CN", "spaces": true})");
    App& a = h.app();
    auto text = std::make_shared<Doc>();
    auto viewer = std::make_shared<Doc>();
    viewer->kind = files::fileKind::Image;
    viewer->st.ReadOnly = true;
    a.docs = {text, viewer};
    // Fills the menu cache, without which the language cases could not tell a cleared cache from
    // one never built.
    a.menuItems();
    // Uses up redraws still pending from the setup, so the count below belongs to applySettings
    // alone.
    h.drain();
    Seen seen;
    a.inlaysSeam = [&](Doc&) { seen.inlays++; };
    // The record may already hold captions from the start, so only the growth from here counts as
    // chrome work.
    const size_t captions = h.window().record().captions.size();
    // Has to be a copy: changing a.applied itself would make the two records equal, and
    // applySettings would return at once.
    settings::settings s = a.applied;
    c.change(s);
    a.applySettings(s);
    seen.redraws = h.drain();
    seen.chromes = int(h.window().record().captions.size() - captions);
    EXPECT_EQ(seen.redraws, c.want.redraws);
    EXPECT_EQ(seen.chromes, c.want.chromes);
    EXPECT_EQ(seen.inlays, c.want.inlays);
    // Holds for the refused language too, because the record is taken over before its fields are
    // acted on.
    EXPECT_EQ(a.applied, s);
    if (c.check) c.check(a, *text, *viewer);
    // The language and the framework's locale outlive the workbench, so they are put back for the
    // next case.
    i18n::SetLang("zh-CN");
    applyFrameworkLocale("zh-CN");
  }
}

TEST(ApplySettings, LanguageFollowsEachChangeAndARefusedOneStaysApplied) {
  HeadlessApp h;
  App& a = h.app();
  settings::settings s = a.applied;
  for (const char* lang : {"en", "zh-CN", "fr", "zh-CN", "en"}) {
    SCOPED_TRACE(lang);
    // Filled again each round, so an empty cache at the end can only come from this round's
    // change.
    a.menuItems();
    s.Language = lang;
    a.applySettings(s);
    EXPECT_EQ(a.applied.Language, lang);
    const bool fr = std::string_view(lang) == "fr";
    // After "fr" the record in effect differs from "zh-CN", which therefore switches again.
    EXPECT_EQ(i18n::Lang(), fr ? "zh-CN" : lang);
    // For "fr" the framework's locale is not touched, so it stays at the zh-Hans of the step
    // before.
    EXPECT_EQ(kit::qt::Shell::Locale(), std::string_view(lang) == "en" ? "en" : "zh-Hans");
    EXPECT_EQ(a.menuCache.empty(), !fr);
  }
  i18n::SetLang("zh-CN");
  applyFrameworkLocale("zh-CN");
}

TEST(ApplySettings, InlayHintsOffThenOnAskEveryDocumentInTabOrder) {
  HeadlessApp h;
  App& a = h.app();
  a.docs = {std::make_shared<Doc>(), std::make_shared<Doc>(), std::make_shared<Doc>()};
  for (size_t i = 0; i < a.docs.size(); i++) a.docs[i]->path = "/w/" + std::to_string(i) + ".go";
  std::vector<std::pair<std::string, bool>> asked;
  // Notes whether hints are on at the moment of asking, which shows that the new record is in
  // effect before any document is asked.
  a.inlaysSeam = [&](Doc& d) { asked.emplace_back(d.path, a.inlaysOn()); };
  settings::settings s = a.applied;
  s.InlayHints = false;
  a.applySettings(s);
  s.InlayHints = true;
  a.applySettings(s);
  // Switching off asks the documents as well as switching on: three calls with false, then three
  // with true, each in the order of docs.
  const std::vector<std::pair<std::string, bool>> want{{"/w/0.go", false}, {"/w/1.go", false}, {"/w/2.go", false},
                                                       {"/w/0.go", true},  {"/w/1.go", true},  {"/w/2.go", true}};
  EXPECT_EQ(asked, want);
}

// Here the options come from the stored settings at start, with no applySettings call by the test:
// a new document must pick them up by itself.
TEST(EditorSettings, NewDocumentsTakeTheOptionsInEffect) {
  HeadlessApp h({}, R"({"spaces": false, "fontFamily": "Noto Sans Mono", "fontSize": 15, "tabSize": 2})");
  auto d = h->newDoc("/w/a.go", editor::NewBuffer(""));
  EXPECT_EQ(d->st.Indent, editor::IndentDefault);  // never tabs: the language decides
  EXPECT_EQ(d->st.Font, font("Noto Sans Mono", 15));
  EXPECT_EQ(d->st.TabSize, 2);
  // The settings above name no line height, so this is the default.
  EXPECT_EQ(d->st.LineHeight, 1.4f);
}

}  // namespace
}  // namespace kestrava::app
