#pragma once
// App: the workbench object. One record, made by New and alive for the whole process; it
// owns the main window, the workspace, the open documents, the panels and the settings.
// Its operations are defined one feature per file in the area folders beside this header.
//
// Thread contract: the fields are read and written on the UI thread only, and so are the
// operations unless one says "any thread". Background tasks (Go) take copies of what they
// need when started and hand their results back with post or after.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "app/doc.h"
#include "app/lang/lsp_session.h"
#include "app/lang/outline.h"
#include "app/lang/preheat.h"
#include "app/lang/rename.h"
#include "app/palette/palette_state.h"
#include "app/run/problems.h"
#include "app/run/term_session.h"
#include "app/run/test_state.h"
#include "app/run/runners.h"
#include "app/shell/instance.h"
#include "app/shell/main_window.h"
#include "app/shell/save_client.h"
#include "base/clock.h"
#include "base/fn_ref.h"
#include "app/files/editor_options.h"
#include "app/files/rename_entry.h"
#include "app/views/menu_entry.h"
#include "app/views/tree_line.h"
#include "app/vcs/path_set.h"
#include "app/vcs/serial_tasks.h"
#include "app/vcs/vcs_views.h"
#include "editor/core/commands.h"
#include "base/error.h"
#include "editor/document/snapshot.h"
#include "editor/view/completion.h"
#include "editor/view/hover.h"
#include "kit/events.h"
#include "kit/menu.h"
#include "files/index.h"
#include "files/replace.h"
#include "app/search/search.h"
#include "git/git.h"
#include "history/store.h"
#include "kit/app_menu.h"
#include "kit/frame.h"
#include "kit/key_hold.h"
#include "kit/qt/shell.h"
#include "kit/qt/snapshot.h"
#include "kit/theme.h"
#include "lsp/languages.h"
#include "lsp/rpc.h"
#include "settings/settings.h"
#include "sys/trash.h"
#include "task/coverage.h"
#include "task/output_line.h"
#include "task/task.h"

namespace kestrava::dap {
class Client;
}

namespace kestrava::app {

// The new content of each Go file a move changes, by its path after the move.
using goMovePlan = std::map<std::string, std::string>;
// Writes one file of a plan whole.
using goMoveWriter = std::function<Result<void>(const std::string& path, std::string_view data)>;

// One entry of a folder listing in the project tree.
struct dirEntry {
  std::string name;
  bool dir = false;
};

// A caret waiting to be put back after a session was applied.
struct pendingCaret {
  std::weak_ptr<Doc> doc;
  editor::Pos pos;
  double scrollY = 0;  // the editor's vertical scroll offset; 0 or less leaves it
};

// One line breakpoint of a file.
struct breakpoint {
  std::string Cond;  // empty: unconditional
  bool Enabled = false;
  bool operator==(const breakpoint&) const = default;
};

// One row of the breakpoints page.
struct bpRef {
  std::string Path;
  int Line = 0;
  breakpoint BP;
};

// The breakpoint condition dialog.
struct bpDialogState {
  bool open = false;
  bool dlg = false;  // the dialog frame's own shown flag
  std::string path;
  int line = 0;
  std::string cond;  // the text being edited
};

struct debugSession;  // run/debug_session.h
struct debugVar;
struct debugLaunch;

struct sessionState;  // app/shell/session.h
struct editorMenuCaps;  // views/editor_menu.h
struct settingsNav;   // app/files/settings_dialog.h
struct dialogSpec;  // views/dialog.h

// Coverage: the last applied profile and the run going now (run/coverage.cpp).
struct coverState {
  bool running = false;  // a coverage run is going
  task::coverFiles files;  // by profile file name; empty = no data
  double all = 0;          // the overall percentage
  std::string total;       // the page header's summary, "" without statements
  std::string failMsg;     // the last run's failure summary, "" when it passed
  // The applied run's workspace root and module path, which documents are matched against.
  std::string root, mod;
  int64_t gen = 0;  // the latest run's number, kept through a clear: older results are dropped
  kit::ScrollState scroll;  // the page's file list
};

// The workspace's git status as the last refresh left it.
struct gitState {
  git::Info info;
  git::LineCounts stats;  // by workspace-relative "/" path
  bool busy = false;      // a refresh is running
  bool again = false;     // asked for while busy: one more refresh follows the running one
};

// The git runs behind the workbench's git features, called on workers; tests put fakes in.
struct gitRunner {
  std::function<git::Info(const std::string& folder)> load = git::Load;
  std::function<std::optional<git::LineCounts>(const std::string& folder)> numstat = git::Numstat;
  std::function<Result<void>(const std::string& folder, const std::vector<std::string>& paths)> stage =
      git::StagePaths;
  std::function<Result<void>(const std::string& folder, const std::string& message,
                             const std::vector<std::string>& paths)>
      commit = git::Commit;
  std::function<git::Outcome(const std::string& folder)> pull = git::Pull;
  std::function<git::Outcome(const std::string& folder)> push = git::Push;
};

// A remembered workspace as the welcome screen lists it.
struct recentEntry {
  std::string folder;  // what choosing it opens
  std::string name;    // the folder's base name
  std::string full;    // the full path shown beside it
};

class App {
 public:
  // The main window; null until Start made it. Operations that need it do nothing without it.
  std::shared_ptr<MainWindow> win;
  std::string root;        // the workspace folder, "" while none is open
  float sidebar = 250;     // sidebar width
  std::vector<std::shared_ptr<Doc>> docs;  // the open documents in tab order
  std::string active;      // the active document's path, "" for none
  std::map<std::string, std::shared_ptr<bool>> open;  // project-tree expansion per folder
  std::map<std::string, std::vector<dirEntry>> dirs;  // folder listings of the tree
  std::vector<int64_t> panelOrder;  // the bottom-panel pages in the rail's order
  int64_t railDrag = -1;   // the rail button being dragged, -1 for none
  float railDragDY = 0;
  bool railSkipClick = false;
  bool panel = false;      // the bottom panel is shown
  float panelH = 168;
  kit::ScrollState tabScroll;
  std::string tabLastActive;
  bool allowExit = false;    // the close and quit guards let the ending pass
  bool exitPending = false;  // an ending's unsaved-changes question is open
  bool restoring = false;    // a session is being applied
  files::indexState index;
  std::vector<pendingCaret> pendingCursor;
  editor::Command pendingCmd = editor::Command::None;  // runs after the current frame
  // The current settings, the settings dialog's working copy, the copy last applied.
  settings::settings set, setDlg, applied;
  // The settings dialog (files/settings_dialog.h): open, its overlay's flag, the page shown
  // (kept between openings) and the search text.
  bool setOpen = false, setOpenDlg = false;
  int64_t setTab = 0;
  std::string setFilter;
  // Brings the running workbench in line with s and keeps it as applied; nothing at all
  // when s equals applied.
  void applySettings(const settings::settings& s);
  // Switches the UI language, the shell's locale and the menus; a refused text changes none.
  void previewLanguage(std::string_view lang);
  // The options of a new code editor from applied.
  editorOptions editorSettings() const;
  bool inlaysOn() const { return applied.InlayHints; }
  void OpenSettings();
  void settingsDialog(kit::Frame& f);
  std::string settingsFilter() const;
  settingsNav settingsMatches() const;
  int64_t settingsLangCount() const;
  int64_t settingsLangIndex(int64_t page) const { return page - 4; }
  std::optional<lsp::Language> settingsLangAt(int64_t page) const;
  bool settingsPageValid(int64_t page) const;
  // The installed families, all and the monospaced ones, read once from the shaper.
  const std::vector<std::string>& systemFonts(kit::Shaper& sh);
  const std::vector<std::string>& monoFontFamilies(kit::Shaper& sh);
  std::vector<std::string> fontsAll, fontsMono;
  bool fontsRead = false;
  // The language-server pages (lang/settings_langs.cpp): the navigation's language group,
  // expanded or not, and the tab shown on every language page (0 General, 1 Server, 2
  // Diagnostics).
  bool langNavOpen = false;
  int64_t langTab = 0;
  void settingsLangGroup(kit::Frame& f, const settingsNav& nav);
  void settingsLangNavItem(kit::Frame& f, int64_t page, const lsp::Language& row);
  void settingsLangPage(kit::Frame& f, const lsp::Language& row);
  std::vector<std::string> langTabTitles() const;
  int64_t settingsTabs(kit::Frame& f, const std::vector<std::string>& titles, int64_t current);
  void langGeneralTab(kit::Frame& f, const lsp::Language& row, bool& disabled, std::string& command,
                      std::string& args);
  void langServerTab(kit::Frame& f, const lsp::Language& row, bool& disabled, std::string& command,
                     std::string& args);
  void langDiagTab(kit::Frame& f, const lsp::Language& row, bool& disabled, std::string& command,
                   std::string& args);
  void phpRow(kit::Frame& f);
  void langInstallRow(kit::Frame& f, const lsp::Language& row);
  void langCandidatesCard(kit::Frame& f, const lsp::Language& row);
  void browseServerCommand(const lsp::Language& row);
  void browsePHPExe();
  std::string langStatusText(std::string_view name, bool found, bool disabled) const;
  std::string langDetailLine(const lsp::Language& row) const;
  kit::Color langStatusColor(const langState& st) const;
  // The command or argument field with the focus (langTypedKey) keeps what was typed, a
  // trailing blank included, so that several words can be typed; the stored value is trimmed.
  std::string langTypedKey, langTyped;
  bool wantFocus = false;    // the next frame focuses the active editor
  kit::Theme th;
  bool sidebarOn = true;
  int64_t panelTab = 0;      // the bottom panel's page
  int64_t panelKind = 0;     // the sidebar's page (project tree or outline)
  kit::qt::ShellWindow aboutWin;
  bool minimapOn = true;
  kit::Size lastSize;        // the content size the previous view call saw
  bool light = false;
  bool iconLight = false;    // the icon variant the windows carry
  std::vector<kit::AppMenuItem> menuCache;
  bool menuOpen = false;
  std::map<std::string, bool> sel;  // the project-tree selection
  std::string selAnchor;
  std::string revealPath;
  bool revealPending = false;
  paletteState pal;  // the command palette
  bool palReveal = false;  // the selected palette row is to be scrolled into view
  // Takes the palette's code-action choices in place of applyAction when set (tests).
  std::function<void(int64_t)> actionSeam;

  // Loads the settings and the UI language and builds the theme; no window yet.
  static std::unique_ptr<App> New();

  // The shell's ready callback: opens the main window and what args (the command line
  // without the program name) names. snapshotPath, when set, receives the window's picture
  // whenever its painting settles.
  void Start(std::vector<std::string> args, std::string snapshotPath = {});
  // The will-quit step.
  void Close();

  // Builds the main window's content; the window's view function.
  void view(kit::Frame& f);

  void applyChrome(const settings::settings& s);
  void SetLight(bool l);
  void ToggleSoftWrap();

  // An error box on the main window; never blocks. Any thread.
  void alert(std::string title, std::string message);
  // A new frame. Any thread.
  void refresh();
  // Focuses the active editor 120 ms from now. Any thread.
  void focusEditorSoon();
  // fn on the UI thread, then a new frame; nothing without a window. Any thread.
  void post(std::function<void()> fn);
  // fn on the UI thread once, d from now; nothing without a window. Any thread.
  void after(Duration d, std::function<void()> fn);
  // Runs fn on a detached background thread. Any thread.
  static void Go(std::function<void()> fn);
  // How many tasks started by Go have not ended (tests wait for them).
  static int tasksRunning();

  // The active document: the first open one whose path equals active, or null.
  Doc* doc();

  // Workspace and documents.
  // Switches the workspace at once without asking (callers that must ask use switchRoot).
  void setRoot(const std::string& folder);
  // A background task: the folder picker, then OpenFolder of the first folder chosen.
  void OpenFolderDialog();
  // Opens an existing folder through switchRoot, else alerts. Any thread.
  void OpenFolder(const std::string& path);
  // Opens a file after the current frame; errors are alerted. Any thread, never blocks.
  void OpenFile(const std::string& path);
  // Opens a file with the caret at the start of a 1-based line (0 or less: no line).
  void openAtLine(const std::string& path, int64_t line);
  // The first open document with the same path identity, or null.
  std::shared_ptr<Doc> find(std::string_view path);
  // The open document for path, made active: the open one, or a new one read from disk.
  Result<std::shared_ptr<Doc>> loadDoc(const std::string& path);
  // A document over buf with the State filled from the applied settings and the
  // workbench's hooks; not yet registered.
  std::shared_ptr<Doc> newDoc(const std::string& path, std::shared_ptr<editor::Buffer> buf);
  // Closes a tab; a modified one asks first. Any thread.
  void CloseDoc(const std::string& path);
  // Closes the tab with exactly that path without asking.
  void removeDoc(const std::string& path);
  // The window title and its edited mark from the active document; every frame calls it
  // (typing changes the mark), and it tells the window only what changed.
  void syncTitle();
  // A folder's entries, folders first, then by lower-cased name; cached until Refresh.
  const std::vector<dirEntry>& entries(const std::string& folder);
  // Forgets the cached folder listings and walks the workspace again for the file index
  // (every file operation of the workbench ends with it). Any thread.
  void Refresh();
  // A walk of root for the index on a worker; the current list serves until it is stored.
  void rebuildIndex();
  // Drops the file from the index when it no longer exists.
  void forgetIfGone(const std::string& path);
  void RunEditorCmd(editor::Command c);
  // Runs the pending editor command on d's State after the current frame.
  void runPendingCmd(Doc* d);
  // The workbench's chords in the code editor; true when taken.
  bool keyHook(const kit::InputEvent& e);

  // Session and last workspace (saveSession, restoreSession, applyPendingCursor and
  // openLastWorkspace are declared with the later features below).
  // Breakpoints by file path exactly as its document holds it, then by 1-based line.
  std::map<std::string, std::map<int, breakpoint>> bps;
  int64_t shellIdx = 0;  // the shell for new terminal sessions, 0 to 2
  int64_t termIdx = 0;   // the selected terminal session
  kit::ElementId termView = 0;  // the terminal element last built: its copy and paste chords are its own
  // The session record of the workspace as it is now; a path that is not UTF-8 is left out
  // with a log line.
  sessionState currentSession();
  // Puts a session record in place: layout, terminals, breakpoints, tabs, the carets to
  // restore, the active tab. saveSession does nothing meanwhile.
  void applySession(const sessionState& s);
  // Of the terminal panel: the shell index of each
  // terminal session in order; unstarted sessions of these shells (each 0 to 2) with the
  // state text "启动中…", termIdx a valid index among them, termShellFor forgotten.
  std::vector<int64_t> termShells();
  void restoreTerms(const std::vector<int64_t>& shells, int64_t termIdx);
  // Terminal panel (run/terminal.cpp, run/term_session.h).
  std::vector<std::shared_ptr<termSession>> terms;  // in tab order
  std::optional<std::vector<shellChoice>> shells;   // detected on first need, then kept
  int termShellPick = 0;                            // the shell chooser's value
  std::weak_ptr<termSession> termShellFor;          // the session the chooser last showed
  // Detects the shells once, makes a session when there is none and starts the current one.
  void ensureTerm();
  // Closes the current session's terminal and starts it again in the next frame.
  void restartTerm();
  // Starts s with shell in root (the home folder without one) on a worker; the result is
  // applied only while s is listed and not restarted meanwhile, else the terminal is closed.
  void startTerm(std::shared_ptr<termSession> s, int64_t shell, const std::string& root);
  // The terminal page of the bottom panel.
  void terminalView(kit::Frame& f);
  // Dialog frame and About window (views/dialog.h for dialogSpec).
  // Builds the dialog while open is set, with overlay bound to the modal overlay (true on
  // every pass: a close request acts only through onClose); answers open after the pass.
  bool showDialog(kit::Frame& f, bool& open, bool& overlay, const dialogSpec& d);
  void dialogTitle(kit::Frame& f, const dialogSpec& d);
  bool dialogCloseButton(kit::Frame& f);  // whether it was clicked
  void dialogRule(kit::Frame& f);
  bool dialogButtonEl(kit::Frame& f, std::string_view label, bool primary, bool disabled);
  // Opens the About window, or shows and focuses the open one.
  void About();
  void aboutView(kit::Frame& f);  // the About window's view function

  // Unsaved-changes guard and recent workspaces.
  // The open documents whose buffer is modified, in tab order.
  std::vector<std::shared_ptr<Doc>> dirtyDocs();
  void guardClose(kit::qt::CloseEvent& e);
  void guardQuit(kit::qt::QuitEvent& e);
  // Opens the folder as the workspace, after asking when documents are modified; then,
  // when given, runs after the switch (never when the question was cancelled).
  void switchRoot(const std::string& folder, std::function<void()> then = {});
  // The question for count modified documents: 0 save all, 1 discard, 2 cancel. Blocks:
  // background tasks only.
  int askUnsaved(size_t count, const std::string& detail);
  // Writes those of list still open and modified, in order; the first failure is alerted
  // and stops the rest.
  bool saveDocs(const std::vector<std::shared_ptr<Doc>>& list);
  // Asks on a background task, then saves or discards and runs again on the UI thread.
  void exitAfterConfirm(std::vector<std::shared_ptr<Doc>> list, std::function<void()> again);
  // The question for one modified tab being closed.
  void askCloseModified(const std::string& path);
  void OpenRecent();
  // The welcome screen's rows, read anew on each call.
  std::vector<recentEntry> recentEntries() const;
  void switchWorkspace(const std::string& folder);

  // Application menu.
  // The six top-level items, built on first use (and after a language change emptied
  // menuCache) with the texts of the UI language then in effect.
  const std::vector<kit::AppMenuItem>& menuItems();
  std::vector<kit::AppMenuItem> Menu();
  // Runs an editor command on the active document now, then redraws.
  void editCommand(editor::Command c);
  void toggleInlayHints();
  // Whether a role-less item's chord is taken from the window's elements.
  bool acceleratorAllowed(kit::Chord c);
  // Saving documents.
  // saveDoc of the active document; nothing without one.
  void Save();
  // saveDoc of every modified document, in tab order.
  void SaveAll();
  // With the document open at its running language server and a format pass on in the
  // settings, the pass first (formatBeforeSave), else writeDoc at once.
  void saveDoc(Doc& d);
  // The format pass on a background task, its requests bound by one deadline 10 s from now;
  // each step that touches the document runs on the UI thread, which finds the document
  // again by path (closed meanwhile: nothing is written) and applies edits only to the
  // version they were asked for. Ends with writeDoc.
  void formatBeforeSave(formatJob job);
  // writeDocFile, then the after-save steps; a failure is alerted and nothing else happens,
  // so the document stays modified.
  void writeDoc(Doc& d);
  // Only the write: the text in the document's encoding with every break in its dominant
  // form, through a temporary file renamed over the file (the old file stays whole on any
  // error, a link stays a link, the mode is kept). Only success marks the written version
  // saved. Read-only and viewer documents are refused.
  Result<void> writeDocFile(Doc& d);
  // The tab size and insert-spaces flag a document (or none) is formatted with: from its
  // detected indentation, else formatOptions.
  lsp::FormattingOptions docFormatOptions(const Doc* d) const;
  // The settings' tab size (4 when below 1) and insert-spaces flag.
  lsp::FormattingOptions formatOptions() const;
  // The clock of the format pass's deadline; tests replace it.
  const Clock* clock = &SystemClock();
  // Seams of the save path, empty in the program: how a document's bytes reach the
  // temporary file (fill writes them), and how the format pass's edits reach the document
  // (applyEdits when empty). Tests fail writes midway and watch edits through them.
  std::function<Result<void>(int fd, FnRef<Result<void>(int fd)> fill)> saveFill;
  std::function<void(Doc& d, const std::vector<lsp::TextEdit>& edits)> saveEdits;
  // Single-instance hand-over: the queue main made before the claim (null: nothing is taken
  // from one) and the task that takes each message from it, started by watchSecondInstance
  // and stopped when the workbench object goes.
  std::shared_ptr<handoverQueue> handover;
  std::jthread handoverTask;
  void watchSecondInstance();
  // One message, on the hand-over task: shows and focuses the main window, then opens on the
  // UI thread what args name, relative ones joined to wd, one after another; a missing path
  // is skipped. A folder, or a file outside the workspace, switches the workspace first
  // (switchRoot, which may ask); a stop ends the waits for the window.
  void secondInstance(const std::vector<std::string>& args, const std::string& wd, std::stop_token stop = {});
  // What the first start's command line names: a folder (and a file in it), a file, or a
  // path that cannot be examined, opened as the workspace as it is; with none, the last
  // workspace. Further arguments are ignored.
  void openFromArgs(const std::vector<std::string>& args);
  // Window layout, title bar and the in-window pop-up menu.
  bool popOpen = false;
  bool popJustOpened = false;    // the first pass that builds the pop-up ignores its click
  bool popScrollActive = false;  // the first pass that builds it shows its first marked row
  std::vector<menuEntry> popEntries;
  kit::Rect popRect;             // the anchor, in window coordinates
  // Where the keyboard was before the press that opened the pop-up; it goes back there
  // when the pop-up closes. Unset until the first pass that builds the pop-up.
  std::optional<kit::FocusMark> popFocus;
  // Each opening gets a backdrop of its own, so that the release of the press that
  // replaced one pop-up by another is no click on the new one's backdrop.
  int64_t popOpenings = 0;
  std::vector<menuHit> menuHits;  // the menu-bar buttons of the current pass
  kit::Point splitDrag;          // the sidebar splitter's accumulated drag
  float splitBase = 0;           // the sidebar width when the drag began
  bool splitHeld = false;        // a sidebar drag is under way
  void welcomeView(kit::Frame& f);
  void recentView(kit::Frame& f);
  // The rail, the sidebar with its splitter, the main panel and the bottom card.
  void workspaceRow(kit::Frame& f);
  void toolRail(kit::Frame& f);
  void railButton(kit::Frame& f, std::string_view icon, std::string_view tooltip, int64_t kind);
  void sidebarView(kit::Frame& f);
  void splitter(kit::Frame& f);
  void mainPanel(kit::Frame& f);
  void ToggleSidebar();
  void ToggleMinimap();
  void titleBar(kit::Frame& f);
  kit::Element hamburger(kit::Frame& f);
  void menuBar(kit::Frame& f);
  // The first menu-bar button of this pass at the point (the pointer), or null.
  const menuHit* menuHitAt(std::optional<kit::Point> at);
  // Minimise, maximise or restore, and close, in the title bar's right end.
  void captionButtons(kit::Frame& f);
  // The bands along the window's edges that resize it.
  void resizeEdges(kit::Frame& f);
  // Opens entries under the element's laid-out bounds; an empty list changes nothing.
  void openPop(kit::Element el, std::vector<menuEntry> entries);
  void openPopAt(std::vector<menuEntry> entries, float x, float y, float width, float height);
  void popMenu(kit::Frame& f);
  void closePop();
  // While the pop-up is open no element gets a key; Escape closes it. True when it closed.
  bool popKeys(kit::Frame& f);
  // Closes the pop-up and gives the keyboard back to where it was before it opened.
  void dismissPop(kit::Frame& f);
  // What the in-window menu's role entries do: quit asks as the shell's quit does.
  void runMenuRole(kit::AppMenuItem::Role role);
  // The bottom card (panel and status bar), the panel splitter and the rail's page buttons.
  kit::Point panelDrag;     // the panel splitter's accumulated drag
  float panelBase = 0;      // panelH when the drag began
  bool panelHeld = false;   // a panel drag is under way
  void bottomCard(kit::Frame& f);
  void panelSplitter(kit::Frame& f);
  void statusBar(kit::Frame& f, Doc& d);
  void emptyStatusBar(kit::Frame& f);
  // Whether the page's work is running (run output, tests, coverage).
  bool panelPageBusy(int64_t page);
  // Whether the rail offers the page now.
  bool panelTabShown(int64_t page);
  // The offered pages in the rail's order.
  std::vector<int64_t> visiblePanelPages();
  // The title of the page the bottom panel shows.
  std::string panelPageTitle();
  // Opens the bottom panel on the page, or closes it when it shows that page.
  void togglePanelPage(int64_t page);
  void toolWindowRail(kit::Frame& f);
  void railToolButton(kit::Frame& f, int64_t page, int64_t i);
  // Where the dragged button would drop among n offered ones.
  int64_t railDropSlot(int64_t n);
  void finishRailDrag(int64_t from, int64_t n);

  // Editor area and tab bar, the tab context menu, the minimap.
  // The active document's editor with its breadcrumb, minimap and per-frame work, a viewer,
  // the history or diff view in its place, or the empty-area texts.
  void editorArea(kit::Frame& f, bool autoFocus);
  void tabBar(kit::Frame& f);
  void tabLabelButton(kit::Frame& f, const std::shared_ptr<Doc>& d, bool on);
  void tabCloseButton(kit::Frame& f, const std::string& path);
  void tabOverflowButton(kit::Frame& f);
  std::vector<menuEntry> tabOverflowEntries();
  // The base name, or the shortest path suffix that tells same-named open documents apart.
  std::string tabLabel(const Doc& d);
  std::string shortestUniqueSuffix(std::string_view path);
  // The tab menu of the document with exactly this path; empty when none is open.
  std::vector<menuEntry> tabEntries(const std::string& path);
  int64_t docIndex(std::string_view path);  // -1 when no document has exactly this path
  std::vector<std::string> savedPaths();
  void closeOthers(const std::string& path);
  void closeSaved();
  // Closes the tabs at [from, to), clamped to the open ones.
  void closePaths(int64_t from, int64_t to);
  // Closes these tabs after one question (on a background task) about the unsaved ones.
  void closePathsOf(std::vector<std::string> paths);
  // The minimap column of d beside an editor h high, or nothing.
  void minimap(kit::Frame& f, const std::shared_ptr<Doc>& d, float h);
  // Seam of the editor area, empty in the program: told each step it takes ("pendingCmd",
  // "decorate", "breadcrumb", "editor", "minimap", "viewerArea", "historyView",
  // "renderDiff"), so that tests see the order.
  std::function<void(std::string_view step)> areaTrace;

  // Command palette; the modes' own operations open it by writing a fresh pal.
  void refreshPalette();  // the rows for the query and mode
  void moveSel(int64_t delta);  // with wrap-around
  void activatePalette();  // carries out the selected row
  void paletteBody(kit::Frame& f);
  kit::Element paletteRow(kit::Frame& f, int64_t index, const paletteItem& row);
  void paletteFooter(kit::Frame& f);
  // The go-to-symbol search's posted rows, taken only while that mode is open at generation gen.
  void takeSymbols(int64_t gen, std::vector<paletteItem> rows);

  // Project tree.
  kit::ListState treeList;  // its scroll offset and the rows the last pass built
  // The pass's visible rows (open folders flattened in display order) and their folders;
  // they point into the listing cache, so they hold only during the pass that made them.
  std::vector<treeLine> treeLines;
  std::vector<std::string> treeFolders;
  size_t treeFolderCount = 0;  // of treeFolders, during a walk
  std::string treePath_;       // the walk's scratch path
  std::string treeActive;  // activePath() as the pass found it
  void treeRows(kit::Frame& f);  // flattens the open folders, then builds the rows in view
  // Appends the visible rows of folder's entries, and of its open sub-folders after each.
  void treeNode(const std::string& folder, int depth);
  // One row; true for a plain click, which the caller acts on.
  bool treeRow(kit::Frame& f, const std::string& path, std::string_view name, int depth, bool folder,
               bool isOpen);
  // Opens the folders above the active document and scrolls its row into view.
  void RevealActive();
  // The active document's cleaned path, "" for none.
  std::string activePath();
  void CollapseAll();
  // Of the tree's neighbours: the row's and the
  // header's menus, expanding, the Shift-click selection over the visible paths in display
  // order, revealing a folder, and a path's git status code ("" for none).
  std::vector<menuEntry> treeEntries(const std::string& path, bool folder);
  std::vector<menuEntry> addEntries();
  void ExpandAll();
  void selectRange(const std::string& path, const std::vector<std::string>& visible);
  void revealDir(const std::string& dir);
  // The tree's operations (files/tree_ops.cpp). A folder's expanded flag, entered collapsed
  // when first asked for; the visible rows in display order (open folders flattened,
  // hidden names left out); the paths a row's menu acts on (the sorted selection when it
  // holds the row, else the row); expanding to 11 levels below folder.
  bool& folderOpen(const std::string& path);
  std::vector<std::string> visiblePaths();
  void visibleUnder(const std::string& folder, std::vector<std::string>& out);
  std::vector<std::string> targetsFor(const std::string& path);
  // The folder the header's add menu creates in: the one selected path's folder (itself
  // for a folder) when it exists, else the root.
  std::string newEntryFolder();
  void expandDir(const std::string& folder, int depth);
  // Asks, then moves the targets to the trash or removes them for good; the documents
  // inside what went close without a question.
  void deletePaths(const std::vector<std::string>& targets);
  void trashPaths(const std::vector<std::string>& targets);
  void removePaths(const std::vector<std::string>& targets);
  // After the current frame: closes the documents inside targets, then clears the selection
  // (all) or takes the targets out of it, and reads the folders again.
  void afterDelete(const std::vector<std::string>& targets, bool all);
  // Replaceable in tests: the trash and the permanent removal of one path.
  std::function<std::expected<void, sys::trashFailure>(const std::vector<std::string>&)> trashSeam;
  std::function<Result<void>(const std::string& path)> removeSeam;
  // The new-entry and rename dialogs, opened for a folder or an entry.
  void beginNew(const std::string& folder, bool dir);
  void BeginRename(const std::string& path, bool dir);
  // New files and folders (files/new_entry.cpp): the dialog's overlay flag, the folder, a
  // folder or a file, the name as typed, and the example code asked for.
  bool newOpenDlg = false;
  std::string newDir;
  bool newIsDir = false;
  std::string newName;
  bool newExample = true;
  // Creates the dialog's entry; a failure goes to the output panel and the dialog stays.
  void createEntry();
  // Renaming and moving entries (files/rename_entry.cpp).
  renameEntryState renEntry;
  renameSeams renSeams;
  // Carries out the dialog's rename or move; every failure is alerted and leaves the disk as
  // it was.
  void confirmRenameEntry();
  // The workbench after oldPath became newPath: documents, their watches and servers, the
  // active tab, the tree's expansion and selection, title, session and git.
  void afterRename(const std::string& oldPath, const std::string& newPath);
  std::string gitCode(const std::string& path);

  // Editor context menu.
  // Makes the document's editor ask buildEditorMenu for the workbench's items.
  void attachEditorMenu(const std::shared_ptr<Doc>& d);
  void buildEditorMenu(kit::MenuBuilder& m, Doc* d);
  editorMenuCaps editorMenuCap(Doc& d);
  void editorMenuAction(Doc* d, std::string_view id);
  // Puts text on the clipboard (nothing for ""); a failure is only logged.
  void copyToClipboard(std::string_view text);
  // Replaceable: the clipboard writer (empty: the process clipboard) and the file
  // manager's reveal (empty: sys::RevealInFileManager, on a background task).
  std::function<Result<void>(std::string_view text)> clipboardWrite;
  std::function<Result<void>(const std::string& path)> revealInFileManager;

  // Search and replace in files (search/).
  // The workspace's files relative to root, "/" separators: the index's list when it is
  // ready for root, else a fresh walk by the index's rules that stops past 20,000 paths.
  // Any thread: a background task passes the root it was started with.
  files::fileList workspaceFiles(const std::string& root);
  // abs relative to the workspace root, "/" separators; abs itself when it cannot be.
  std::string relOf(std::string_view abs);
  // The replace plan of a pattern over the open documents' texts and root's files that are
  // not open; the compile error when the pattern does not compile. Reads files and the
  // index only, so a background task runs it with the root and the texts it was given.
  Result<files::replacePlan> buildReplacePlan(const std::string& root, const files::openTexts& open,
                                              std::string_view pattern, std::string_view replacement,
                                              bool useRegex, bool matchCase, bool wholeWord);
  // Carries a plan out: open documents change in their buffers, each as one undo step and
  // unsaved; other files are rewritten in their own encoding; a truncated plan also
  // replaces in the files it did not list. Each file changes at most once.
  files::replaceResult applyReplacePlan(std::string_view pattern, std::string_view replacement, bool useRegex,
                                        bool matchCase, bool wholeWord, const files::replacePlan& plan);

  // The palette's search mode (search/search_view.cpp): the three options as background
  // work takes them; the first limit matching lines of root's files (any thread); the
  // search branch of refreshPalette; the option toggles, the replace row, the plan's
  // preview and its confirmation.
  // A search of generation gen stops handing out files once searchLatest moved past it
  // (its result would be dropped); gen 0 is never superseded.
  app::searchOpts searchOpts() const;
  // open: the open documents' texts (openDocTexts), searched in place of their files.
  searchResult searchInWorkspace(const std::string& root, const std::string& query, int64_t limit,
                                 const app::searchOpts& o, int64_t gen = 0, const openDocs& open = {});
  openDocs openDocTexts() const;
  std::atomic<int64_t> searchLatest{0};  // pal.gen of the newest search, for its workers
  void refreshSearch();
  void searchOptionsRow(kit::Frame& f);
  void searchToggle(kit::Frame& f, std::string_view glyph, std::string_view tip, bool& flag);
  void replaceRow(kit::Frame& f);
  void startReplacePreview();
  void replacePreview(kit::Frame& f);
  void confirmReplace();

  bool newOpen = false;  // the new file or folder dialog is open
  // The git diff view and the history view (vcs/git_diff_view.cpp, vcs/history_view.cpp,
  // vcs/history_rows.cpp), which take the editor area's place while open.
  diffView diff;
  historyViewState histView;
  uint64_t histGen = 0;  // the number of history views opened so far
  // The git log behind the history view, on a worker; tests hold it back.
  std::function<Result<std::vector<git::LogEntry>>(const std::string& folder, const std::string& path, int count)>
      histLog = git::Log;
  void historyView(kit::Frame& f);
  void renderDiff(kit::Frame& f);
  void OpenGitLog(const std::string& path, bool folder);
  void previewHistorySel();
  void fillHistDiff(historyViewState& s, const std::string& oldText, const std::string& current,
                    const std::string& title);
  std::string currentTextOf(const std::string& path);
  void histGitRows(kit::Frame& f);
  void histLocalRows(kit::Frame& f);
  void closeHistoryView();
  void historyList(kit::Frame& f);
  void historyCompare(kit::Frame& f);
  // Row i of the history list, lines drawing its two lines; a click chooses it.
  void histRow(kit::Frame& f, int i, const std::function<void()>& lines);
  // A comparison's options from the editor settings and look in effect.
  void styleDiff(editor::DiffState& s);
  // The view header's badge and shown path (both views).
  void vcsHeaderStart(kit::Frame& f, const std::string& badge, const std::string& shown);
  void decorate(Doc& d);
  void breadcrumb(kit::Frame& f, Doc& d);
  void viewerArea(kit::Frame& f, Doc& d, bool autoFocus);
  void sidebarPanel(kit::Frame& f);
  void outlineView(kit::Frame& f);
  bool running = false;  // a run task of the output panel is running
  // The output panel (run/output.cpp): the workbench's one message log and its one command.
  std::deque<task::OutLine> out;  // oldest first; at most kOutMax after each appendOut
  int64_t outSel = -1;            // the selected line, -1 for none
  kit::ListState outState;        // follows its end (New sets it)
  std::shared_ptr<task::Task> run;
  std::chrono::system_clock::time_point runStart{};
  std::string installLang;  // the language whose server install is the current task
  void appendOut(std::string_view text);
  // A line a program printed: drawn in the editor's monospaced family.
  void appendProgramOut(std::string_view text);
  // A line of a fixed kind, unclassified and without a time, as features report.
  void pushOut(task::OutLine line);
  // Opens the bottom panel on its output page, raising a low panel.
  void showOutputPage();
  void startTask(const std::string& label, const std::string& program, const std::vector<std::string>& args);
  // An empty folder is the temporary folder; env entries are given in name order.
  void startTaskIn(const std::string& label, const std::string& folder, const std::map<std::string, std::string>* env,
                   const std::string& program, const std::vector<std::string>& args);
  void startInstallTask(const lsp::Language& lang);
  // Moves the task's lines to the UI thread until its queue closes. A background task's.
  void pump(std::shared_ptr<task::Task> t);
  void finishTask(const std::shared_ptr<task::Task>& t);
  void finishInstall(int code);
  void jumpTo(const std::optional<task::SourceLoc>& loc);
  void panelPanel(kit::Frame& f);
  void runView(kit::Frame& f);
  kit::Element outRow(kit::Frame& f, int64_t i);
  void panelEmpty(kit::Frame& f, std::string_view text);
  // The problems page (run/problems.cpp): the workspace check, the merged rows and the page.
  wsCheckState wsState;
  int64_t probSel = -1;      // the selected row, -1 for none
  kit::ListState probState;  // the list's; its selected row is probSel
  // go vet over the workspace on a worker; nothing while one runs.
  void RunWorkspaceCheck();
  // Empties the rows; a check still running for the previous workspace is dropped.
  void resetWorkspaceCheck();
  // The open documents' rows in tab order, then the check's rows not already listed (by
  // path, line and message).
  std::vector<Problem> allProblems();
  void problemView(kit::Frame& f);
  kit::Element problemRow(kit::Frame& f, const Problem& p);
  // The panels' context menus (run/panel_menu.cpp), their texts taken now.
  std::vector<menuEntry> outputMenuEntries();
  std::vector<menuEntry> problemMenuEntries(const std::vector<Problem>& rows);
  // The pop-up menu at the pointer, or at the list without one.
  void openListPop(kit::Frame& f, kit::Element list, std::vector<menuEntry> entries);
  // Pages of other features, each its empty page until it lands.
  void debugView(kit::Frame& f);
  void breakpointView(kit::Frame& f);
  void testView(kit::Frame& f);
  void coverageView(kit::Frame& f);
  // Test runs and the result tree (run/tests.cpp, run/test_view.cpp, run/test_cursor.cpp).
  testState test;
  bool testRace = false, testBench = false;  // the tests page's switches, not saved
  std::string modName, modRoot;  // the module path of go.mod, and the root it was read in
  task::TestFlags testFlags() const;
  // Runs the tree for a package pattern ("./..." when empty); alerts without a workspace.
  void RunTestTree(const std::string& pattern);
  // Runs one test (with its subtest path) of one package.
  void runOneTest(const std::string& pkg, const std::string& name);
  // Starts go with the arguments (the test flags put in) as the tree's run, replacing the
  // running one; the output panel's command is left alone.
  void startTest(std::vector<std::string> args);
  // The run's reader, on a background task: events to the UI thread in batches.
  void readTests(std::shared_ptr<task::Task> t);
  void finishTest(const std::shared_ptr<task::Task>& t, const std::deque<std::string>& plain);
  void applyTestEvent(const task::TestEvent& e);
  // The plain go test command in the output panel.
  void RunTests();
  // Where a failure location printed by go test lies: under the package's folder, else the
  // first indexed file of that base name (relative to the root), else the folder's path.
  std::string resolveTestFile(const std::string& pkg, const std::string& file);
  // The module path of the root's go.mod, "" without one.
  std::string modulePrefix();
  void testHeader(kit::Frame& f);
  void testRows(kit::Frame& f);
  void testRow(kit::Frame& f, int64_t i, std::string_view mod);
  void testDetail(kit::Frame& f, int64_t i);
  // Build, Run and Test commands (run/runners.cpp, run/runners.h).
  std::optional<std::map<runCacheKey, runCached>> runCache;  // the page bar's answers
  const runnerRow* runnerFor();
  std::optional<taskCmd> runnerCmd(runAction act, bool exec);
  std::optional<taskCmd> cachedRunCmd(runAction act);
  void execRun(runAction act);
  void execTaskCmd(const taskCmd& c);
  std::string lookTool(std::initializer_list<std::string_view> names);
  std::string localTool(std::string_view name);
  static bool fileExists(const std::string& path);
  bool hasCargo();
  std::string pkgScript(const std::string& folder, std::string_view name);
  std::optional<std::string> mainPkgDir(Doc& d);
  std::optional<taskCmd> goBuild(bool exec);
  std::optional<taskCmd> goRun(bool exec);
  std::optional<taskCmd> goTest(bool exec);
  std::optional<taskCmd> tsBuild(bool exec);
  std::optional<taskCmd> nodeRun(bool exec);
  std::optional<taskCmd> npmTest(bool exec);
  std::optional<taskCmd> phpLint(bool exec);
  std::optional<taskCmd> phpRun(bool exec);
  std::optional<taskCmd> pyCompile(bool exec);
  std::optional<taskCmd> pyRun(bool exec);
  std::optional<taskCmd> cargoBuild(bool exec);
  std::optional<taskCmd> cargoRun(bool exec);
  std::optional<taskCmd> cargoTest(bool exec);
  // Run configurations (run/run_config.cpp).
  task::configsFile cfgs{{task::defaultConfig()}, 0};
  runConfigDialogState cfgDlg;
  // Seam of saveConfig, empty in the program: writes the bytes to the temporary file.
  std::function<Result<void>(int fd, std::string_view bytes)> cfgFill;
  std::string configPath();
  void saveConfig();
  std::string cfgWorkDir(const task::runConfig& c);
  task::runConfig& activeCfg();  // the active one, the list and index made valid first
  void commitCfg();
  void deleteActiveCfg();
  void runConfigBody(kit::Frame& f);
  // The workspace's PHP interpreter (lang/php.cpp): the choice ("" follows PATH), kept in
  // "php-%x.json" of the configuration folder.
  std::string phpExe;
  std::string phpConfigPath();
  void savePHPExe();
  // The settings page's choice: stored, saved, and a ready php server restarted.
  void setPHPExe(const std::string& path);
  // The choice while it names a file, else php on PATH, else "php".
  std::string phpExePath();
  std::string phpVersion();
  // The PHP server's storage folder and its configuration answer for a version. Any thread.
  static std::string phpStoragePath(const std::string& version);
  static lsp::ConfigFn phpLSPConfig(const std::string& version);
  coverState cover;
  gitState gst;
  // Git state and commit dialog (vcs/git_state.cpp, vcs/commit_dialog.cpp).
  gitRunner gitRun;
  int64_t gitGen = 0;  // counts workspace switches; a refresh's result is applied only in its own
  // The commit dialog: its open flags, the message, the changed files relative to the
  // workspace (sorted), their ticks and status codes.
  bool commitOpen = false, commitDlg = false;
  std::string commitMsg;
  std::vector<std::string> commitFiles;
  std::map<std::string, bool> commitSel;
  std::map<std::string, std::string> commitCode;
  int64_t commitChecked() const;
  // Commits the ticked files on a worker; with none ticked it alerts and the dialog stays.
  void confirmCommit();
  // The end of a pull or push ("拉取" or "推送"): its lines in the output panel, a refresh.
  void gitOpDone(const std::string& name, const git::Outcome& o);
  // The bottom panel at panelHeight.
  void panelBody(kit::Frame& f);
  // panelH kept within [96, panelMaxH] and stored back.
  float panelHeight(kit::Frame& f);
  void statusPanelHint(kit::Frame& f);
  std::string debugTabLabel();
  std::string testTabLabel();
  std::string coverStatText(const std::string& path);
  std::string diffStatText(const std::string& path);
  void viewerStatusBar(kit::Frame& f, Doc& d);
  void paletteView(kit::Frame& f);
  void newEntryDialog(kit::Frame& f);
  void renameDialog(kit::Frame& f);
  void renameEntryDialog(kit::Frame& f);
  void commitDialog(kit::Frame& f);
  void breakpointCondDialog(kit::Frame& f);
  void runConfigDialog(kit::Frame& f);
  void saveSession();
  void snapshotDirtyOnExit();
  void closeTermViews();
  void StopDebug();
  void StopTask();
  void loadTranslations();
  void OpenQuick();
  void OpenSearch();
  void OpenHistoryView(const std::string& path, bool folder, bool local);
  void RenameSymbol();
  void FindReferences();
  void FormatCurrent();
  void RunBuild();
  void OpenRunConfigs();
  void RunProgram();
  void RunTestAction();
  void runCurrentPackageTests();
  void runTestAtCursor();
  void RunCoverage();
  void StartDebug();
  void DebugContinue();
  void DebugNext();
  void DebugStepIn();
  void DebugStepOut();
  bool debugging();  // a debugging session exists
  // The debug session (run/debug.cpp, run/debug_session.h): absent while none runs.
  std::shared_ptr<debugSession> dbg;
  // "continue", "next", "stepIn" or "stepOut" for the stopped thread.
  void debugStep(std::string_view command);
  void evaluate(const std::shared_ptr<debugSession>& s);
  void debugSwitchThread(const std::shared_ptr<debugSession>& s, int id);
  void toggleVar(const std::shared_ptr<debugSession>& s, const debugVar& v);
  std::vector<debugVar> visibleVars(const debugSession& s);
  // The file's enabled breakpoints to the running session.
  void pushBreakpoints(const std::string& path);
  // An adapter event of the current session.
  void onDebugEvent(const std::string& event, const std::string& body);
  void configureDebug(const std::shared_ptr<debugSession>& s);  // breakpoints and configurationDone, once
  // Stack, threads and variables of a stopped thread, on a worker.
  void refreshDebugLocation(const std::shared_ptr<debugSession>& s, std::shared_ptr<dap::Client> c, int thread);
  // Ends a session whose initialize or launch failed. A worker's.
  void failDebug(const std::shared_ptr<debugSession>& s, const Error& e);
  void dropDebug(const std::shared_ptr<debugSession>& s);  // when it is still the current one
  void debugStart(std::shared_ptr<debugSession> s, debugLaunch job);  // the start worker
  void debugConfigRow(kit::Frame& f);
  void debugToolbar(kit::Frame& f, const std::shared_ptr<debugSession>& s);
  void debugEvalRow(kit::Frame& f, const std::shared_ptr<debugSession>& s);
  void debugDetails(kit::Frame& f, const std::shared_ptr<debugSession>& s);
  void varRow(kit::Frame& f, const std::shared_ptr<debugSession>& s, const debugVar& v);
  // Breakpoints (run/breakpoints.cpp).
  bpDialogState bpDlg;
  void toggleBreakpoint(const std::string& path, int line);  // 1-based line
  void setBreakpointCond(const std::string& path, int line, const std::string& cond);
  void setBreakpointEnabled(const std::string& path, int line, bool on);
  void deleteBreakpoint(const std::string& path, int line);
  void afterBreakpointChange(const std::string& path);
  std::vector<bpRef> allBreakpoints();  // by path (bytes), then line
  void breakpointRow(kit::Frame& f, const std::string& path, int line, const std::string& cond, bool on);
  std::string shortPath(const std::string& path);
  void openCondDialog(const std::string& path, int line, const std::string& cond);
  void confirmCond();
  void RunModTidy();
  void PreheatDocs();
  void ClearOutput();
  void TogglePanel();
  void newTerm();
  void closeTerm(int64_t index);
  int64_t currentTerm();
  void TogglePreview();
  Result<void> openExternal(const std::string& path);
  void OpenDiff(const std::string& path);
  void CloseDiff();
  void OpenCommit();
  void gitPull();
  void gitPush();
  void openLastWorkspace();
  void restoreSession(const std::string& root);
  void applyPendingCursor();
  void complete(Doc& d, const editor::CompletionRequest& r);
  void hover(Doc& d, const editor::HoverRequest& r);
  void definition(Doc& d, int64_t offset);
  void renderCompletions(kit::Frame& f, kit::Element& box, editor::CompletionMenu* m);
  void renderHover(kit::Frame& f, kit::Element& box, editor::HoverCard* h);
  void CodeActions();
  void OpenSymbols();
  void loadPHPExe();
  void migratePHPCommand();
  void loadConfig();
  void resetTerminal();
  void ToggleTerminal();
  void ToggleBreakpoint(const std::string& path, int line);
  // Coverage runs and their colours (run/coverage.cpp).
  std::vector<editor::LineBackground> coverBackgrounds(const Doc& d);
  const task::coverFile* coverFor(const std::string& path);
  // Takes a profile into cover and the open documents; root and mod are those of its run.
  void applyCoverage(std::string_view profile, const std::string& root, const std::string& mod);
  // The end of run gen, posted by its collector: the profile's text, or nothing when unread.
  void finishCoverage(int64_t gen, int code, const std::vector<std::string>& lines,
                      const std::optional<std::string>& profile, const std::string& root, const std::string& mod);
  void clearCoverage();
  void resetGit();
  void refreshGit();
  void collectPending();
  void closeDiffView();
  // The viewer's picture: an SVG document's current text parsed into svg, an image
  // document's raw bytes decoded into img; other kinds do nothing. On failure the error,
  // and the field is left as it was.
  Result<void> decodeViewer(Doc& d);
  // A small button of the viewer bar; a click runs action.
  void viewerButton(kit::Frame& f, std::string_view label, bool active, const std::function<void()>& action);
  void zoomButtons(kit::Frame& f, Doc& d);
  // A clickable segment of the breadcrumb in the colour.
  void crumbButton(kit::Frame& f, std::string_view label, const std::function<void()>& action, kit::Color colour);
  // Watching the file of an open text document (files/disk_watch.cpp): startWatch once per
  // document with a window; stopWatch when its tab closes or its path changes.
  void startWatch(Doc& d);
  void stopWatch(Doc& d);
  // A batch of disk events for the document's file: reload, ask, report a deletion or
  // nothing.
  void onDiskChange(Doc& d);
  // The document's content replaced by the file's as its new saved state; no undo left.
  void reloadDoc(Doc& d, const diskText& t);
  // On a background task: reload with t (read now) or keep the edits.
  void askConflict(Doc& d, diskText t);
  int64_t diskChecks = 0;  // onDiskChange runs, for tests that wait for one
  // A server's edits, all computed on the current text, applied as one undo step; a list
  // with overlapping ranges is refused whole (logged).
  void applyEdits(Doc& d, const std::vector<lsp::TextEdit>& edits);
  // Completion, hover, definition and formatting (lang/lsp_assist.cpp, lang/completion_view.cpp).
  // Opens the file (an error is alerted) with one caret at the protocol position, its line
  // scrolled to the top; a line past the end means the last line.
  void openAt(const std::string& path, lsp::Position p);
  // The identifier (ASCII letters, digits, "_") around an offset; (offset, offset) when
  // there is none or the offset lies outside the text.
  std::pair<int64_t, int64_t> wordBounds(Doc& d, int64_t offset);
  // A hover text with its prose in the reader's language (docTranslation).
  std::string hoverTranslation(const std::string& text);
  // The code lines (hoverCodeLines) of the hover texts shown lately, by text: the card gets
  // the text alone, and its code is not prose to translate.
  std::map<std::string, std::vector<bool>> hoverCode;
  const std::vector<bool>& hoverCodeOf(const std::string& text) const;
  // Documentation text in the reader's language: the translation, or the text itself.
  std::string docTranslation(const std::string& text);
  // Documentation translation (lang/doc_translate.cpp): AI translations by the key form of
  // their English text (an empty value: failed in this run, not asked again), the keys asked
  // for now, and the seam of saveTranslations, empty in the program (writes the bytes to the
  // temporary file).
  std::map<std::string, std::string> trans;
  std::set<std::string> transInflight;
  std::function<Result<void>(int fd, std::string_view bytes)> transFill;
  // "translations.json" in the configuration folder; "" when that folder is unknown.
  std::string translationsPath() const;
  // Writes the non-empty entries of trans; errors are ignored (the cache is rebuilt on demand).
  void saveTranslations();
  // The chat service of the current settings.
  ai::Config aiConfig() const;
  // AI translation is on and its service fully configured.
  bool translateOn() const;
  // Documentation pre-translation (lang/preheat.cpp): the run, the keys it has queued or is
  // translating, its number of workers (the benchmark compares one), and its producer, whose
  // stop token ends a run still going when the program quits.
  preheatState preheat;
  std::set<std::string> preheatInflight;
  int preheatWorkers = 6;
  std::jthread preheatTask;
  // UI thread: checks the settings and starts a run unless one is under way.
  void startPreheat();
  // The producer's thread: the packages read, filtered on the UI thread and queued for the
  // workers, until the list ends or stop; answers the number of packages covered.
  int64_t preheatProduce(const ai::Config& cfg, int workers, std::stop_token stop);
  // UI thread: of a package's texts, those whose key is neither in trans nor queued, in
  // order, each key now queued.
  std::vector<std::string> preheatFilter(const std::vector<std::string>& texts);
  // A worker: one text translated under a 35-second deadline, the outcome posted.
  void preheatOne(const ai::Config& cfg, const std::string& text, std::stop_token stop);
  // UI thread: one text's outcome; a failure leaves no mark in trans.
  void preheatAnswered(const std::string& key, const Result<std::string>& answer);
  // UI thread: the summary of a run that ended.
  void preheatFinished(int64_t covered, std::chrono::nanoseconds elapsed);
  // Language servers (lang/): one session per language for the open workspace, each
  // document kept in step with its server, diagnostics and inlay hints brought back.
  std::map<std::string, std::shared_ptr<lsp::Client>> lsps;   // ready clients by language id
  std::map<std::string, std::shared_ptr<lspRunStat>> lspRuns;  // by language id, made on first use
  std::vector<lsp::Language> wsLangs;  // the workspace's languages in marker order
  // PATH lookups of server commands: trimmed command -> full path ("" = not found); none
  // until the first probe, and again after dropProbeCache.
  std::optional<std::map<std::string, std::string>> langProbePath;
  // Handed to every server started from now on; none refuses the servers' edits.
  lsp::ApplyEditFn lspApplyEdit;
  // The server table's row of a document of an editable kind, or none.
  std::optional<lsp::Language> lspLang(const Doc* d) const;
  // The ready client of the document's language, or null.
  std::shared_ptr<lsp::Client> lspFor(const Doc& d) const;
  std::shared_ptr<lspRunStat> lspRun(const std::string& id);
  // Starts the language's server unless it is ready, starting, switched off, or no
  // workspace is open.
  void ensureLSP(const std::optional<lsp::Language>& lang);
  // wsLangs detected anew for root, and each started.
  void ensureWorkspaceLSP();
  // The launch, on a background task: the candidates in order until one is found.
  static Result<std::shared_ptr<lsp::Client>> startServer(const serverStart& job);
  // A start's outcome, on the UI thread.
  void serverStarted(const serverStart& job, const std::shared_ptr<lspRunStat>& rec,
                     Result<std::shared_ptr<lsp::Client>> r);
  // The exit rule, posted by the client's exit callback: a server that ran 10 s or more is
  // started again.
  void onLSPExit(const std::string& id, const std::string& root, int64_t gen);
  void restartLSP();
  void restartLSPLang(const std::string& id);
  // Every document with a language marked not opened.
  void resetDocsForLSP();
  // The documents of that language (every language for "") marked not opened.
  void markNotOpened(const std::string& id);
  // The workspace switch: every client closed on its own task, the records and languages
  // forgotten.
  void resetLSPForSwitch();
  // Application exit: every client closed at once under one bound. Blocks up to about 5.5 s.
  void closeAllLSP();
  // The server paths are looked up afresh at the next probe.
  void dropProbeCache();
  // The status text of the document's language (null: of the workspace's first language
  // that has one).
  std::string lspStatus(Doc* d);
  // The ready clients ordered by language id.
  std::vector<std::shared_ptr<lsp::Client>> lspAll() const;
  static std::vector<lsp::Language> workspaceLangs(const std::string& root);
  bool hasGo() const;
  // Launch settings (lang/lsp_launch.cpp).
  std::string lspServerName(const lsp::Language& lang) const;
  // (full path, found) of a server command: PATH, then Go's and cargo's bin folders; cached.
  std::pair<std::string, bool> probeServerPath(std::string_view command);
  bool probeServer(std::string_view command) { return probeServerPath(command).second; }
  // (command line that would be launched, its program found), under the dialog's copy.
  std::pair<std::string, bool> langLaunchLine(const std::optional<lsp::Language>& lang, bool disabled,
                                              std::string_view command, std::string_view args);
  langState langStatus(const std::optional<lsp::Language>& lang, bool disabled, std::string_view command,
                       std::string_view args);
  std::string langArgsHint(const std::optional<lsp::Language>& lang, bool disabled, std::string_view command,
                           std::string_view args) const;
  bool langMatchesFilter(const lsp::Language& row, std::string_view filter) const;
  // The server's install command as a task of the output panel; the language restarts
  // when it succeeds. An install tool not on PATH is alerted.
  void installServer(const std::optional<lsp::Language>& lang);
  // Document synchronisation and diagnostics (lang/lsp_sync.cpp).
  void lspOpen(Doc& d);
  // The pending edits as one change; nothing when the version is the one sent.
  void lspSync(Doc& d);
  // lspSync of every open document with changes not sent yet, whichever tab is shown; run
  // once per frame, so edits made anywhere (a rename, a replace) reach the server.
  void lspSyncAll();
  void lspClose(Doc& d);
  void didSave(Doc& d);
  void applyDiagnostics(const std::string& uri, int64_t version, const std::vector<lsp::Diagnostic>& list);
  std::shared_ptr<Doc> findDocByURI(std::string_view uri);
  // Inlay hints (lang/inlays.cpp): asked 350 ms after a change, retried while empty.
  void scheduleInlays(Doc& d);
  void requestInlays(Doc& d, int64_t gen);
  void requestInlaysTry(Doc& d, int64_t gen, int attempt);
  // Told of every scheduleInlays call first (tests).
  std::function<void(Doc&)> inlaysSeam;
  // Code actions, references and rename (lang/code_actions.cpp, lang/rename.cpp,
  // lang/server_edits.cpp).
  std::vector<lsp::CodeAction> actions;  // the last query's, ranked; code-action rows index it
  renameState ren;
  void applyAction(int64_t index);
  void confirmRename();
  // Each file's edits in path order, a file that is not open opened in a tab; nothing is
  // saved. An open document whose buffer version moved past its pin is left alone.
  editOutcome applyWorkspaceEdits(const workspaceEdits& edits);
  // A server's workspace/applyEdit (its raw params), on the connection's answer thread:
  // applied on the UI thread and answered within serverEditBound. Any thread.
  lsp::ApplyEditResult serverEdit(std::string_view params);
  Duration serverEditBound = std::chrono::seconds(10);
  std::stop_source editsStop;  // raised at shutdown: waiting edit requests are refused
  // The outline page (lang/outline.cpp): the active document's symbols in pre-order, the
  // path and buffer version they were asked for, when that was, the highlighted row.
  std::vector<outlineItem> outline;
  std::string outlinePath;
  uint64_t outlineVer = 0;
  TimePoint outlineAt{};
  int64_t selectedOutline = -1;  // -1 for none
  kit::ListState outlineList;
  // Asks the document's server for its symbols when the page shows, the path or version
  // changed and 400 ms passed since the last request; the answer replaces outline only
  // while the document is still the active one.
  void syncOutline(Doc& d);
  void outlineEmpty(kit::Frame& f, std::string_view text);
  void outlineRow(kit::Frame& f, Doc& d, int64_t index, const outlineItem& it, float height);
  // The caret to the item's start (its UTF-16 column converted on its line), scrolled into
  // view; nothing for a line outside the buffer.
  void gotoOutline(Doc& d, const outlineItem& it);
  // Workspace symbols (lang/symbols.cpp): the palette's symbol mode. scheduleSymbols starts
  // the search for the query 180 ms later unless a newer one came; searchSymbols asks every
  // ready server on a worker and hands the rows to takeSymbols.
  void scheduleSymbols(const std::string& query);
  void searchSymbols(const std::string& query, int64_t gen);
  // Local history (vcs/local_history.cpp). A snapshot of the document on the history's
  // background queue; the size refusal is shown once per path and process, other failures
  // are logged. A dirty one also puts the document's entry in the pending list.
  void snapshotAsync(Doc& d, std::string_view reason, bool dirty);
  // Every view pass: an edit seen in any document arms the one-shot pause delay, and a
  // document back at its saved text leaves the pending list.
  void noteEdits();
  // The pause delay's expiry: maybeAutoSnapshot of every document; armed again for the
  // soonest one still waiting.
  void autoSnapshotDue();
  void armAutoSnapshot(int64_t ms);
  // An "auto" snapshot once the unsaved text has been left alone for 4 s and differs from
  // the latest snapshot; answers the milliseconds still to wait (0: nothing to wait for).
  int64_t maybeAutoSnapshot(Doc& d);
  // Removes the documents' entries from the pending list, after the snapshots queued before.
  void dropPendingAsync(std::vector<std::string> paths);
  bool autoArmed = false;
  serialTasks histTasks{[](std::function<void()> fn) { Go(std::move(fn)); }};
  // True only the first time it is asked for the path in this process. Any thread.
  bool shouldWarnHistory(const std::string& path);
  // The unsaved texts left at exit waiting to be put back, and the paths already warned of.
  std::vector<history::pendingSnap> pendingRestore;
  pathSet histWarned;
  void restorePendingNow();
  // Puts the entry's text into the document as one undoable edit, unsaved.
  void restoreFromHistory(const std::string& path, const history::histEntry& e);
  // Records the file's state after the workbench's own write in the document's watch.
  void notifySaved(Doc& d);
  // Go sources following a rename or move (files/go_move.cpp). The plan, made before the
  // entry moves: the new content of every Go file the move changes, by its path after the
  // move; empty when the move touches no Go code or the root has no module.
  goMovePlan planGoMoveEdits(const std::string& oldPath, const std::string& newPath);
  // Writes the plan in path order, each file whole or not at all (writer, WriteFileAtomic by
  // default); on the first failure every file already written gets its old bytes back, in
  // reverse order, and the error is returned, with any restore that failed named in it.
  Result<void> applyGoMoveEdits(const goMovePlan& plan, const goMoveWriter& writer = {});
  // Open documents of planned paths without unsaved edits take the new content as saved;
  // their watch is stamped and their language server told.
  void syncGoMoveBuffers(const goMovePlan& plan);

 private:
  std::vector<kit::AppMenuItem> buildMenu();
  // Runs the guards' common steps; true lets the ending pass.
  bool guardEnding(std::function<void()> again);
  void bindHooks(const std::shared_ptr<Doc>& d);
  void showTitle(const std::string& title, bool edited);

  // What the window was last told, so that a frame can sync the title for nothing.
  std::string shownTitle_;
  int shownEdited_ = -1;

  std::unique_ptr<kit::qt::SnapshotWriter> snapshots_;
};

// The buffer's words of letters, digits and "_" longer than 2 bytes, once each, except
// prefix, as completions sorted by bytes.
std::vector<editor::Completion> wordsOf(const editor::Buffer& b, std::string_view prefix);

// The shell's locale for a UI language: "en" for "en", else "zh-Hans".
void applyFrameworkLocale(std::string_view lang);

// s cut to its first n characters (code points) with "…" appended when it had more.
std::string trimTo(std::string_view s, size_t n);

// A git status code's badge letter ("" for none) and colour; the project tree and the
// commit dialog share them.
std::string_view gitBadge(std::string_view code);
kit::Color gitColor(const kit::Theme& th, std::string_view code);

// Whether path is one of targets or lies inside one ("/" boundaries, letter case counting).
bool underAny(std::string_view path, const std::vector<std::string>& targets);

// The background of a rail-style button: the accent faintly when active, the background
// colour when hovered, else none.
kit::Color railButtonBg(const kit::Theme& th, bool active, bool hovered);

}  // namespace kestrava::app
