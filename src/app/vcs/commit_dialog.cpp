// The commit dialog: the changed files with ticks, a message, and the commit of exactly the
// ticked files on a worker.
#include <algorithm>

#include "app/app.h"
#include "app/views/dialog.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"

namespace kestrava::app {

namespace {

using i18n::T;

// True for an empty text as well. The range from tab to carriage return also covers line feed,
// vertical tab and form feed; a wider space such as U+3000 counts as text.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Shows the name first and its folder after it, muted: "src/a/b.go" gives "b.go" and "src/a", and
// a file at the root has no folder text. The path is the row's key, so it must be unique in
// commitFiles.
void fileRow(App& a, kit::Frame& f, const std::string& rel) {
  const std::string& code = a.commitCode[rel];
  const size_t slash = rel.rfind('/');
  f.key(rel)
      .row([&] {
        // The box is handed the commitSel entry itself, the one confirmCommit reads later.
        f.key("tick").checkBox(a.commitSel[rel]).accessibleName(rel);
        f.text(gitBadge(code))
            .width(16)
            .noShrink()
            .fontSize(look::uiText(10))
            .textColor(gitColor(a.th, code));
        f.text(slash == std::string::npos ? rel : rel.substr(slash + 1))
            .fontSize(look::uiText(12))
            .textColor(a.th.text)
            .singleLine();
        f.box().grow();
        if (slash != std::string::npos)
          f.text(rel.substr(0, slash)).fontSize(look::uiText(10)).textColor(a.th.textMuted).singleLine();
      })
      .fillWidth()
      .gap(6)
      .alignItems(kit::Align::Center);
}

void commitBody(App& a, kit::Frame& f) {
  f.key("commitTicks")
      .row([&] {
        // Both buttons are handled before the rows are built, so the rows below already show the
        // new ticks in this pass.
        if (f.key("commitAll").plainButton(T("commit.selectAll")).clicked())
          for (auto& [_, on] : a.commitSel) on = true;
        if (f.key("commitNone").plainButton(T("commit.selectNone")).clicked())
          for (auto& [_, on] : a.commitSel) on = false;
      })
      .fillWidth()
      .gap(8)
      .alignItems(kit::Align::Center);
  f.key("commitFiles")
      .scroll(kit::Axis::Vertical, [&] {
        f.column([&] {
           for (const std::string& rel : a.commitFiles) fileRow(a, f, rel);
         })
            .fillWidth()
            .gap(2);
      })
      .fillWidth()
      .height(240);
  f.key("commitMessage").element([&](kit::Element box) {
    // The field takes the keyboard in the first pass that builds it, each time the dialog opens.
    bool& built = box.state<bool>();
    auto field = dialogField(f, f.key("commitField").textField(a.commitMsg, {.focus = !built}))
                     .fillWidth()
                     .fontSize(look::uiText(13))
                     .accessibleName(T("dialog.commit"));
    built = true;
    // Submitting the field goes the same way as the commit button, closing the dialog from within
    // its own body.
    if (field.submitted()) a.confirmCommit();
  }).fillWidth();
}

}  // namespace

// Rebuilds the dialog's data from the git state held in gst, so ticks and message of an earlier
// opening are dropped and each listed file starts ticked. The list is a snapshot: later changes to
// gst do not alter it while the dialog is open.
void App::OpenCommit() {
  if (!gst.info.OK) return alert("Git", "当前工作区不是 git 仓库，或者没有安装 git");
  if (gst.info.Dirty == 0) return alert("Git", "没有需要提交的改动");
  commitFiles.clear();
  commitSel.clear();
  commitCode.clear();
  for (const auto& [path, code] : gst.info.Files) {
    auto rel = git::relativePath(root, path);
    // A path that cannot be expressed relative to root is left out, so the list can be shorter
    // than gst.info.Files.
    if (!rel) continue;
    commitFiles.push_back(*rel);
    commitSel[*rel] = true;
    commitCode[*rel] = code;
  }
  // Only the list is sorted; ticks and codes are looked up by path, so they need no matching
  // order.
  std::sort(commitFiles.begin(), commitFiles.end());
  commitMsg.clear();
  commitOpen = commitDlg = true;
  refresh();
}

int64_t App::commitChecked() const {
  return std::count_if(commitFiles.begin(), commitFiles.end(), [&](const std::string& rel) {
    // find instead of [], which would insert and so cannot be used in a const method; a file
    // without an entry counts as unticked.
    const auto it = commitSel.find(rel);
    return it != commitSel.end() && it->second;
  });
}

void App::commitDialog(kit::Frame& f) {
  if (!commitOpen) return;
  auto close = [this] { commitOpen = false; };
  dialogSpec d;
  d.title = T("dialog.commit");
  // Counted before the body runs, so a tick changed in this pass reaches the summary in the next
  // one.
  d.subtitle = Sprintf(T("commit.summary"), gst.info.Branch, commitChecked(), int64_t(commitFiles.size()));
  d.width = 560;
  d.body = [&] { commitBody(*this, f); };
  d.buttons = {{.label = std::string(T("dialog.commitAction")), .primary = true, .disabled = false,
                .click = [this] { confirmCommit(); }},
               {.label = std::string(T("dialog.cancel")), .primary = false, .disabled = false, .click = close}};
  d.onClose = close;
  showDialog(f, commitOpen, commitDlg, d);
  // commitOpen was true on entry, so false here means that the dialog closed during this very
  // pass, and the editor is asked to take the focus once.
  if (!commitOpen) focusEditorSoon();
}

void App::confirmCommit() {
  std::vector<std::string> ticked;
  for (const std::string& rel : commitFiles)
    if (commitSel[rel]) ticked.push_back(rel);
  // Returns before commitOpen is cleared, so the dialog stays up with its message and ticks.
  if (ticked.empty()) return alert("Git", "没有勾选任何文件");
  // git refuses a message of blanks; any other message goes as typed.
  const std::string message = blank(commitMsg) ? "更新" : commitMsg;
  commitOpen = false;
  refresh();
  // The worker gets its own folder, file list, message and git functions, so it does not read
  // members that may change while git runs.
  Go([this, folder = root, ticked = std::move(ticked), message, stage = gitRun.stage, commit = gitRun.commit] {
    std::string text;
    // The commit is tried only when staging succeeded, and both steps get the same list, so
    // unticked files are not passed to either.
    if (auto added = stage(folder, ticked); !added)
      text = "git add 失败：" + added.error().Text();
    else if (auto made = commit(folder, message, ticked); !made)
      text = "git commit 失败：" + made.error().Text();
    else
      text = Sprintf("已提交 %d 个文件：%s", int64_t(ticked.size()), message);
    post([this, text = std::move(text)] {
      // The kind is read off the text: both failures start with "git ", while success starts with
      // "已提交", even when the commit message itself begins with "git ". Rewording these texts must
      // keep that difference.
      pushOut({text, text.starts_with("git ") ? task::OutError : task::OutSuccess, std::nullopt, {}});
      showOutputPage();
      refreshGit();
      refresh();
    });
  });
}

}  // namespace kestrava::app
