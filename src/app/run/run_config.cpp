// Run configurations in the workbench: the workspace's list, its file "run-%x.json" in the
// configuration folder, and the dialog that edits it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/app.h"
#include "app/views/dialog.h"
#include "base/sha1.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/path.h"
#include "task/trim.h"

namespace kestrava::app {
namespace {

// Keeps the workspace's configurations in cfgs and lets the dialog edit cfgDlg.draft, a copy of
// the active one. While the dialog stays open, each frame ends by writing the draft into the
// active entry. Code that changes cfgs.Active must therefore load the draft from the new entry as
// well, or the old fields would overwrite it. Save goes to disk through commitCfg and saveConfig,
// and Cancel drops the edits through loadConfig.
Result<void> writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    // A signal that arrives before any byte was written is not a failure, so the same bytes are
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(std::string("写入失败：") + std::strerror(errno));
    // write may accept only a part; the loop continues with the rest.
    s.remove_prefix(size_t(n));
  }
  return Ok();
}

}  // namespace

using i18n::T;

// An empty path means there is nowhere to keep the file: loadConfig then stays with the default
// list and saveConfig does nothing.
std::string App::configPath() {
  const std::string dir = sys::sessionDir();
  if (root.empty() || dir.empty()) return {};
  // The root exactly as held: on Linux two folders that differ in case are two workspaces.
  return sys::JoinPath(dir, "run-" + base::Sha1Hex(root, 6) + ".json");
}

void App::loadConfig() {
  // The default is set before the file is tried, so without a readable file the list of the
  // previous workspace does not remain.
  cfgs = {{task::defaultConfig()}, 0};
  const std::string path = configPath();
  if (path.empty()) return;
  if (auto text = sys::ReadFile(path)) cfgs = task::readConfigsFile(*text);
}

void App::saveConfig() {
  const std::string path = configPath();
  if (path.empty()) return;
  if (!sys::MakeDirs(sys::DirName(path), 0755)) return;
  const std::string bytes = task::writeConfigsFile(cfgs);
  // Whole or not at all: a crash midway must not leave a truncated list.
  (void)sys::WriteFileAtomic(path, [&](int fd) -> Result<void> {
    // When cfgFill is set, it writes the content in place of writeAll, inside the same atomic
    // write.
    if (cfgFill) return cfgFill(fd, bytes);
    return writeAll(fd, bytes);
  });
}

// With the root "/w", a blank folder gives "/w", " sub " gives "/w/sub", and "/tmp" stays as it
// is.
std::string App::cfgWorkDir(const task::runConfig& c) {
  const std::string w(task::trimSpace(c.WorkDir));
  if (w.empty()) return root;
  if (w.starts_with('/')) return w;
  return sys::JoinPath(root, w);
}

// Repairs an empty list or an index out of range before answering, so the reference is valid on
// return. It points into cfgs.Configs and must not be kept across an insertion, a removal or a
// reload.
task::runConfig& App::activeCfg() {
  if (cfgs.Configs.empty()) cfgs = {{task::defaultConfig()}, 0};
  if (cfgs.Active < 0 || cfgs.Active >= int64_t(cfgs.Configs.size())) cfgs.Active = 0;
  return cfgs.Configs[size_t(cfgs.Active)];
}

void App::OpenRunConfigs() {
  cfgDlg.draft = cfgs.Configs.empty() ? task::defaultConfig() : activeCfg();
  cfgDlg.open = cfgDlg.dlg = true;
  refresh();
}

void App::commitCfg() {
  // The draft is stored first so that the defaults for blank names and programs below reach the
  // last edits too.
  activeCfg() = cfgDlg.draft;
  for (auto& c : cfgs.Configs) {
    if (task::trimSpace(c.Name).empty()) c.Name = "未命名";
    if (task::trimSpace(c.Program).empty()) c.Program = ".";
  }
  saveConfig();
}

void App::deleteActiveCfg() {
  // The list never becomes empty here: deleting the only entry puts the default in its place.
  if (cfgs.Configs.size() < 2) {
    cfgs = {{task::defaultConfig()}, 0};
  } else {
    // Called for its repair of cfgs.Active, which the erase below uses as a position.
    activeCfg();
    cfgs.Configs.erase(cfgs.Configs.begin() + cfgs.Active);
    // Deleting entry 2 of 0 to 2 makes 1 active; deleting entry 0 keeps index 0, now the former
    // second entry.
    cfgs.Active = std::min<int64_t>(cfgs.Active, int64_t(cfgs.Configs.size()) - 1);
  }
  cfgDlg.draft = activeCfg();
}

void App::runConfigDialog(kit::Frame& f) {
  if (!cfgDlg.open) return;
  auto cancel = [this] {
    cfgDlg.open = false;
    loadConfig();
  };
  dialogSpec d;
  d.title = T("dialog.runConfig");
  d.width = 600;
  d.body = [&] { runConfigBody(f); };
  d.footer = [&] {
    if (f.key("new").plainButton(T("run.new")).clicked()) {
      task::runConfig c;
      c.Name = T("run.new");
      c.Program = ".";
      cfgs.Configs.push_back(c);
      cfgs.Active = int64_t(cfgs.Configs.size()) - 1;
      cfgDlg.draft = c;
    }
    if (f.key("copy").plainButton(T("run.copy")).clicked()) {
      // The copy is taken from the draft, which holds the fields as edited, and becomes the active
      // entry at once.
      task::runConfig c = cfgDlg.draft;
      c.Name = std::string(task::trimSpace(c.Name)) + " " + std::string(T("run.copySuffix"));
      cfgs.Configs.push_back(c);
      cfgs.Active = int64_t(cfgs.Configs.size()) - 1;
      cfgDlg.draft = c;
    }
    if (f.key("delete").plainButton(T("run.delete")).clicked()) deleteActiveCfg();
  };
  d.buttons = {{.label = std::string(T("dialog.save")), .primary = true, .disabled = false,
                .click = [this] {
                  commitCfg();
                  cfgDlg.open = false;
                }},
               {.label = std::string(T("dialog.cancel")), .primary = false, .disabled = false, .click = cancel}};
  d.onClose = cancel;
  // The result must be looked at afterwards: once Cancel has reloaded the list, writing the draft
  // back would restore the dropped edits.
  showDialog(f, cfgDlg.open, cfgDlg.dlg, d);
  // Edits count at once; Cancel and dismissal reload the file.
  if (cfgDlg.open) activeCfg() = cfgDlg.draft;
  // The dialog was open on entry, so this is reached only in the frame that closes it.
  if (!cfgDlg.open) focusEditorSoon();
}

void App::runConfigBody(kit::Frame& f) {
  f.row([&] {
     for (size_t i = 0; i < cfgs.Configs.size(); i++) {
       const auto& c = cfgs.Configs[i];
       const bool on = int64_t(i) == cfgs.Active;
       // The index is the key, so entries with equal names remain separate buttons.
       auto b = on ? f.key(int64_t(i)).primaryButton(c.Name.empty() ? T("run.unnamed") : std::string_view(c.Name))
                   : f.key(int64_t(i)).plainButton(c.Name.empty() ? T("run.unnamed") : std::string_view(c.Name));
       b.selected(on);
       if (b.clicked()) {
         cfgs.Active = int64_t(i);
         cfgDlg.draft = cfgs.Configs[i];
       }
     }
   })
      .gap(4)
      .fillWidth();
  // The same string is the label's translation key and the field's widget key, so each field needs
  // its own.
  auto field = [&](std::string_view key, std::string& value) {
    dialogRow(f, T(key), [&] { dialogField(f, f.key(key).textField(value).fontSize(look::uiText(13)).grow()); })
        .fillWidth();
  };
  field("run.name", cfgDlg.draft.Name);
  field("run.program", cfgDlg.draft.Program);
  field("run.args", cfgDlg.draft.Args);
  f.text(T("run.argsHint")).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine();
  field("run.workdir", cfgDlg.draft.WorkDir);
  dialogRow(f, "", [&] {
    f.key("stop").toggle(cfgDlg.draft.StopOnEntry).accessibleName(T("run.stopOnEntry"));
    f.text(T("run.stopOnEntry")).fontSize(look::uiText(11)).textColor(th.textMuted).singleLine();
  });
  f.text(T("run.env")).fontSize(look::uiText(11)).textColor(th.textMuted).singleLine();
  // The text stays as typed; goRun turns it into variables when it builds the command.
  dialogField(f, f.key("env").textField(cfgDlg.draft.Env, {.multiLine = true}).fillWidth().height(84))
      .fontSize(look::uiText(12));
}

}  // namespace kestrava::app
