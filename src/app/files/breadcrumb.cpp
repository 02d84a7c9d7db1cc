// The path bar above the editor: the workspace folder and each folder down to the file,
// every folder a button that reveals it in the project tree, and for Markdown and SVG the
// preview switch at the right end.
#include "app/files/breadcrumb.h"

#include "app/app.h"
#include "app/shell/paths.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "sys/path.h"

namespace kestrava::app {

// Splits the path below root into one segment per component, each with the absolute path reached
// so far. With root "/w" and path "/w/src/a.cpp" the result is {src, /w/src} and {a.cpp,
// /w/src/a.cpp}. The result is never empty, which breadcrumb() relies on when it takes back().
std::vector<crumbSegment> crumbSegments(std::string_view root, std::string_view path) {
  const std::string clean = sys::CleanPath(path);
  std::vector<crumbSegment> out;
  if (!root.empty() && within(root, clean)) {
    std::string at = sys::CleanPath(root);
    // Skips root and the slash after it; for root "/" that slash is the root itself, so one
    // character goes. The min covers a path equal to root, where size + 1 would lie past the end
    // and substr would throw.
    const std::string_view rest = std::string_view(clean).substr(at == "/" ? 1 : std::min(at.size() + 1, clean.size()));
    for (size_t i = 0; i < rest.size();) {
      size_t j = rest.find('/', i);
      if (j == std::string_view::npos) j = rest.size();
      const std::string_view part = rest.substr(i, j - i);
      if (!part.empty() && part != ".") {
        at = sys::JoinPath(at, part);
        out.push_back({std::string(part), at});
      }
      i = j + 1;
    }
    if (!out.empty()) return out;
  }
  // An empty root, a path outside it or the root itself gives a single segment, so the bar shows
  // just the name, without folder buttons.
  out.push_back({sys::BaseName(clean), clean});
  return out;
}

void App::crumbButton(kit::Frame& f, std::string_view label, const std::function<void()>& action, kit::Color colour) {
  auto b = f.button([&] { f.text(label).fontSize(look::uiText(11)).singleLine(); })
               .padding(1, 3)
               .radius(3)
               .cursor(kit::CursorShape::PointingHand)
               .noShrink();
  // The hover state comes from the button just built, so its colours can only be set after that.
  const bool hover = b.hovered();
  b.background(hover ? th.hoveredSurface : kit::Color{});
  b.textColor(hover ? th.accent : colour);
  if (b.clicked()) action();
}

void App::breadcrumb(kit::Frame& f, Doc& d) {
  const auto segs = crumbSegments(root, d.path);
  const kit::Color muted = th.textMuted;
  auto sep = [&] { f.text("›").fontSize(look::uiText(11)).textColor(muted).noShrink(); };
  f.key("breadcrumb")
      .row([&] {
        if (!root.empty() && segs.size() > 1) {
          f.key("crumbRoot");
          crumbButton(f, sys::BaseName(root), [this, r = root] { revealDir(r); }, muted);
          sep();
        }
        for (size_t i = 0; i + 1 < segs.size(); i++) {
          f.key("crumb " + segs[i].path);  // the tree keys its rows by the bare path
          crumbButton(f, segs[i].name, [this, p = segs[i].path] { revealDir(p); }, muted);
          sep();
        }
        f.text(segs.back().name).fontSize(look::uiText(11)).textColor(th.text).singleLine();
        if (d.kind == files::fileKind::Markdown || d.kind == files::fileKind::SVG) {
          // The empty box takes up the free width and so pushes the preview switch to the right
          // end.
          f.box().grow();
          f.key("crumbPreview");
          crumbButton(f, i18n::T("viewer.preview"), [this] { TogglePreview(); }, muted);
        }
      })
      .fillWidth()
      .height(22)
      .noShrink()
      .padding(0, 6)
      .gap(2)
      .alignItems(kit::Align::Center);
}

void App::revealDir(const std::string& dir) {
  if (dir.empty() || root.empty()) return;
  const std::string clean = sys::CleanPath(dir);
  const std::string top = sys::CleanPath(root);
  // Opens dir and its ancestors below the root: for root "/w" and dir "/w/src/app" these are
  // /w/src/app, then /w/src. For the root itself nothing is opened, only selected.
  for (std::string at = clean; within(top, at) && at != top;) {
    folderOpen(at) = true;
    const std::string up = sys::DirName(at);
    // A path that is its own parent would otherwise loop forever.
    if (up == at) break;
    at = up;
  }
  // The revealed folder replaces the whole previous selection.
  sel.clear();
  sel[clean] = true;
  sidebarOn = true;
  refresh();
}

}  // namespace kestrava::app
