// The history view as drawn: a header, the list of versions on the left, and the chosen
// version against the current text on the right.
#include <string>

#include "app/app.h"
#include "base/format.h"
#include "editor/diffview/diff_view.h"
#include "look/ui_scale.h"
#include "sys/path.h"

namespace kestrava::app {

namespace {

constexpr float kListWidth = 340;
// The lists are given a pitch of kRowHeight + kRowGap, 41, while histRow draws 40; the one left
// over is the gap between rows.
constexpr float kRowHeight = 40;
constexpr float kRowGap = 1;

// Whether a side editor of the comparison shows its find or go-to-line bar.
bool barOpen(const historyViewState& s) {
  // A blank comparison may still hold the diff of an earlier row. Its bars are not drawn, so they
  // must not keep Escape from closing the view.
  if (s.blank || !s.diff) return false;
  for (const auto& e : s.diff->eds)
    if (e && (e->find.open || e->goTo.open)) return true;
  return false;
}

}  // namespace

void App::historyView(kit::Frame& f) {
  historyViewState& s = histView;
  const bool local = s.mode == histLocal;
  // With a find or go-to-line bar open in a side editor, Escape leaves the view standing;
  // otherwise it closes the view and draws nothing more in this pass.
  if (f.shortcut({0, kit::Key::Escape}) && !barOpen(s)) {
    closeHistoryView();
    return;
  }
  f.key("history")
      .column([&] {
        f.key("head")
            .row([&] {
              // A folder's path is shown with a slash at the end, which tells it from a file.
              vcsHeaderStart(f, local ? "本地历史" : "Git 历史", shownPath(root, s.path) + (s.isDir ? "/" : ""));
              f.box().grow();
              if (f.key("histClose").plainButton("关闭（Esc）").clicked()) closeHistoryView();
            })
            .fillWidth()
            .padding(5, 10)
            .gap(8)
            .alignItems(kit::Align::Center)
            .border(kit::Insets{0, 0, 1, 0}, th.border);
        // The button just above may have closed the view in this same pass, so the body is skipped
        // at once.
        if (!s.open) return;
        f.key("body")
            .row([&] {
              f.key("list").column([&] { historyList(f); }).width(kListWidth).noShrink();
              f.box().width(1).background(th.border).noShrink();
              // A minimum width of 0 lets the comparison shrink below its content in a narrow
              // window, while the list keeps its 340; the clip cuts off what sticks out.
              f.key("compare").column([&] { historyCompare(f); }).grow().minWidth(0).clip();
            })
            .grow()
            .fillWidth()
            .alignItems(kit::Align::Stretch);
      })
      .fillWidth()
      .fillHeight();
}

void App::historyList(kit::Frame& f) {
  historyViewState& s = histView;
  const bool local = s.mode == histLocal;
  // Only the list of the current mode is filled, so the mode decides which one is counted.
  const int rows = int(local ? s.items.size() : s.commits.size());
  f.key("count")
      .row([&] {
        f.text(Sprintf("%d %s", rows, local ? "条快照" : "条提交"))
            .fontSize(look::uiText(10))
            .textColor(th.textMuted)
            .singleLine();
        f.box().grow();
        // The order of the conditions matters: the button is drawn for a single file with
        // snapshots whatever is selected, and the selection is checked only after a click, so a
        // click without a valid row does nothing.
        if (local && !s.isDir && rows > 0 && f.key("restore").plainButton("恢复这条").clicked() && s.sel >= 0 &&
            s.sel < rows) {
          // Copied and not referenced, so it stays valid if restoring changes s.items.
          const history::histItem it = s.items[size_t(s.sel)];
          restoreFromHistory(it.Path, it);
        }
      })
      .fillWidth()
      .padding(4, 8)
      .gap(6)
      .alignItems(kit::Align::Center);
  f.divider().fillWidth();
  // An error takes the place of the rows, and the note that there are no records appears only when
  // there is neither.
  if (!s.err.empty()) {
    f.key("err")
        .column([&] { f.text(s.err).fontSize(look::uiText(11)).textColor(th.danger).singleLine(); })
        .padding(8, 10);
  } else if (rows > 0) {
    if (local)
      histLocalRows(f);
    else
      histGitRows(f);
  } else {
    f.key("none")
        .column([&] { f.text("没有记录").fontSize(look::uiText(12)).textColor(th.textMuted); })
        .grow()
        .alignItems(kit::Align::Center)
        .justify(kit::Justify::Center);
  }
}

void App::historyCompare(kit::Frame& f) {
  historyViewState& s = histView;
  f.key("caption")
      .row([&] {
        if (!s.title.empty())
          f.key("title").text(s.title).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine();
        f.box().grow();
        if (!s.blank)
          f.key("legend").text("左：历史　右：当前").fontSize(look::uiText(10)).textColor(th.textMuted).singleLine();
      })
      .fillWidth()
      .padding(4, 10)
      .gap(8)
      .alignItems(kit::Align::Center);
  f.divider().fillWidth();
  // Covers no choice yet, a folder, and a version that could not be read; in the last case the
  // caption above carries the reason.
  if (s.blank) {
    f.key("hint")
        .column([&] {
          f.text(s.isDir ? "目录只列提交；点具体文件看差异" : "选一条看它和当前代码的差异")
              .fontSize(look::uiText(12))
              .textColor(th.textMuted)
              .wrap();  // a narrow window leaves the comparison little room
        })
        .grow()
        .alignItems(kit::Align::Center)
        .justify(kit::Justify::Center);
    return;
  }
  // fillHistDiff stores the diff before it clears blank, so past the return above there is a state
  // to dereference.
  editor::DiffView(f, *s.diff).grow(1).fillWidth();
}

// The frame shared by git and local rows; lines draws the text inside it. The index is part of the
// key, so rows stay distinct.
void App::histRow(kit::Frame& f, int i, const std::function<void()>& lines) {
  historyViewState& s = histView;
  const bool chosen = i == s.sel;
  auto row = f.key("histRow" + std::to_string(i))
                 .button([&] {
                   f.row([&] {
                      // A row that is not chosen still gets the bar, in the default colour, so its
                      // text starts at the same place as in the chosen row.
                      f.box().width(2).height(24).radius(1).background(chosen ? th.accent : kit::Color{}).noShrink();
                      f.column([&] { lines(); }).grow().minWidth(0).gap(1);
                    })
                       .fillWidth()
                       .gap(8)
                       .alignItems(kit::Align::Center);
                 })
                 .fillWidth()
                 .height(kRowHeight)
                 .padding(0, 6)
                 .radius(4)
                 .cursor(kit::CursorShape::PointingHand)
                 .background(chosen ? th.hoveredSurface : kit::Color{});
  if (!row.clicked()) return;
  // Set before the preview, which reads s.sel to find its version. In a folder the preview returns
  // at once, so a click only marks the row.
  s.sel = i;
  previewHistorySel();
  refresh();
}

void App::histGitRows(kit::Frame& f) {
  historyViewState& s = histView;
  f.key("commits")
      .list(int(s.commits.size()), kRowHeight + kRowGap, s.list, [&](int i) {
        const git::LogEntry& c = s.commits[size_t(i)];
        histRow(f, i, [&] {
          f.text(c.Subject).fontSize(look::uiText(12)).textColor(th.text).singleLine();
          f.text(Sprintf("%s  %s  %s", c.Hash, c.Author, c.When)).fontSize(10).textColor(th.textMuted).singleLine();
        });
      })
      .grow()
      .fillWidth()
      .padding(4);
}

void App::histLocalRows(kit::Frame& f) {
  historyViewState& s = histView;
  f.key("snapshots")
      .list(int(s.items.size()), kRowHeight + kRowGap, s.list, [&](int i) {
        const history::histItem& it = s.items[size_t(i)];
        histRow(f, i, [&] {
          std::string when = history::historyTime(it.Time);
          // A folder's rows come from different files, so the file name goes before the time; for
          // a single file it would be the same on each row.
          if (s.isDir) when = sys::BaseName(it.Path) + " · " + when;
          f.text(when).fontSize(look::uiText(12)).textColor(th.text).singleLine();
          f.text(localRowDetail(it)).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine();
        });
      })
      .grow()
      .fillWidth()
      .padding(4);
}

}  // namespace kestrava::app
