// dialog-demo: the dialog frame and the About window on the Qt backend, for the X tests.
//   dialog-demo [--snapshot PATH]          a window with one dialog open over a stand-in
//                                          workspace; Escape closes it
//   dialog-demo --about                    the workbench's main window, whose F1 runs About
//                                          as the Help menu's item does
// The look and language follow the settings in XDG_CONFIG_HOME (and KESTRAVA_LIGHT).
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/views/dialog.h"
#include "kit/app_menu.h"
#include "kit/frame.h"
#include "kit/qt/run_window.h"
#include "kit/qt/shell.h"

using namespace kestrava;

namespace {

int usage() {
  std::fprintf(stderr, "usage: dialog-demo [--snapshot PATH] [--about]\n");
  return 2;
}

struct Demo {
  bool open = true, overlay = true;
  bool openAfter = true;
  std::string name = "main.go";
};

void demoView(app::App& a, Demo& d, kit::Frame& f) {
  f.setTheme(a.th);
  f.column([&] {
     f.text("工作区🚀 — 说明.md").fontSize(14);
     f.text("package main").textColor(a.th.textMuted);
   })
      .fillWidth()
      .fillHeight()
      .padding(16)
      .gap(8)
      .background(a.th.background)
      .textColor(a.th.text);
  app::dialogSpec s;
  s.title = "新建文件";
  s.subtitle = "在 工作区🚀 中创建一个文件";
  s.width = 420;
  s.body = [&] {
    app::dialogRow(f, "名称", [&] {
      f.key("name")
          .textField(d.name)
          .grow()
          .padding(6, 8)
          .radius(6)
          .border(1, a.th.border)
          .background(a.th.background);
    });
    app::dialogRow(f, "", [&] { f.key("after").checkBox(d.openAfter, "创建后打开"); });
  };
  s.buttons = {{.label = "删除", .disabled = true, .click = {}},
               {.label = "创建", .primary = true, .click = [&] { d.open = false; }}};
  s.onClose = [&] { d.open = false; };
  a.showDialog(f, d.open, d.overlay, s);
}

// The workbench's main window with a menu bar of one item: About on F1.
void startAbout(app::App& a) {
  a.Start({});
  kit::AppMenuItem about;
  about.label = "About";
  about.accelerator = "F1";
  about.onClick = [&a] { a.About(); };
  kit::AppMenuItem help;
  help.label = "Help";
  help.submenu = {about};
  if (auto r = a.win->shell().SetMenuBar({help}); !r) std::fprintf(stderr, "%s\n", r.error().Text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string snapshot;
  bool about = false;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--snapshot" && i + 1 < argc)
      snapshot = argv[++i];
    else if (arg == "--about")
      about = true;
    else
      return usage();
  }
  std::unique_ptr<app::App> a = app::App::New();
  if (about) return kit::qt::Shell::Run(argc, argv, [&] { startAbout(*a); });
  Demo d;
  return kit::qt::RunWindow(argc, argv, [&](kit::Frame& f) { demoView(*a, d, f); },
                            {.title = "dialog-demo", .size = {720, 480}, .snapshotPath = snapshot});
}
