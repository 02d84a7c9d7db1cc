// The start screen while no workspace is open: the logo, the product's name, the Open
// Folder button and the recently opened workspaces.
#include <string>

#include "app/app.h"
#include "i18n/catalog.h"
#include "look/logo.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

constexpr std::string_view kVersion = "26.0.0.2";

}  // namespace

// The column centres its content both ways and puts 10 between neighbours, so the empty boxes
// widen single gaps: the box of 6 leaves 10 + 6 + 10 = 26 between the logo card and the name.
void App::welcomeView(kit::Frame& f) {
  f.column([&] {
     look::logoCard(f, 104);
     f.box().height(6);
     f.text("Kestrava").fontSize(34).fontWeight(700).textColor(th.text);
     f.text(std::string(i18n::T("about.tagline")) + " · v" + std::string(kVersion))
         .fontSize(look::uiText(13))
         .textColor(th.textMuted);
     f.box().height(16);
     // The folder picker blocks its caller until the user answers.
     if (f.key("open").primaryButton(i18n::T("welcome.open")).clicked()) Go([this] { OpenFolderDialog(); });
     f.text(i18n::T("welcome.orShortcut")).fontSize(look::uiText(11)).textColor(th.textMuted);
     recentView(f);
   })
      .fillWidth()
      .fillHeight()
      .alignItems(kit::Align::Center)
      .justify(kit::Justify::Center)
      .gap(10);
}

// Adds to whatever column the caller has open, so it has to run inside the builder of welcomeView.
// With no recent workspaces it adds nothing, not even the heading.
void App::recentView(kit::Frame& f) {
  const std::vector<recentEntry> rows = recentEntries();
  if (rows.empty()) return;
  f.box().height(10);
  f.text(i18n::T("welcome.recent")).fontSize(look::uiText(11)).textColor(th.textMuted);
  f.key("recent")
      .column([&] {
        for (const recentEntry& r : rows) {
          // Keyed by folder, since two workspaces in different places can share a name.
          auto b =
              f.key(r.folder)
                  .button([&] {
                    // The name keeps its width and the path takes what is left of the row.
                    f.text(r.name).fontSize(look::uiText(12)).textColor(th.text).singleLine().noShrink();
                    f.text(r.full).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine().grow();
                  })
                  .direction(kit::Axis::Horizontal)
                  .fillWidth()
                  .padding(4, 8)
                  .gap(8)
                  .radius(4)
                  .justify(kit::Justify::Start)
                  .alignItems(kit::Align::Center)
                  .cursor(kit::CursorShape::PointingHand);
          b.background(b.hovered() ? th.hoveredSurface : kit::Color{});
          // Posted, so the workspace is not switched while this loop is still building rows. The
          // folder is copied into the closure because rows is a local of this call.
          if (b.clicked()) post([this, folder = r.folder] { switchWorkspace(folder); });
        }
      })
      .width(360)
      .gap(2);
}

}  // namespace kestrava::app
