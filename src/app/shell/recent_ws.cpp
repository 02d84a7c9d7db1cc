// The recent workspaces as the palette and the welcome screen offer them.
#include "app/app.h"
#include "settings/recent.h"
#include "sys/path.h"

namespace kestrava::app {

void App::OpenRecent() {
  const auto list = settings::loadRecent();
  if (list.empty()) {
    alert("最近项目", "还没有打开过任何项目");
    return;
  }
  paletteState p;
  p.open = true;
  p.recent = true;
  for (size_t i = 0; i < list.size(); i++)
    p.refsAll.push_back({.Kind = 0, .Path = list[i].Path, .Label = sys::BaseName(list[i].Path),
                         .Hint = list[i].Path, .Idx = int64_t(i)});
  p.items = p.refsAll;
  // Built whole in a local and then moved over pal, so nothing of an earlier palette state
  // remains.
  pal = std::move(p);
  refresh();
}

std::vector<recentEntry> App::recentEntries() const {
  std::vector<recentEntry> out;
  // The list is loaded anew on each call; nothing is cached here.
  for (const auto& r : settings::loadRecent()) out.push_back({r.Path, sys::BaseName(r.Path), r.Path});
  return out;
}

void App::switchWorkspace(const std::string& folder) {
  switchRoot(folder);
  // When win is unset the root still switches and only the refresh is skipped.
  if (win) refresh();
}

}  // namespace kestrava::app
