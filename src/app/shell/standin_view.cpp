// The main window's content until the window layout takes over: a welcome line without a
// workspace; with one, the open documents' names as tabs over the active document's editor.
// Ctrl+S saves until the application menu's accelerators do.
#include <filesystem>

#include "app/app.h"
#include "editor/element/element.h"
#include "i18n/catalog.h"
#include "kit/frame.h"

namespace kestrava::app {
namespace {

void welcome(kit::Frame& f) {
  f.column([&] {
     f.text("Kestrava").fontSize(22);
     f.text(std::string(i18n::T("welcome.open")) + " — " + std::string(i18n::T("welcome.orShortcut")));
   }).fillWidth().fillHeight().alignItems(kit::Align::Center).justify(kit::Justify::Center).gap(8);
}

}  // namespace

void App::view(kit::Frame& f) {
  f.setTheme(th);
  if (f.shortcut({kit::ModCtrl, kit::Key::S})) Save();
  syncTitle();
  f.column([&] {
     if (root.empty() && docs.empty()) return welcome(f);
     f.key("tabs").row([&] {
        for (const auto& d : docs) {
          const bool on = d->path == active;
          auto tab = f.key(d->path).button([&] {
            f.text(std::filesystem::path(d->path).filename().string()).singleLine();
          });
          tab.padding(4, 10).background(on ? th.surface : kit::Color{});
          if (tab.clicked() && !on) {
            active = d->path;
            syncTitle();
          }
        }
      }).fillWidth().noShrink().background(th.background);
     if (Doc* d = doc()) {
       if (wantFocus || focusedPath_ != d->path) {
         focusedPath_ = d->path;
         d->st.ed().refocus = true;
         wantFocus = false;
       }
       editor::View(f, d->st).grow(1).fillWidth();
     }
   }).fillWidth().fillHeight().background(th.background).textColor(th.text);
}

}  // namespace kestrava::app
