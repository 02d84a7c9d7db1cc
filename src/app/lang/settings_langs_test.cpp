// The language-server pages of the settings dialog in the kit's harness over a headless
// workbench, with server commands found through a lookup the test controls.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <set>

#include "app/files/settings_dialog.h"
#include "app/lang/server_lookup.h"
#include "app/testing/headless_app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "lsp/php_installs.h"

namespace kestrava::app {
namespace {

using i18n::T;
using kit::testing::Harness;
using testing::HeadlessApp;

kit::testing::FakeImageDecoder decoder;  // the icons

std::string t(const char* key) { return std::string(T(key)); }

// Draws the real dialog over a headless app and checks it through the accessibility tree, so the
// tests find controls by their translated names. They also read and set the app's fields directly;
// after that a frame must be drawn before the tree shows the change.
class LangPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty list of roots, unlike the nullopt in TearDown, leaves no place to discover
    // interpreters in, so the machine's own PHP can't change the results.
    lsp::setPHPRoots(std::vector<std::string>{});
    app_.emplace();
    // After the workbench, whose own lookup finds nothing.
    setServerLookup([this](std::string_view c) -> std::optional<std::string> {
      // Counts every call, hits and misses alike, for the test that expects none in a warm frame.
      lookups++;
      if (!onPath.count(std::string(c))) return std::nullopt;
      return "/fake/bin/" + std::string(c);
    });
    h_.emplace(
        [this](kit::Frame& f) {
          f.setTheme(a().th);
          a().settingsDialog(f);
        },
        kit::Size{1000, 700});
  }
  // The lookup captures the fixture and is set for the whole process, so it has to go before the
  // fixture does.
  void TearDown() override {
    setServerLookup({});
    lsp::setPHPRoots(std::nullopt);
  }
  App& a() { return app_->app(); }
  Harness& h() { return *h_; }
  // The page is set before the dialog opens, so its first frame already shows it. Pages 4 to 8 are
  // Go, TypeScript, PHP, Python and Rust.
  void open(int64_t page = 0) {
    a().setTab = page;
    a().OpenSettings();
    h().window.services().redraw();
    h().frame();
  }
  void frame() {
    // Asks for a redraw because a field set directly on the app doesn't announce itself to the
    // window.
    h().window.services().redraw();
    h().frame();
  }
  // Takes a new snapshot of the tree on each call and returns the first match. The pointer leads
  // into tree_, so it holds only until the next helper replaces the snapshot. The role tells apart
  // nodes with the same name, such as a row's label and its control.
  const kit::AccessibleNode* node(std::string_view name, std::optional<kit::Role> role = {}) {
    tree_ = h().window.accessibilityTree();
    for (const auto& n : tree_)
      if (n.name == name && (!role || n.role == *role)) return &n;
    return nullptr;
  }
  bool has(std::string_view name, std::optional<kit::Role> role = {}) { return node(name, role) != nullptr; }
  uint32_t states(std::string_view name, std::optional<kit::Role> role = {}) {
    const kit::AccessibleNode* n = node(name, role);
    EXPECT_TRUE(n) << name;
    // A missing node has already failed the expectation; 0 lets the test go on without reading
    // through a null pointer.
    return n ? n->states : 0;
  }
  void click(std::string_view name, std::optional<kit::Role> role = {}) {
    const kit::AccessibleNode* n = node(name, role);
    // The assertion leaves this helper only; the calling test carries on after the failure.
    ASSERT_TRUE(n) << name;
    h().click({float(n->bounds.x + n->bounds.w / 2), float(n->bounds.y + n->bounds.h / 2)});
  }
  void hover(std::string_view name) {
    const kit::AccessibleNode* n = node(name);
    ASSERT_TRUE(n) << name;
    h().move({float(n->bounds.x + n->bounds.w / 2), float(n->bounds.y + n->bounds.h / 2)}).frame();
    // Moves the harness clock on so that the tooltip's delay passes, then the next frame draws it.
    h().advance(std::chrono::seconds(1));
    frame();
  }
  std::string group() { return t("settings.langs.group") + " " + std::to_string(enabledCount()) + "/5"; }
  int enabledCount() {
    int n = 0;
    for (const auto& l : lsp::Languages()) n += langEnabled(a().setDlg, l.ID);
    return n;
  }
  // The language entries the navigation shows.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& l : lsp::Languages())
      if (node(l.Name, kit::Role::Button)) out.push_back(l.Name);
    return out;
  }
  // What the PHP runtime drop-down shows, and the entries of its open list.
  std::string shown() {
    const kit::AccessibleNode* n = node(t("settings.langs.phpExe"), kit::Role::Button);
    // The marker tells a missing control from one with an empty value; field does the same.
    return n ? std::string(n->value.view()) : "<none>";
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    tree_ = h().window.accessibilityTree();
    for (const auto& n : tree_)
      if (n.role == kit::Role::ListItem) out.push_back(n.name);
    return out;
  }
  std::string field(std::string_view name) {
    const kit::AccessibleNode* n = node(name, kit::Role::TextField);
    return n ? std::string(n->value.view()) : "<none>";
  }
  // The click gives the field the focus. The first frame takes in the typed text, the second draws
  // what was stored from it.
  void type(std::string_view fieldName, const std::string& text) {
    click(fieldName, kit::Role::TextField);
    h().type(text).frame();
    frame();
  }

  // One server for each of the five languages, then the tools that install them. Tests erase a
  // name to make it missing.
  std::set<std::string> onPath{"gopls", "typescript-language-server", "intelephense", "pyright-langserver",
                               "rust-analyzer", "go", "npm", "rustup"};
  // Atomic because a lookup may come from any thread.
  std::atomic<int> lookups{0};
  std::optional<HeadlessApp> app_;
  // Declared after app_ and so destroyed before it, as its draw function uses the app.
  std::optional<Harness> h_;
  std::vector<kit::AccessibleNode> tree_;
};

TEST_F(LangPages, EnabledCountFollowsTheWorkingCopyAndCancelDropsIt) {
  open();
  // The name contains the count, so the click also checks that all five start enabled.
  click(t("settings.langs.group") + " 5/5");  // expands the group
  click("Go", kit::Role::Button);
  EXPECT_EQ(a().setTab, 4);
  EXPECT_TRUE(has("gopls · " + t("settings.langs.ready")));
  click(t("settings.langs.enableOn"));
  EXPECT_TRUE(a().setDlg.Languages.at("go").Disabled);
  EXPECT_TRUE(has(t("settings.langs.group") + " 4/5"));
  EXPECT_TRUE(has(t("settings.langs.off")));  // the header's status, before OK
  EXPECT_EQ(a().langStatusColor(a().langStatus(lsp::LangByID("go"), true, "", "")), a().th.textMuted);
  // The dialog edits setDlg; the settings in force stay untouched until they are confirmed.
  EXPECT_TRUE(a().set.Languages.empty());
  click(t("settings.cancel"));
  // Opening again takes a new working copy, so the cancelled change must be gone from the count.
  open(4);
  EXPECT_TRUE(a().langNavOpen);  // a language page reopens with its entry visible
  EXPECT_TRUE(has(t("settings.langs.group") + " 5/5"));
}

// Each case sets the group's own state and a filter, checks the entries, then clears the filter.
// The group's title as a filter matches all five languages.
TEST_F(LangPages, SearchExpandsTheGroupForItsMatchesOnly) {
  struct Case {
    bool openBefore;
    std::string filter;
    std::vector<std::string> shown;
  } cases[] = {
      {false, "", {}},
      {false, ".rs", {"Rust"}},
      {true, ".rs", {"Rust"}},
      {true, "", {"Go", "TypeScript", "PHP", "Python", "Rust"}},
      {false, t("settings.langs.group"), {"Go", "TypeScript", "PHP", "Python", "Rust"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    open();
    a().langNavOpen = c.openBefore;
    a().setFilter = c.filter;
    frame();
    EXPECT_EQ(entries(), c.shown);
    a().setFilter.clear();  // cleared: back to how the group was
    frame();
    // Fails if the search had written its forced expansion into langNavOpen: a group closed before
    // must show 0 entries again.
    EXPECT_EQ(entries().size(), c.openBefore ? 5u : 0u);
  }
}

TEST_F(LangPages, ATypedCommandIsAnOverrideThatResetRemoves) {
  open(4);
  a().langTab = 1;
  frame();
  // Without an override there is nothing to reset.
  EXPECT_TRUE(states(t("settings.langs.resetOne")) & kit::access::Disabled);
  type(t("settings.langs.command"), "my-gopls ");
  EXPECT_EQ(a().setDlg.Languages.at("go").Command, "my-gopls");  // stored trimmed
  EXPECT_EQ(field(t("settings.langs.command")), "my-gopls ");     // the blank stays while typing
  type(t("settings.langs.args"), "-rpc.trace  serve ");
  // Only the ends are trimmed; the two blanks in the middle stay.
  EXPECT_EQ(a().setDlg.Languages.at("go").Args, "-rpc.trace  serve");
  EXPECT_EQ(field(t("settings.langs.args")), "-rpc.trace  serve ");
  EXPECT_FALSE(states(t("settings.langs.resetOne")) & kit::access::Disabled);
  click(t("settings.langs.resetOne"));
  // The footer is drawn after the fields, so the frame that handles the reset may still show the
  // old text.
  frame();
  EXPECT_FALSE(a().setDlg.Languages.count("go"));
  // The typed "my-gopls " no longer trims to the stored value, which is now empty, so the field
  // lets go of it.
  EXPECT_EQ(field(t("settings.langs.command")), "");
  EXPECT_EQ(node(t("settings.langs.command"), kit::Role::TextField)->placeholder, t("settings.langs.commandHint"));
}

TEST_F(LangPages, ACommandNotOnPathShowsWhatWouldFail) {
  open(4);
  a().langTab = 1;
  frame();
  type(t("settings.langs.command"), "/opt/nosuch");
  // The header names the program by its last path element, while the launch line below keeps the
  // full path.
  EXPECT_TRUE(has("nosuch · " + t("settings.langs.missing")));
  EXPECT_EQ(a().langStatusColor(a().langStatus(lsp::LangByID("go"), false, "/opt/nosuch", "")), a().th.warning);
  a().langTab = 2;
  frame();
  EXPECT_TRUE(has("/opt/nosuch"));  // the launch line, as typed
  EXPECT_TRUE(has(t("lsp.install.go")));
  EXPECT_TRUE(has(t("settings.langs.install"), kit::Role::Button));
  EXPECT_TRUE(has(t("settings.langs.stateIdle")));  // never started
}

TEST_F(LangPages, PhpRowWithoutInterpretersAndWithAChoiceOfItsOwn) {
  onPath.erase("intelephense");
  open(6);
  EXPECT_TRUE(has(t("settings.langs.phpMissing")));
  EXPECT_EQ(shown(), t("settings.langs.phpFollow"));
  click(t("settings.langs.phpExe"), kit::Role::Button);  // opens the list
  // With no interpreter discovered the list holds the follow entry alone.
  EXPECT_EQ(listed(), std::vector<std::string>{t("settings.langs.phpFollow")});
  h().key(Key::Escape).frame();

  const std::string exe = app_->home() + "/php-8.1.3/php";
  // Creates the directory but no program in it, so the 8.1.3 expected in the label can't come from
  // running one.
  std::filesystem::create_directories(app_->home() + "/php-8.1.3");
  // The choice is part of the cache key in phpRowOf, so setting it is enough to have the row
  // rebuilt.
  a().phpExe = exe;
  frame();
  EXPECT_FALSE(has(t("settings.langs.phpMissing")));
  const std::string label = lsp::phpInstall{exe, "8.1.3"}.label();
  EXPECT_EQ(shown(), label);  // the extra entry is the one shown
  click(t("settings.langs.phpExe"), kit::Role::Button);
  EXPECT_EQ(listed(), (std::vector<std::string>{t("settings.langs.phpFollow"), label}));
}

TEST_F(LangPages, InstallButtonStates) {
  // The install row appears only for a missing server, so Python's has to go.
  onPath.erase("pyright-langserver");
  struct Case {
    bool npm, running;
    bool disabled;
    std::string tip;
  } cases[] = {
      {true, false, false, ""},
      {false, false, true, Sprintf(T("settings.langs.installNoTool"), "npm")},
      {true, true, true, t("settings.langs.installing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    if (c.npm)
      onPath.insert("npm");
    else
      onPath.erase("npm");
    open(7);
    // Stands for an install in progress without starting one.
    a().running = c.running;
    frame();
    EXPECT_EQ(bool(states(t("settings.langs.install"), kit::Role::Button) & kit::access::Disabled), c.disabled);
    EXPECT_EQ(has(t("settings.langs.installHint")), !c.disabled);
    EXPECT_TRUE(has("npm install -g pyright"));
    if (!c.tip.empty()) {
      hover(t("settings.langs.install"));
      EXPECT_TRUE(has(c.tip)) << "the tooltip";
    }
    // Cleared before the next case, which would otherwise find the button disabled for the wrong
    // reason.
    a().running = false;
    click(t("settings.cancel"));
  }
}

TEST_F(LangPages, OneTabForAllPages) {
  open(4);
  click(t("settings.langs.tabServer"));
  EXPECT_EQ(a().langTab, 1);
  // Python's entry is visible because opening on a language page expands the group.
  click("Python", kit::Role::Button);
  EXPECT_EQ(a().setTab, 7);
  EXPECT_TRUE(has(t("settings.langs.candidates")));  // Python's Server tab
  EXPECT_TRUE(states(t("settings.langs.tabServer")) & kit::access::Selected);
}

TEST_F(LangPages, AWarmFrameLooksNothingUp) {
  for (int64_t page = 4; page < 9; page++)
    for (int64_t tab = 0; tab < 3; tab++) {
      // Page and tab in one number: 52 is the Diagnostics tab of page 5.
      SCOPED_TRACE(page * 10 + tab);
      a().langTab = tab;
      open(page);
      // Opening has drawn one frame; this one lets the remaining results settle, so the count
      // starts from a warm state.
      frame();
      const int before = lookups;
      frame();
      // A lookup searches the file system outside of tests, so a repeated frame must get along
      // without one on all 15 combinations.
      EXPECT_EQ(lookups, before);
    }
}

}  // namespace
}  // namespace kestrava::app
