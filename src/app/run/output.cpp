// The output panel: the workbench's message log, the one command it runs at a time (start,
// streaming, summary), jumping to a line's source location, and the toggle of the panel.
#include "app/run/output.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <filesystem>

#include "app/app.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "sys/path.h"

namespace kestrava::app {

using namespace std::chrono_literals;

std::string tempFolder() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

std::string clockText(std::chrono::system_clock::time_point t) {
  std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  return Sprintf("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

kit::Color outColour(const kit::Theme& th, task::OutKind k) {
  switch (k) {
    case task::OutCommand: return th.textMuted;
    case task::OutHeader: return th.accent;
    case task::OutError: return th.danger;
    case task::OutWarning: return th.warning;
    case task::OutSuccess: return th.success;
    default: return th.text;
  }
}

void App::appendOut(std::string_view text) { pushOut(task::parseOutLine(text)); }

void App::appendProgramOut(std::string_view text) {
  task::OutLine l = task::parseOutLine(text);
  l.Program = true;
  pushOut(std::move(l));
}

void App::pushOut(task::OutLine line) {
  out.push_back(std::move(line));
  if (out.size() <= kOutMax) return;
  const auto drop = int64_t(out.size() - kOutMax);
  out.erase(out.begin(), out.begin() + drop);
  // The selection stays on its own line, or goes with it.
  if (outSel >= 0) outSel = outSel >= drop ? outSel - drop : -1;
}

void App::startTask(const std::string& label, const std::string& program, const std::vector<std::string>& args) {
  if (root.empty()) return;
  startTaskIn(label, root, nullptr, program, args);
}

void App::startTaskIn(const std::string& label, const std::string& folder,
                      const std::map<std::string, std::string>* env, const std::string& program,
                      const std::vector<std::string>& args) {
  const std::string dir = folder.empty() ? tempFolder() : folder;
  if (running && run) {
    run->Stop();
    // The replaced command's end is silent; an install it was must not be reported by the next.
    installLang.clear();
  }
  panel = true;
  panelTab = 0;
  if (panelH < 80) panelH = 168;
  runStart = std::chrono::system_clock::now();
  out.push_back({"$ " + label, task::OutCommand, std::nullopt, runStart});
  std::vector<std::string> entries;
  if (env)
    for (const auto& [name, value] : *env) entries.push_back(name + "=" + value);
  auto t = task::StartWith(dir, entries, program, args);
  if (!t) {
    appendOut(t.error().Text());
    running = false;
    installLang.clear();
    refresh();
    return;
  }
  run = *t;
  running = true;
  refresh();
  Go([this, t = *t] { pump(t); });
}

void App::startInstallTask(const lsp::Language& lang) {
  if (lang.Install.Tool.empty()) return;
  dropProbeCache();
  const std::string label = lang.Name + " · " + std::string(i18n::T("settings.langs.install"));
  startTaskIn(label, "", nullptr, lang.Install.Tool, lang.Install.Args);
  // Marked only once started, so that the replacement step above cannot clear it.
  if (running) installLang = lang.ID;
}

void App::pump(std::shared_ptr<task::Task> t) {
  // Lines posted and not yet applied. A batch with at least kOutMax posted lines after it
  // would be dropped by them, as would every line shown now: a UI thread that has fallen
  // that far behind a fast child skips it, and the panel ends as if it had been appended
  // (frames in between show the older lines a little longer instead).
  auto behind = std::make_shared<std::atomic<size_t>>(0);
  std::vector<std::string> batch;
  batch.reserve(kOutBatch);
  auto flush = [&] {
    if (batch.empty()) return;
    // Classified here, which the UI thread then need not do; the received texts go straight
    // back to the reader.
    std::vector<task::OutLine> parsed;
    parsed.reserve(batch.size());
    for (const std::string& l : batch) {
      parsed.push_back(task::parseOutLine(l));
      parsed.back().Program = true;
    }
    t->Recycle(batch);  // which empties the batch
    *behind += parsed.size();
    post([this, behind, lines = std::move(parsed)]() mutable {
      if (behind->fetch_sub(lines.size()) - lines.size() >= kOutMax) return;
      for (task::OutLine& l : lines) pushOut(std::move(l));  // as appendProgramOut, classified
    });
  };
  auto tick = std::chrono::steady_clock::now() + kOutTick;
  for (;;) {
    // the lines waiting are taken together, as many as the batch has room for
    const PopStatus p = t->Lines.PopSomeUntil(batch, kOutBatch - batch.size(), tick);
    if (p == PopStatus::Value) {
      if (batch.size() >= kOutBatch) flush();
    } else if (p == PopStatus::TimedOut) {
      flush();
      tick = std::max(tick + kOutTick, std::chrono::steady_clock::now());
    } else {
      flush();
      t->Wait();  // the exit state is known once the child has been collected
      post([this, t] { finishTask(t); });
      return;
    }
  }
}

void App::finishTask(const std::shared_ptr<task::Task>& t) {
  if (t != run) return;
  running = false;
  run = nullptr;
  const int code = t->ExitCode();
  Logf("command %q exited %d, %d lines", t->Name, code, int64_t(out.size()));
  std::string suffix;
  if (runStart != std::chrono::system_clock::time_point{})
    suffix = " · " + task::fmtDur(std::chrono::system_clock::now() - runStart);
  if (t->Stopped())
    out.push_back({"⏹ " + std::string(i18n::T("panel.taskStopped")) + suffix, task::OutWarning, {}, {}});
  else if (code != 0)
    out.push_back({"✕ " + Sprintf(i18n::T("panel.taskExit"), code) + suffix, task::OutError, {}, {}});
  else
    out.push_back({"✔ " + std::string(i18n::T("panel.taskDone")) + suffix, task::OutSuccess, {}, {}});
  finishInstall(code);
  refresh();
}

void App::finishInstall(int code) {
  if (installLang.empty()) return;
  const std::string id = std::move(installLang);
  installLang.clear();
  dropProbeCache();
  auto lang = lsp::LangByID(id);
  if (!lang) return;
  if (code != 0) {
    out.push_back({"✕ " + Sprintf(i18n::T("settings.langs.installFail"), lang->Name), task::OutError, {}, {}});
    return;
  }
  restartLSPLang(id);
  out.push_back({"✔ " + Sprintf(i18n::T("settings.langs.installDone"), lang->Name), task::OutSuccess, {}, {}});
}

void App::StopTask() {
  if (run) run->Stop();
}

void App::ClearOutput() {
  out.clear();
  outSel = -1;
  refresh();
}

void App::TogglePanel() {
  const bool wasOpen = panel;
  panel = !panel;
  if (wasOpen) focusEditorSoon();
  if (panel && panelH < 80) panelH = 168;
  saveSession();
  refresh();
}

void App::showOutputPage() {
  panel = true;
  panelTab = 0;
  if (panelH < 80) panelH = 168;
}

void App::jumpTo(const std::optional<task::SourceLoc>& loc) {
  if (!loc) return;
  std::string path = loc->Path;
  if (!path.starts_with("/")) path = sys::JoinPath(root, path);
  path = sys::CleanPath(path);
  post([this, path, line = int64_t(loc->Line), col = int64_t(loc->Col)] {
    auto r = loadDoc(path);
    if (!r) {
      alert("无法跳转", r.error().Text());
      return;
    }
    Doc& d = **r;
    if (!d.buf) return;
    const int64_t at = std::clamp<int64_t>(line - 1, 0, std::max<int64_t>(d.buf->LineCount() - 1, 0));
    std::string text = d.buf->Line(at);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    d.st.GoTo({at, std::clamp<int64_t>(col - 1, 0, int64_t(text.size()))});
    d.st.ScrollTo(int(at));
  });
}

}  // namespace kestrava::app
