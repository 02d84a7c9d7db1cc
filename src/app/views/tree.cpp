// The project tree: the sidebar's card with its tool buttons, the workspace's folders as
// rows (only those in view are built), selection by click, and revealing the active file.
#include <chrono>
#include <cmath>
#include <memory>

#include "app/app.h"
#include "app/shell/paths.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "i18n/catalog.h"
#include "look/file_icons.h"
#include "look/icons.h"
#include "look/ui_scale.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::DecodeRune(s, i);
    if (d.rune == utf8::RuneError && d.size == 1)
      out.push_back(s[i]);  // a byte that is no character stays as it is
    else
      utf8::AppendRune(out, unicode::ToUpper(d.rune));
    i += size_t(d.size);
  }
  return out;
}

bool lineIs(const App& a, const treeLine& l, std::string_view path) {
  const std::string& folder = a.treeFolders[l.folder];
  const std::string& name = l.entry->name;
  const size_t sep = folder == "/" ? 0 : 1;
  return path.size() == folder.size() + sep + name.size() && path.starts_with(folder) &&
         (sep == 0 || path[folder.size()] == '/') && path.ends_with(name);
}

// Written in place: copying a temporary in stalls on reading back its fresh stores, and
// this runs for every visible row on every pass.
void addLine(std::vector<treeLine>& lines, uint32_t folder, const dirEntry& e, int depth, bool* cell) {
  treeLine& l = lines.emplace_back();
  l.folder = folder;
  l.entry = &e;
  l.depth = depth;
  l.cell = cell;
}

// Every row is as high as a line of the name's text plus the row's padding (the 14-pixel
// file icon at the least), so the list can place rows without building them.
float rowHeight(kit::Frame& f) {
  kit::TextStyle s;
  s.family = f.theme().fontFamily;
  s.size = look::uiText(12);
  return std::ceil(std::max(f.shaper().metrics(s).height(), 14.f)) + 2;
}

}  // namespace

void App::sidebarPanel(kit::Frame& f) {
  f.key("tree")
      .column([&] {
        f.key("treeHeader")
            .row([&] {
              f.text(i18n::T("view.rail.project")).fontSize(look::uiText(11)).fontWeight(700).textColor(th.textMuted);
              f.box().grow();
              auto tool = [&](std::string_view icon, std::string_view tip) {
                f.key(icon);
                return look::iconButtonEl(f, icon, "", i18n::T(tip), th.textMuted);
              };
              if (tool("locate", "view.locate").clicked()) RevealActive();
              if (auto plus = tool("plus", "view.newEntry"); plus.clicked()) openPop(plus, addEntries());
              if (tool("refresh", "view.refreshTree").clicked()) Refresh();
              if (tool("collapse", "view.collapseAll").clicked()) CollapseAll();
              if (tool("expand", "view.expandAll").clicked()) ExpandAll();
            })
            .padding(6, 8)
            .gap(4)
            .alignItems(kit::Align::Center)
            .border(kit::Insets(0, 0, 1, 0), th.border);
        f.key("treeName")
            .row([&] {
              f.text(upper(sys::BaseName(root))).fontSize(look::uiText(11)).textColor(th.textMuted).singleLine();
            })
            .padding(4, 10)
            .alignItems(kit::Align::Center);
        treeRows(f);
        f.key("treeFooter")
            .row([&] { f.text(root).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine(); })
            .padding(4, 10)
            .border(kit::Insets(1, 0, 0, 0), th.border);
      })
      .fillWidth()
      .fillHeight()
      .radius(th.cornerRadius)
      .background(th.surface)
      .clip();
}

void App::treeRows(kit::Frame& f) {
  treeLines.clear();
  treeActive = activePath();
  if (root.empty())
    treeFolders.clear();
  else
    treeNode(root, 0);
  if (revealPending) {
    for (size_t i = 0; i < treeLines.size(); i++)
      if (lineIs(*this, treeLines[i], revealPath)) {
        revealPending = false;
        treeList.reveal(int(i));
        break;
      }
  }
  f.key("treeRows")
      .list(int(treeLines.size()), rowHeight(f), treeList,
            [&](int i) {
              const treeLine l = treeLines[size_t(i)];
              const std::string& name = l.entry->name;
              const std::string path = childPath(treeFolders[l.folder], name);
              if (l.cell) {
                // Its rows follow in the next pass, which the click brings in this frame.
                if (treeRow(f, path, name, l.depth, true, *l.cell)) {
                  *l.cell = !*l.cell;
                  refresh();
                }
              } else if (treeRow(f, path, name, l.depth, false, false)) {
                Go([this, path] { OpenFile(path); });
              }
            })
      .height(0)  // the card's room, never the rows' height, decides its height
      .grow()
      .fillWidth();
}

void App::treeNode(const std::string& folder, int depth) {
  // The folder strings of the last walk are written over, so a pass allocates nothing
  // for folders it has seen before.
  if (depth == 0) treeFolderCount = 0;
  const auto fi = uint32_t(treeFolderCount++);
  if (fi == treeFolders.size()) treeFolders.emplace_back();
  // Folders below the root are joined from cleaned parts already.
  if (depth == 0)
    treeFolders[fi] = sys::CleanPath(folder);
  else
    treeFolders[fi].assign(folder);
  for (const dirEntry& e : entries(folder)) {
    if (e.dir) {
      if (hiddenTreeFolder(e.name)) continue;
      std::string& path = treePath_;
      path.assign(treeFolders[fi]);
      if (path != "/") path.push_back('/');
      path.append(e.name);
      bool& cell = folderOpen(path);
      addLine(treeLines, fi, e, depth, &cell);
      if (cell) treeNode(path, depth + 1);  // takes its copy of path before reusing it
    } else if (!hiddenTreeFile(e.name)) {
      addLine(treeLines, fi, e, depth, nullptr);
    }
  }
  if (depth == 0) treeFolders.resize(treeFolderCount);
}

bool App::treeRow(kit::Frame& f, const std::string& path, std::string_view name, int depth, bool folder,
                  bool isOpen) {
  const bool active = !path.empty() && path == treeActive;
  const auto it = sel.find(path);
  // A lone selected file shows as the active row once it opens.
  const bool selected = it != sel.end() && it->second && (folder || sel.size() > 1);
  const std::string code = gitCode(path);
  kit::Color highlight{}, label = th.text;
  if (selected) {
    highlight = th.accent.withAlpha(0.3);
  } else if (active) {
    highlight = th.accent.withAlpha(0.16);
    label = th.accent;
  } else if (!code.empty()) {
    label = gitColor(th, code);
  }
  auto row = f.key(path)
                 .button([&] {
                   // A transparent one would paint nothing: most rows go without it.
                   if (highlight.a != 0)
                     f.box().absolute({.left = 0, .top = 0, .right = 0, .bottom = 0}).background(highlight).radius(3);
                   if (depth > 0) f.box().width(12.f * float(depth)).noShrink();
                   if (folder) {
                     auto chevron = f.key("chevron")
                                        .box([&] { look::icon(f, "chevron", 10, th.textMuted); })
                                        .width(11)
                                        .noShrink()
                                        .alignItems(kit::Align::Center);
                     chevron.rotate(chevron.animate("chevron", isOpen ? 90.f : 0.f, 140ms, kit::Easing::EaseOut))
                         .translate(0, 2);
                   } else {
                     f.box().width(11).noShrink();
                   }
                   look::fileIcon(f, name, folder);
                   f.text(name).fontSize(look::uiText(12)).textColor(label).singleLine();
                   if (const std::string_view badge = gitBadge(code); !badge.empty())
                     f.text(badge).fontSize(look::uiText(10)).textColor(gitColor(th, code)).noShrink();
                 })
                 .direction(kit::Axis::Horizontal)
                 .fillWidth()
                 .fillHeight()
                 .padding(1, 4)
                 .gap(3)
                 .radius(3)
                 .justify(kit::Justify::Start)
                 .alignItems(kit::Align::Center)
                 .cursor(kit::CursorShape::PointingHand);
  if (row.rightClicked()) openPop(row, treeEntries(path, folder));
  if (!row.clicked()) return false;
  const kit::Mods mods = f.clickModifiers();
  if (mods & kit::ModCtrl) {
    if (it != sel.end() && it->second)
      sel.erase(it);
    else
      sel[path] = true;
    selAnchor = path;
    refresh();
    return false;
  }
  if (mods & kit::ModShift) {
    selectRange(path, visiblePaths());
    refresh();
    return false;
  }
  sel.clear();
  sel[path] = true;
  selAnchor = path;
  return true;
}

std::string App::activePath() {
  const Doc* d = doc();
  return d ? sys::CleanPath(d->path) : std::string();
}

void App::RevealActive() {
  const Doc* d = doc();
  if (!d || root.empty()) return;
  const std::string r = sys::CleanPath(root), p = sys::CleanPath(d->path);
  if (!within(r, p)) return;
  for (std::string dir = sys::DirName(p); within(r, dir); dir = sys::DirName(dir)) {
    folderOpen(dir) = true;
    if (dir == r) break;
  }
  revealPath = p;
  revealPending = true;
  refresh();
}

void App::CollapseAll() {
  auto collapse = [this] {
    for (auto& [path, cell] : open)
      if (cell) *cell = false;
  };
  if (win)
    post(collapse);
  else
    collapse();
}

}  // namespace kestrava::app
