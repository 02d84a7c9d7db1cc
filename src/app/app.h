#pragma once
// App: the workbench object. One record, made by New and alive for the whole process; it
// owns the main window, the workspace, the open documents, the panels and the settings.
// Its operations are defined one feature per file in the area folders beside this header.
//
// Thread contract: the fields are read and written on the UI thread only, and so are the
// operations unless one says "any thread". Background tasks (Go) take copies of what they
// need when started and hand their results back with post or after.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/doc.h"
#include "app/shell/main_window.h"
#include "app/views/menu_entry.h"
#include "editor/core/commands.h"
#include "base/error.h"
#include "editor/document/snapshot.h"
#include "editor/view/completion.h"
#include "editor/view/hover.h"
#include "kit/events.h"
#include "kit/menu.h"
#include "files/index.h"
#include "kit/app_menu.h"
#include "kit/frame.h"
#include "kit/qt/shell.h"
#include "kit/qt/snapshot.h"
#include "kit/theme.h"
#include "settings/settings.h"

namespace kestrava::app {

// One entry of a folder listing in the project tree.
struct dirEntry {
  std::string name;
  bool dir = false;
};

// A caret waiting to be put back after a session was applied.
struct pendingCaret {
  std::weak_ptr<Doc> doc;
  editor::Pos pos;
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
  // Forgets the cached folder listings. Any thread.
  void Refresh();
  void RunEditorCmd(editor::Command c);
  // Runs the pending editor command on d's State after the current frame.
  void runPendingCmd(Doc* d);
  // The workbench's chords in the code editor; true when taken.
  bool keyHook(const kit::InputEvent& e);

  // Window layout, title bar and the in-window pop-up menu.
  bool popOpen = false;
  bool popJustOpened = false;    // the first pass that builds the pop-up ignores its click
  bool popScrollActive = false;  // the first pass that builds it shows its first marked row
  std::vector<menuEntry> popEntries;
  kit::Rect popRect;             // the anchor, in window coordinates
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
  // The first menu-bar button of this pass under the pointer, or null.
  const menuHit* menuHitAt();
  // Minimise, maximise or restore, and close, in the title bar's right end.
  void captionButtons(kit::Frame& f);
  // The bands along the window's edges that resize it.
  void resizeEdges(kit::Frame& f);
  // Opens entries under the element's laid-out bounds; an empty list changes nothing.
  void openPop(kit::Element el, std::vector<menuEntry> entries);
  void openPopAt(std::vector<menuEntry> entries, float x, float y, float width, float height);
  void popMenu(kit::Frame& f);
  void closePop();
  // What the in-window menu's role entries do: quit asks as the shell's quit does.
  void runMenuRole(kit::AppMenuItem::Role role);

  // Not yet built: each is defined empty in later.cpp until its feature lands.
  bool newOpen = false;  // the new file or folder dialog is open
  const std::vector<kit::AppMenuItem>& menuItems();
  std::vector<recentEntry> recentEntries();
  void switchWorkspace(const std::string& folder);
  void tabBar(kit::Frame& f);
  void editorArea(kit::Frame& f, bool autoFocus);
  void sidebarPanel(kit::Frame& f);
  void outlineView(kit::Frame& f);
  void bottomCard(kit::Frame& f);
  void panelSplitter(kit::Frame& f);
  void toolWindowRail(kit::Frame& f);
  void paletteView(kit::Frame& f);
  void newEntryDialog(kit::Frame& f);
  void renameDialog(kit::Frame& f);
  void renameEntryDialog(kit::Frame& f);
  void commitDialog(kit::Frame& f);
  void settingsDialog(kit::Frame& f);
  void breakpointCondDialog(kit::Frame& f);
  void runConfigDialog(kit::Frame& f);
  void saveSession();
  void snapshotDirtyOnExit();
  void closeTermViews();
  void StopDebug();
  void StopTask();
  void closeAllLSP();
  void loadTranslations();
  std::vector<kit::AppMenuItem> Menu();
  void guardClose(kit::qt::CloseEvent& e);
  void guardQuit(kit::qt::QuitEvent& e);
  void watchSecondInstance();
  void openFromArgs(const std::vector<std::string>& args);
  void openLastWorkspace();
  void switchRoot(const std::string& folder);
  void askCloseModified(const std::string& path);
  void restoreSession(const std::string& root);
  void applyPendingCursor();
  void closeWorkspaceLSP();
  void ensureWorkspaceLSP();
  void ensureLSP(Doc& d);
  void lspOpen(Doc& d);
  void lspClose(Doc& d);
  void complete(Doc& d, const editor::CompletionRequest& r);
  void hover(Doc& d, const editor::HoverRequest& r);
  void definition(Doc& d, int64_t offset);
  void renderCompletions(kit::Frame& f, kit::Element& box, editor::CompletionMenu* m);
  void renderHover(kit::Frame& f, kit::Element& box, editor::HoverCard* h);
  void CodeActions();
  void OpenSymbols();
  void attachEditorMenu(Doc& d, kit::MenuBuilder& m);
  void loadPHPExe();
  void migratePHPCommand();
  void loadConfig();
  void resetTerminal();
  void ToggleTerminal();
  void clearBreakpoints();
  void ToggleBreakpoint(const std::string& path, int line);
  bool hasCoverage();
  void coverBackgrounds(Doc& d);
  void resetGit();
  void refreshGit();
  void collectPending();
  void closeDiffView();
  // A viewer's picture from raw; false when it does not decode.
  bool decodeViewer(Doc& d);
  void startWatch(Doc& d);
  void stopWatch(Doc& d);

 private:
  void bindHooks(const std::shared_ptr<Doc>& d);
  void showTitle(const std::string& title, bool edited);

  // What the window was last told, so that a frame can sync the title for nothing.
  std::string shownTitle_;
  int shownEdited_ = -1;
  std::string focusedPath_;  // the stand-in editor area focuses a document when it becomes active
  // Brings applied in line with set (chrome and soft wrap) until the settings dialog's
  // apply step takes over.
  void applySettingsStandIn();

  std::unique_ptr<kit::qt::SnapshotWriter> snapshots_;
};

// Claims the single instance for key; false when another instance took args and this
// process is to end.
bool ClaimSingleInstance(std::string_view key, const std::vector<std::string>& args);

// The buffer's words of letters, digits and "_" longer than 2 bytes, once each, except
// prefix, as completions sorted by bytes.
std::vector<editor::Completion> wordsOf(const editor::Buffer& b, std::string_view prefix);

// The shell's locale for a UI language: "en" for "en", else "zh-Hans".
void applyFrameworkLocale(std::string_view lang);

// s cut to its first n characters (code points) with "…" appended when it had more.
std::string trimTo(std::string_view s, size_t n);

// The background of a rail-style button: the accent faintly when active, the background
// colour when hovered, else none.
kit::Color railButtonBg(const kit::Theme& th, bool active, bool hovered);

}  // namespace kestrava::app
