// The language-server pages of the settings dialog: the navigation's language group and one
// page per row of the server table with its General, Server and Diagnostics tabs. Overrides
// go to the dialog's working copy; the PHP choice, installs and restarts act at once.
// UI thread only, except the pickers' waits, which run on background tasks.
#include <algorithm>

#include "app/app.h"
#include "app/files/settings_dialog.h"
#include "app/shell/paths.h"
#include "app/views/dialog.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "kit/qt/shell.h"
#include "look/icons.h"
#include "look/ui_scale.h"
#include "lsp/php_installs.h"
#include "lsp/trim.h"
#include "sys/path.h"

namespace kestrava::app {

using i18n::T;

namespace {

// shortPath keeps this many bytes from the end of a path; the leading ellipsis comes on top of
// them.
constexpr size_t kPathTail = 44;

// The working copy's entry of a language, as the rows of one page read and change it.
struct overrideCopy {
  bool disabled = false;
  std::string command, args;
  bool present = false;
};

// Returns a copy, so later edits of the map don't reach it. A language without an entry reads as
// enabled with no command and no arguments. The lookup uses find, not operator[], because an entry
// created by mere reading would enable the Reset button.
overrideCopy readOverride(const settings::settings& s, const std::string& id) {
  auto it = s.Languages.find(id);
  if (it == s.Languages.end()) return {};
  return {it->second.Disabled, it->second.Command, it->second.Args, true};
}

// Joins with single blanks and quotes nothing, so the result is for display: "srv" with {"-a", "b
// c"} reads "srv -a b c".
std::string joinWords(std::string_view command, const std::vector<std::string>& args) {
  std::string out(command);
  for (const auto& a : args) out += " " + a;
  return out;
}

// Cuts from the front because the end of a path names the program. A path of 44 bytes stays whole;
// one of 50 loses its first 6 and gets the ellipsis.
std::string shortPath(const std::string& p) {
  return p.size() > kPathTail ? "…" + p.substr(p.size() - kPathTail) : p;
}

// Takes the size before scaling and applies look::uiText itself, so callers pass plain numbers
// such as 11. The returned element lets them chain wrapping and width.
kit::Element muted(App& a, kit::Frame& f, std::string_view text, float size) {
  return f.text(text).fontSize(look::uiText(size)).textColor(a.th.textMuted);
}

// Takes up the free width of a row, which pushes the elements after it to the far edge.
void spacer(kit::Frame& f) { f.box().grow(); }

kit::Element dot(kit::Frame& f, float size, kit::Color c) { return f.box().size(size, size).radius(3).background(c); }

// A text field over a stored, trimmed value. While it has the focus it keeps what was typed
// (a trailing blank too) as long as that trims to the stored value. True on an edit, with
// typed holding the field's text.
bool overrideField(App& a, kit::Frame& f, const std::string& key, std::string_view name, const std::string& stored,
                   std::string_view placeholder, std::string& typed) {
  // The app holds one typed text for all fields, tagged with the key of its field, such as
  // "go.command". With "my-gopls " typed and "my-gopls" stored, the field keeps its blank. When
  // Reset or the file picker changes the stored value, the two no longer match and the field shows
  // the stored one.
  const bool mine = a.langTypedKey == key && lsp::trimSpace(a.langTyped) == stored;
  typed = mine ? a.langTyped : stored;
  auto e = f.key(key)
               .textField(typed, {.placeholder = placeholder})
               .fontSize(look::uiText(12))
               .padding(5, 8)
               .radius(6)
               .border(1, a.th.border)
               .background(a.th.background)
               .accessibleName(name);
  const bool edited = e.changed();
  if (edited) {
    a.langTypedKey = key;
    a.langTyped = typed;
  } else if (a.langTypedKey == key && !e.focused()) {
    // The field owning the typed text has lost the focus, so the next frame shows the trimmed
    // value. The key test above keeps the other fields, which are drawn without focus too, from
    // dropping a text that isn't theirs.
    a.langTypedKey.clear();
    a.langTyped.clear();
  }
  e.grow();
  return edited;
}

// Stores the copy in the working copy and reads the trimmed values back into it.
void store(App& a, const std::string& id, overrideCopy& o) {
  settings::setLangOverride(a.setDlg, id, o.disabled, o.command, o.args);
  // The caller's copy must match what was stored, since the rows drawn after the edit work from
  // it.
  o = readOverride(a.setDlg, id);
}

// Runs the open dialog on a background task, the answer's first path given to done on the
// UI thread.
void pickFile(App& a, kit::qt::OpenDialogOptions o, std::function<void(std::string)> done) {
  App::Go([&a, o = std::move(o), done = std::move(done)] {
    auto chosen = kit::qt::OpenDialog(o);
    // Without an answer, or with an empty one, done is not called and the setting stays as it was.
    if (!chosen || chosen->empty()) return;
    a.post([done, path = sys::CleanPath(chosen->front())] { done(path); });
  });
}

}  // namespace

// Disabled is tested first, so a language that is turned off reads as off whether or not its
// server was found. Otherwise the server's name comes before the ready or missing text.
std::string App::langStatusText(std::string_view name, bool found, bool disabled) const {
  if (disabled) return std::string(T("settings.langs.off"));
  return Sprintf("%s · %s", name, T(found ? "settings.langs.ready" : "settings.langs.missing"));
}

// With the extensions ".a" and ".b" the ID "x" gives "x · .a .b"; without extensions the separator
// is left out as well.
std::string App::langDetailLine(const lsp::Language& row) const {
  if (row.Exts.empty()) return row.ID;
  std::string out = row.ID + " · ";
  for (size_t i = 0; i < row.Exts.size(); i++) out += (i ? " " : "") + row.Exts[i];
  return out;
}

// Follows the same precedence as langStatusText: a disabled language is muted even when its server
// is missing, and the warning color is left to enabled ones.
kit::Color App::langStatusColor(const langState& st) const {
  if (st.disabled) return th.textMuted;
  return st.found ? th.success : th.warning;
}

// The order is the meaning of langTab: settingsLangPage draws General for 0, Server for 1 and
// Diagnostics for 2. Changing it here means changing the switch there.
std::vector<std::string> App::langTabTitles() const {
  return {std::string(T("settings.langs.tabGeneral")), std::string(T("settings.langs.tabServer")),
          std::string(T("settings.langs.tabDiag"))};
}

// Draws the group's button and, when expanded, one entry per row in nav.langs. With no rows the
// whole group is left out, its button included.
void App::settingsLangGroup(kit::Frame& f, const settingsNav& nav) {
  if (nav.langs.empty()) return;
  // The count on the button runs over the full table, not over nav.langs, so a search that narrows
  // the entries doesn't change it. With one of five languages disabled it reads 4/5.
  const std::vector<lsp::Language> table = lsp::Languages();
  const auto enabled = std::count_if(table.begin(), table.end(), [&](const auto& l) { return langEnabled(setDlg, l.ID); });
  // A search opens the group without touching langNavOpen, so clearing the filter brings back the
  // state the group had before.
  const bool expanded = langNavOpen || !settingsFilter().empty();
  // Language pages are numbered from settingsPageCount upwards, after the other pages;
  // settingsLangAt then tells whether the number stands for a language.
  const bool onLangPage = setTab >= settingsPageCount && settingsLangAt(setTab);
  auto b = f.key("langGroup").button([&] {
    f.row([&] {
       look::icon(f, expanded ? "hide" : "chevron", 12, th.textMuted);
       f.text(T("settings.langs.group")).fontSize(look::uiText(12)).textColor(th.text).singleLine();
       spacer(f);
       muted(*this, f, Sprintf("%d/%d", int64_t(enabled), int64_t(table.size())), 10);
     })
        .fillWidth()
        .gap(6)
        .alignItems(kit::Align::Center);
  });
  b.fillWidth().padding(6, 14, 6, 6).radius(6);
  b.background(expanded || onLangPage ? th.accent.withAlpha(0.10) : b.hovered() ? th.hoveredSurface : kit::Color{});
  if (b.clicked()) langNavOpen = !langNavOpen;
  if (!expanded) return;
  for (const auto& e : nav.langs) settingsLangNavItem(f, e.page, e.row);
}

// The page number is what setTab takes on a click. The dot's color comes from the working copy, so
// it follows edits before they are confirmed.
void App::settingsLangNavItem(kit::Frame& f, int64_t page, const lsp::Language& row) {
  const bool on = setTab == page;
  const overrideCopy o = readOverride(setDlg, row.ID);
  const langState st = langStatus(row, o.disabled, o.command, o.args);
  // The key is the language's ID rather than its position, so an entry keeps its identity when a
  // search removes the ones above it.
  auto b = f.key(row.ID).button([&] {
    f.row([&] {
       dot(f, 6, langStatusColor(st));
       f.text(row.Name).fontSize(look::uiText(12)).singleLine().textColor(on ? th.accent : th.text);
     })
        .fillWidth()
        .gap(6)
        .alignItems(kit::Align::Center);
  });
  b.fillWidth().padding(5, 6, 5, 20).radius(6).selected(on).accessibleName(row.Name);
  b.background(on ? th.accent.withAlpha(0.16) : b.hovered() ? th.hoveredSurface : kit::Color{});
  if (b.clicked()) setTab = page;
}

// Keeps no state: it returns the clicked index, or current when nothing was clicked, and the
// caller stores it. With current 0 and a click on the second title it returns 1, while this frame
// still marks the first as selected.
int64_t App::settingsTabs(kit::Frame& f, const std::vector<std::string>& titles, int64_t current) {
  int64_t chosen = current;
  f.key("tabs")
      .column([&] {
        f.row([&] {
           for (size_t i = 0; i < titles.size(); i++) {
             const bool on = int64_t(i) == current;
             auto b = f.key(int64_t(i)).button([&] {
               f.text(titles[i]).fontSize(look::uiText(12)).singleLine().textColor(on ? th.text : th.textMuted);
               // The underline is positioned absolutely, so it takes no room in the layout and the
               // titles stay put when the selection moves.
               if (on)
                 f.box()
                     .height(2)
                     .background(th.accent)
                     .absolute({.left = 0, .right = 0, .bottom = 0});
             });
             b.padding(7, 9, 3, 9).selected(on).accessibleName(titles[i]);
             if (b.clicked()) chosen = int64_t(i);
           }
         }).gap(4);
        f.box().height(1).fillWidth().background(th.border);
      })
      .fillWidth();
  return chosen;
}

// Reads the override once and hands its fields by reference to the tab, which writes back what it
// stores. The header is drawn before the tab, so its status reflects an edit from the next frame
// on.
void App::settingsLangPage(kit::Frame& f, const lsp::Language& row) {
  overrideCopy o = readOverride(setDlg, row.ID);
  const langState st = langStatus(row, o.disabled, o.command, o.args);
  f.key("header")
      .row([&] {
        f.text(row.Name).fontSize(look::uiText(16)).textColor(th.text);
        muted(*this, f, langDetailLine(row), 11).singleLine();
        spacer(f);
        f.text(langStatusText(st.name, st.found, st.disabled))
            .fontSize(look::uiText(11))
            .singleLine()
            .textColor(langStatusColor(st));
      })
      .fillWidth()
      .gap(8)
      .alignItems(kit::Align::Center);
  muted(*this, f, T("settings.langs.pageHint"), 11).fillWidth().wrap();
  // The tab belongs to the app and not to a language, so moving to another language keeps it.
  // Storing it before the switch lets a click show the new tab's rows in the same frame.
  langTab = settingsTabs(f, langTabTitles(), langTab);
  f.key("tab").column([&] {
     switch (langTab) {
       case 1: langServerTab(f, row, o.disabled, o.command, o.args); break;
       case 2: langDiagTab(f, row, o.disabled, o.command, o.args); break;
       // Takes 0 and any value outside the known tabs, so the page is never left without rows.
       default: langGeneralTab(f, row, o.disabled, o.command, o.args);
     }
   })
      .fillWidth()
      .gap(12);
  f.key("footer")
      .row([&] {
        if (f.key("restart").plainButton(T("settings.langs.restartOne")).clicked()) restartLSPLang(row.ID);
        // Looked up again after the tab has run, because an edit in this frame may just have
        // created the entry and Reset should then be enabled.
        const bool present = setDlg.Languages.count(row.ID) > 0;
        // Removes the entry from the working copy, which puts the language back on the table's own
        // servers.
        if (f.key("reset").plainButton(T("settings.langs.resetOne")).disabled(!present).clicked())
          setDlg.Languages.erase(row.ID);
        muted(*this, f, T("settings.langs.restartHint"), 11).singleLine();
      })
      .fillWidth()
      .gap(8)
      .alignItems(kit::Align::Center);
}

// The references are the page's copy of the override. The check box updates disabled, so the
// install rows further down already follow the new choice in the frame of the click.
void App::langGeneralTab(kit::Frame& f, const lsp::Language& row, bool& disabled, std::string& command,
                         std::string& args) {
  dialogRow(f, T("settings.langs.enable"), [&] {
    // The box shows enabled while the settings store disabled, hence the negation here and again
    // when storing.
    bool on = !disabled;
    if (f.key("enable").checkBox(on, T("settings.langs.enableOn")).fontSize(look::uiText(12)).changed()) {
      // The command and arguments go along unchanged; storing the flag alone would wipe an
      // override the user typed.
      overrideCopy o{!on, command, args, true};
      store(*this, row.ID, o);
      disabled = o.disabled;
    }
  });
  dialogRow(f, T("settings.langs.exts"), [&] {
    std::string exts;
    for (size_t i = 0; i < row.Exts.size(); i++) exts += (i ? "  " : "") + row.Exts[i];
    f.text(exts).fontSize(look::uiText(12)).textColor(th.text).singleLine();
  });
  if (row.ID == "php") phpRow(f);
  // Worked out here rather than taken from the page, whose status dates from before the check box
  // was handled.
  const langState st = langStatus(row, disabled, command, args);
  if (!st.disabled && !st.found) {
    muted(*this, f, T(row.InstallKey), 11).fillWidth().singleLine();
    langInstallRow(f, row);
  }
}

// What the PHP rows show, worked out once per dialog opening and choice: finding it asks the
// file system (links resolved, PATH searched), and idle frames should not.
struct phpRowView {
  // This, gen and choice form the cache key: phpRowOf rebuilds the view when one of them differs
  // from the current state.
  App* app = nullptr;
  uint64_t gen = 0;
  std::string choice;
  bool empty = true;  // nothing discovered
  // Parallel lists: values[i] is the path that labels[i] stands for. Entry 0 follows the default
  // and has an empty value.
  std::vector<std::string> labels, values;
  // The position in labels of the current choice; 0 when no interpreter was chosen.
  int index = 0;
  std::string version;
};

// Returns a reference to the one cached view, and the next call may overwrite it. A caller that
// changes the choice must take a copy first.
const phpRowView& phpRowOf(App& a) {
  static phpRowView v;  // the UI thread's
  const uint64_t gen = lsp::phpInstallsGeneration();
  if (v.app == &a && v.gen == gen && v.choice == a.phpExe) return v;
  const std::vector<lsp::phpInstall> installs = lsp::phpInstalls();
  // Starts with the follow entry alone and selected; the discovered interpreters are appended in
  // their order.
  v = {&a, gen, a.phpExe, installs.empty(), {std::string(T("settings.langs.phpFollow"))}, {""}, 0, a.phpVersion()};
  for (const auto& p : installs) {
    v.labels.push_back(p.label());
    v.values.push_back(p.Exe);
  }
  if (a.phpExe.empty()) return v;
  // Both sides go through samePathKey, so two paths with different text still match when their
  // keys are equal.
  const std::string key = samePathKey(a.phpExe);
  auto it = std::find_if(installs.begin(), installs.end(), [&](const auto& p) { return samePathKey(p.Exe) == key; });
  if (it != installs.end()) {
    // One is added for the follow entry at the front: the third interpreter discovered sits at
    // index 3.
    v.index = int(it - installs.begin()) + 1;
  } else {
    // A chosen interpreter that wasn't discovered gets an entry of its own at the end, so the
    // drop-down can show it. With nothing discovered there are then two labels, and index is 1.
    v.labels.push_back(lsp::phpInstall{a.phpExe, lsp::phpVersionOf(a.phpExe)}.label());
    v.values.push_back(a.phpExe);
    v.index = int(v.labels.size()) - 1;
  }
  return v;
}

void App::phpRow(kit::Frame& f) {
  const phpRowView v = phpRowOf(*this);  // a copy: a choice below replaces the cached one
  // The drop-down writes into this variable, while v.index stays the choice the row was drawn
  // with.
  int index = v.index;
  // The warning needs both: with a choice made by hand there is something to use even if nothing
  // was discovered.
  if (v.empty && v.choice.empty())
    f.text(T("settings.langs.phpMissing"))
        .fontSize(look::uiText(11))
        .textColor(th.warning)
        .fillWidth()
        .singleLine();
  dialogRow(f, T("settings.langs.phpExe"), [&] {
    f.row([&] {
       auto d = f.key("phpExe").dropDown(index, v.labels, v.labels[size_t(v.index)]).fontSize(look::uiText(12)).grow();
       d.accessibleName(T("settings.langs.phpExe"));
       if (d.changed()) {
         auto it = std::find(v.labels.begin(), v.labels.end(), v.labels[size_t(index)]);
         setPHPExe(v.values[size_t(it - v.labels.begin())]);
       }
       if (f.key("phpBrowse").plainButton("…").tooltip(T("settings.langs.phpBrowse")).clicked()) browsePHPExe();
     })
        .fillWidth()
        .gap(6)
        .alignItems(kit::Align::Center);
  });
  // Asked again because the drop-down above may have changed the choice; the version in v would
  // then belong to the previous one.
  const std::string version = phpRowOf(*this).version;
  dialogRow(f, "", [&] {
    muted(*this, f,
          version.empty() ? std::string(T("settings.langs.phpHint")) : Sprintf(T("settings.langs.phpVersion"), version),
          11)
        .fillWidth()
        .singleLine();
  });
}

// Each edit is stored together with the two fields it doesn't touch, and the trimmed result is
// written back through the references for the rows below.
void App::langServerTab(kit::Frame& f, const lsp::Language& row, bool& disabled, std::string& command,
                        std::string& args) {
  dialogRow(f, T("settings.langs.command"), [&] {
    f.row([&] {
       std::string typed;
       // The key joins the language and the field, so text typed for one language can't turn up in
       // another's field.
       if (overrideField(*this, f, row.ID + ".command", T("settings.langs.command"), command, T("settings.langs.commandHint"), typed)) {
         overrideCopy o{disabled, typed, args, true};
         store(*this, row.ID, o);
         command = o.command;
       }
       if (f.key("browse").plainButton("…").tooltip(T("settings.langs.browse")).clicked()) browseServerCommand(row);
     })
        .fillWidth()
        .gap(6)
        .alignItems(kit::Align::Center);
  });
  dialogRow(f, T("settings.langs.args"), [&] {
    std::string typed;
    // Computed after the command field, so a command edited in this frame already decides which
    // arguments are hinted.
    const std::string hint = langArgsHint(row, disabled, command, args);
    if (overrideField(*this, f, row.ID + ".args", T("settings.langs.args"), args, hint, typed)) {
      overrideCopy o{disabled, command, typed, true};
      store(*this, row.ID, o);
      args = o.args;
    }
  });
  langCandidatesCard(f, row);
}

// Lists the servers of the table row in their order, whatever the override says. Each line has the
// command as it would be typed and either the path found, cut by shortPath, or the missing text.
void App::langCandidatesCard(kit::Frame& f, const lsp::Language& row) {
  f.key("candidates")
      .column([&] {
        muted(*this, f, T("settings.langs.candidates"), 11).singleLine();
        for (size_t i = 0; i < row.Servers.size(); i++) {
          const lsp::Server& s = row.Servers[i];
          const auto [path, found] = probeServerPath(s.Command);
          f.key(int64_t(i))
              .row([&] {
                dot(f, 5, found ? th.success : th.warning);
                f.text(joinWords(s.Command, s.Args)).fontSize(look::uiText(12)).textColor(th.text).singleLine();
                spacer(f);
                muted(*this, f, found ? shortPath(path) : std::string(T("settings.langs.missing")), 10).singleLine();
              })
              .fillWidth()
              .gap(6)
              .alignItems(kit::Align::Center);
        }
      })
      .fillWidth()
      .gap(6)
      .padding(8, 10)
      .border(1, th.border)
      .radius(th.cornerRadius);
}

void App::langDiagTab(kit::Frame& f, const lsp::Language& row, bool& disabled, std::string& command,
                      std::string& args) {
  muted(*this, f, T("settings.langs.diagHint"), 11).fillWidth().singleLine();
  // An empty line is shown as off in the card; found decides on the install hint.
  const auto [line, found] = langLaunchLine(row, disabled, command, args);
  f.key("diag")
      .column([&] {
        f.row([&] {
           muted(*this, f, T("settings.langs.cmdWill"), 11);
           spacer(f);
           f.text(line.empty() ? std::string(T("settings.langs.off")) : line)
               .fontSize(look::uiText(12))
               .textColor(th.text)
               .singleLine();
         })
            .fillWidth()
            .gap(6)
            .alignItems(kit::Align::Center);
        f.row([&] {
           muted(*this, f, T("settings.langs.state"), 11);
           spacer(f);
           auto it = lspRuns.find(row.ID);
           // Three cases count as idle: no run for this language, an entry without an object, and
           // a run with an empty state. The order matters, as each test guards the access in the
           // next.
           const bool idle = it == lspRuns.end() || !it->second || it->second->state.empty();
           f.text(idle ? std::string(T("settings.langs.stateIdle")) : it->second->state)
               .fontSize(look::uiText(12))
               .textColor(th.text)
               .singleLine();
         })
            .fillWidth()
            .gap(6)
            .alignItems(kit::Align::Center);
        if (!found && !disabled) muted(*this, f, T(row.InstallKey), 11).fillWidth().singleLine();
      })
      .fillWidth()
      .gap(6)
      .padding(8, 10)
      .border(1, th.border)
      .radius(th.cornerRadius);
  // Drawn after the card is closed, so the button stands below its border.
  if (!disabled && !langStatus(row, disabled, command, args).found) langInstallRow(f, row);
}

// Leaves nothing when the table names no install tool. Otherwise the command is shown even while
// the button is disabled, and a tooltip gives the reason.
void App::langInstallRow(kit::Frame& f, const lsp::Language& row) {
  if (row.Install.Tool.empty()) return;
  const bool tool = probeServer(row.Install.Tool);
  f.key("install")
      .row([&] {
        auto b = f.key("installButton").plainButton(T("settings.langs.install")).disabled(!tool || running);
        // A missing tool is reported before a running install, so with both true the tooltip names
        // the tool.
        if (!tool)
          b.tooltip(Sprintf(T("settings.langs.installNoTool"), row.Install.Tool));
        else if (running)
          b.tooltip(T("settings.langs.installing"));
        if (b.clicked()) installServer(row);
        muted(*this, f, row.InstallCommand(), 11).singleLine();
        spacer(f);
        if (tool && !running) muted(*this, f, T("settings.langs.installHint"), 11).singleLine();
      })
      .fillWidth()
      .gap(8)
      .alignItems(kit::Align::Center);
}

void App::browseServerCommand(const lsp::Language& row) {
  // The dialog needs the window's shell as its parent.
  if (!win) return;
  kit::qt::OpenDialogOptions o;
  o.window = win->shell();
  o.title = T("settings.langs.browse");
  o.startFolder = readOverride(setDlg, row.ID).command;
  // Programs carry no extension here: the one filter takes every file.
  o.filters = {{std::string(T("settings.langs.browseAll")), {"*"}}};
  // Captures the ID by value: the answer comes long after this frame, when the row reference may
  // no longer hold.
  pickFile(*this, std::move(o), [this, id = row.ID](std::string path) {
    // Read at the time of the answer, because the flag or the arguments may have been edited while
    // the dialog was open.
    const overrideCopy cur = readOverride(setDlg, id);
    settings::setLangOverride(setDlg, id, cur.disabled, path, cur.args);
    // The answer comes outside of a frame, so the new command has to be brought to the screen
    // explicitly.
    refresh();
  });
}

void App::browsePHPExe() {
  if (!win) return;
  kit::qt::OpenDialogOptions o;
  o.window = win->shell();
  o.title = T("settings.langs.phpBrowse");
  o.startFolder = phpExePath();
  // The first filter also takes names with a suffix, such as php8.1; the second takes every file.
  o.filters = {{"php", {"php*"}}, {std::string(T("settings.langs.browseAll")), {"*"}}};
  pickFile(*this, std::move(o), [this](std::string path) {
    setPHPExe(path);
    refresh();
  });
}

}  // namespace kestrava::app
