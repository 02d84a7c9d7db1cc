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
#include "editor/core/commands.h"
#include "editor/document/snapshot.h"
#include "files/index.h"
#include "kit/app_menu.h"
#include "kit/frame.h"
#include "kit/qt/shell.h"
#include "kit/qt/snapshot.h"
#include "kit/theme.h"
#include "settings/settings.h"

namespace kestrava::app {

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
  std::map<std::string, std::vector<std::string>> dirs;  // folder listings of the tree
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

  // Not yet built: each is defined empty in later.cpp until its feature lands.
  void syncTitle();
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

 private:
  // Brings applied in line with set (chrome and soft wrap) until the settings dialog's
  // apply step takes over.
  void applySettingsStandIn();

  std::unique_ptr<kit::qt::SnapshotWriter> snapshots_;
};

// Claims the single instance for key; false when another instance took args and this
// process is to end.
bool ClaimSingleInstance(std::string_view key, const std::vector<std::string>& args);

// The shell's locale for a UI language: "en" for "en", else "zh-Hans".
void applyFrameworkLocale(std::string_view lang);

// s cut to its first n characters (code points) with "…" appended when it had more.
std::string trimTo(std::string_view s, size_t n);

}  // namespace kestrava::app
