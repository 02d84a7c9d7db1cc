// The terminal panel's sessions: the shells, starting, restarting and closing terminals, and
// the sessions the session file saves and restores.
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "app/app.h"
#include "app/run/terminal_view.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "look/terminal_palette.h"
#include "look/icons.h"
#include "look/ui_scale.h"
#include "sys/process.h"

namespace kestrava::app {
namespace {

// Set by newSession and again by restartTerm; it stays until the result of a start is posted back.
constexpr const char* kStarting = "启动中…";
// Must agree with the labels in termSession::label and the list from detectShells, since startTerm
// indexes that list without a check of its own.
constexpr int64_t kShellCount = 3;

// Ids are not reused after a tab closes, so a new tab does not inherit the key of an old one.
std::atomic<int64_t> nextSessionId{1};

// Only makes the record; the caller or ensureTerm starts it. A shell number out of range, say 7
// from a saved list, becomes 0.
std::shared_ptr<termSession> newSession(int64_t shell) {
  auto s = std::make_shared<termSession>();
  s->shell = shell >= 0 && shell < kShellCount ? shell : 0;
  s->state = kStarting;
  s->id = nextSessionId++;
  return s;
}

// Null when the user has no entry. The result lies in storage that a later lookup may overwrite,
// so callers copy the strings at once.
const passwd* userEntry() { return getpwuid(getuid()); }

bool executableFile(const std::string& path) {
  auto found = sys::LookPath(path);
  return found.has_value();
}

// The login shell: SHELL when it names an executable file by an absolute path, else the
// password database's.
std::vector<std::string> loginShellCmd() {
  if (const char* sh = getenv("SHELL"); sh && sh[0] == '/' && executableFile(sh)) return {sh, "-i"};
  if (const passwd* pw = userEntry(); pw && pw->pw_shell && pw->pw_shell[0] == '/' && executableFile(pw->pw_shell))
    return {pw->pw_shell, "-i"};
  // An empty command means not found; startTerm turns it into a message when that shell is chosen.
  return {};
}

std::vector<std::string> onPathCmd(const char* name) {
  auto found = sys::LookPath(name);
  if (!found) return {};
  return {*found, "-i"};
}

// HOME, else the password database's home folder, else "" (the workbench's own folder).
std::string homeFolder() {
  // A HOME that is set but empty counts as unset.
  if (const char* h = getenv("HOME"); h && h[0]) return h;
  if (const passwd* pw = userEntry(); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

}  // namespace

std::string termSession::label() const {
  static const char* const labels[kShellCount] = {"Shell", "Bash", "sh"};
  return labels[shell >= 0 && shell < kShellCount ? shell : 0];
}

// A shell that was not found keeps its place with an empty command, so the numbers 0 to 2 keep
// their meaning.
std::vector<shellChoice> detectShells() {
  return {{"Shell", loginShellCmd()}, {"Bash", onPathCmd("bash")}, {"sh", onPathCmd("sh")}};
}

std::string terminalErrorText(const Error& e) { return "终端启动失败：" + e.Text(); }

// Runs on each draw of the view and after a restart. Afterwards the shells are known, there is at
// least one session, termIdx is valid and the current session has been started. Restored tabs thus
// start only when first shown.
void App::ensureTerm() {
  if (!shells) shells = detectShells();
  if (terms.empty()) {
    terms.push_back(newSession(shellIdx));
    termIdx = 0;
  }
  termIdx = std::clamp<int64_t>(termIdx, 0, int64_t(terms.size()) - 1);
  const std::shared_ptr<termSession>& s = terms[size_t(termIdx)];
  if (!s->started) {
    // Set before the start finishes, or the next frame would start a second shell. It stays set
    // after a failure, so only a restart tries again.
    s->started = true;
    startTerm(s, s->shell, root);
  }
}

void App::newTerm() {
  if (!shells) shells = detectShells();
  auto s = newSession(shellIdx);
  s->started = true;
  terms.push_back(s);
  termIdx = int64_t(terms.size()) - 1;
  startTerm(s, s->shell, root);
  refresh();
}

void App::closeTerm(int64_t index) {
  if (index < 0 || index >= int64_t(terms.size())) return;
  // A session still starting has no terminal yet; its start finds the session gone from terms and
  // closes the terminal itself.
  if (const auto& t = terms[size_t(index)]->t) t->Close();
  terms.erase(terms.begin() + index);
  termShellFor.reset();
  // Keeps the same tab current where possible: with four tabs and tab 2 current, closing tab 0
  // makes it tab 1. Closing the current last of three moves from 2 to 1. With none left, the next
  // draw makes a new session.
  if (terms.empty()) {
    termIdx = 0;
  } else if (termIdx >= int64_t(terms.size())) {
    termIdx = int64_t(terms.size()) - 1;
  } else if (termIdx > index) {
    termIdx--;
  }
  refresh();
}

int64_t App::currentTerm() { return termIdx; }

void App::restartTerm() {
  if (termIdx < 0 || termIdx >= int64_t(terms.size())) return;
  termSession& s = *terms[size_t(termIdx)];
  if (s.t) s.t->Close();
  s.t.reset();
  s.started = false;
  s.msg.clear();
  s.state = kStarting;
  // A start still under way holds the old number, so its result is discarded instead of landing in
  // the restarted session.
  s.gen++;
  // Posted because terminalView calls this while it is building a frame. If another tab is current
  // by then, this one starts when it is next shown.
  post([this] { ensureTerm(); });
}

// Starts still under way find their session missing from terms and close what they created. The
// detected shells are kept.
void App::resetTerminal() {
  closeTermViews();
  terms.clear();
  termIdx = 0;
  termShellFor.reset();
}

void App::closeTermViews() {
  for (const auto& s : terms)
    if (s->t) s->t->Close();
}

// Shell, generation and folder are read here, before Go; the closures hold s, so it survives a tab
// closed meanwhile. Session fields are written only in posted closures. The caller must have
// filled shells.
void App::startTerm(std::shared_ptr<termSession> s, int64_t shell, const std::string& root) {
  const shellChoice choice = (*shells)[size_t(shell)];
  const int64_t gen = s->gen;
  const std::string dir = root.empty() ? homeFolder() : root;
  // The shell's output asks for a frame; the window, not the workbench, so that a terminal
  // outliving a test's workbench asks nothing of it.
  std::weak_ptr<MainWindow> w = win;
  auto redraw = [w] {
    if (auto p = w.lock()) p->post([] {});
  };
  // Whether s still waits for this start; on the UI thread.
  auto wanted = [this, s, gen] {
    // The generation catches a restart, the search a session that was closed or reset.
    return s->gen == gen && std::find(terms.begin(), terms.end(), s) != terms.end();
  };
  Go([this, s, choice, dir, redraw, wanted] {
    if (choice.Cmd.empty()) {
      post([s, wanted, name = choice.Name] {
        if (!wanted()) return;
        s->state = "不可用";
        s->msg = "没有找到 " + name + "，请确认已安装后再点重启。";
      });
      return;
    }
    Logf("terminal starting: %s in %s", choice.Name, dir);
    auto t = term::Terminal::Create({.cmd = choice.Cmd, .dir = dir, .env = {}, .rows = 24, .cols = 80}, redraw);
    if (t) Logf("terminal started: %s", choice.Name);
    // Without a window the closure is dropped, and with it (closing it) the terminal.
    post([s, wanted, t = std::move(t)] {
      // Tested before any field is written, since a late result would overwrite the state of a
      // newer start. A late failure is dropped without a message.
      if (!wanted()) {
        if (t) (*t)->Close();  // its session was closed, reset or restarted meanwhile
        return;
      }
      if (!t) {
        s->state = "不可用";
        s->msg = terminalErrorText(t.error());
        return;
      }
      s->t = *t;
      s->state = "就绪";
    });
  });
}

std::vector<int64_t> App::termShells() {
  std::vector<int64_t> out;
  for (const auto& s : terms) out.push_back(s->shell);
  return out;
}

// Appends, so current matches shellList only when terms was empty. A list of 1, 7, 2 with current
// 5 gives shells 1, 0, 2 and tab 0.
void App::restoreTerms(const std::vector<int64_t>& shellList, int64_t current) {
  for (int64_t shell : shellList) terms.push_back(newSession(shell));
  termShellFor.reset();
  termIdx = current >= 0 && current < int64_t(terms.size()) ? current : 0;
}

void App::terminalView(kit::Frame& f) {
  ensureTerm();
  // A copy, because the buttons below may erase the session from terms while this frame still uses
  // it.
  const std::shared_ptr<termSession> cur = terms[size_t(termIdx)];
  f.key("terminal").column([&] {
    f.key("header").row([&] {
      for (size_t i = 0; i < terms.size(); ++i) {
        const bool on = int64_t(i) == termIdx;
        auto tab = f.key(terms[i]->id).box([&] {
          f.text(Sprintf("%d %s", i + 1, terms[i]->label())).fontSize(look::uiText(11)).textColor(on ? th.text : th.textMuted);
        });
        tab.padding(2, 6).radius(4).cursor(kit::CursorShape::PointingHand).background(on ? th.hoveredSurface : kit::Color{});
        if (tab.clicked()) {
          termIdx = int64_t(i);
          refresh();
        }
        f.box().width(2);
      }
      f.box().grow();
      // Loaded only when another session becomes current. Without this, the previous tab's pick
      // would differ from cur->shell below and restart the new tab with the wrong shell.
      if (termShellFor.lock() != cur) {
        termShellFor = cur;
        termShellPick = int(cur->shell);
      }
      std::vector<std::string> names;
      for (const shellChoice& c : *shells) names.push_back(c.Name);
      f.key("segments").segmented(termShellPick, names).fontSize(look::uiText(11));
      // The pick also becomes the shell of later new tabs. cur->shell is set before the restart
      // because ensureTerm starts whatever it holds.
      if (termShellPick != cur->shell) {
        cur->shell = termShellPick;
        shellIdx = termShellPick;
        restartTerm();
      }
      if (cur->state == "已退出" && f.key("restart").plainButton("重启").clicked()) restartTerm();
      f.key("new");
      if (look::iconButton(f, "new", "新建", "新建一个终端（Ctrl+Shift+`）", th.textMuted)) newTerm();
      // Not offered for a single tab, which ensureTerm would replace at once.
      if (terms.size() >= 2) {
        f.key("stop");
        if (look::iconButton(f, "stop", "关闭", "关闭当前终端", th.textMuted)) closeTerm(termIdx);
      }
      f.key("refresh");
      if (look::iconButton(f, "refresh", "重启", "重启当前终端", th.textMuted)) restartTerm();
    }).padding(2, 8).gap(6).alignItems(kit::Align::Center).border(kit::Insets(0, 0, 1, 0), th.border).fillWidth();
    if (cur->t) {
      // Polled on each draw, after the header was built, so the extra restart button appears from
      // the next frame. The ended terminal stays visible.
      if (cur->t->Exited()) cur->state = "已退出";
      termLook look;
      look.font.family = applied.FontFamily.empty() ? "monospace" : applied.FontFamily;
      look.font.size = applied.FontSize;
      look.fg = look.cursor = th.text;
      look.bg = th.background;
      look.palette = kestrava::look::TerminalPalette(th.dark);
      look.selection = th.selection;
      look.scrollbar = th.scrollbar;
      f.key(cur->id).column([&] {
        kit::Element view = terminalElement(f, cur->t, look);
        termView = view.id();
        view.grow().fillWidth().accessibleName(i18n::T("panel.terminal"));
      }).grow().fillWidth().padding(4, 8).background(look.bg);
      return;
    }
    f.key("status").column([&] {
      f.text(cur->state).fontSize(look::uiText(12)).textColor(th.textMuted);
      size_t at = 0;
      // Draws one text per nonempty line. For "a\n\nb" it draws "a" at 0, skips the empty line at
      // 2, draws "b" at 3 and ends with at = 5. The offset as key keeps equal lines apart.
      while (at <= cur->msg.size()) {
        size_t nl = cur->msg.find('\n', at);
        if (nl == std::string::npos) nl = cur->msg.size();
        if (nl > at) {
          f.key(int64_t(at)).text(std::string_view(cur->msg).substr(at, nl - at)).fontSize(look::uiText(12)).textColor(th.danger).singleLine();
        }
        at = nl + 1;
      }
    }).grow().padding(10, 12).gap(4);
  }).fillWidth().fillHeight();
}

// Shows the terminal tab, and a second call leaves it shown. A height under 240 becomes 260; a
// larger one is kept. The shell itself starts when the view is drawn.
void App::ToggleTerminal() {
  panel = true;
  panelTab = 3;
  if (panelH < 240) panelH = 260;
  refresh();
}

}  // namespace kestrava::app
