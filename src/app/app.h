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
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/doc.h"
#include "app/shell/instance.h"
#include "app/shell/main_window.h"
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

  // Not yet built: each is defined empty in later.cpp until its feature lands.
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
  void openLastWorkspace();
  // then, when given, runs after the switch happened (never when it was cancelled).
  void switchRoot(const std::string& folder, std::function<void()> then = {});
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
  std::string focusedPath_;  // the stand-in view focuses a document when it becomes active
  // Brings applied in line with set (chrome and soft wrap) until the settings dialog's
  // apply step takes over.
  void applySettingsStandIn();

  std::unique_ptr<kit::qt::SnapshotWriter> snapshots_;
};

// The buffer's words of letters, digits and "_" longer than 2 bytes, once each, except
// prefix, as completions sorted by bytes.
std::vector<editor::Completion> wordsOf(const editor::Buffer& b, std::string_view prefix);

// The shell's locale for a UI language: "en" for "en", else "zh-Hans".
void applyFrameworkLocale(std::string_view lang);

// s cut to its first n characters (code points) with "…" appended when it had more.
std::string trimTo(std::string_view s, size_t n);

}  // namespace kestrava::app
