// The workspace's git state, refreshed on workers (one refresh running, at most one waiting),
// the status letters and colours the tree and the commit dialog share, and pull and push.
#include "app/app.h"
#include "base/format.h"

namespace kestrava::app {

namespace {

constexpr std::string_view kNoGit = "当前工作区不是 git 仓库，或者没有安装 git";

// One line per line of text, so that every line of git's messages shows in the panel.
void pushLines(App& a, std::string_view text, task::OutKind kind) {
  while (true) {
    const size_t nl = text.find('\n');
    a.pushOut({std::string(text.substr(0, nl)), kind, std::nullopt, {}, true});
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

// Pull and push: the echo line, then the run on a worker.
void remote(App& a, std::string_view echo, const std::string& name,
            const std::function<git::Outcome(const std::string&)>& op) {
  if (!a.gst.info.OK) {
    a.alert("Git", std::string(kNoGit));
    return;
  }
  a.pushOut({std::string(echo), task::OutPlain, std::nullopt, {}});
  a.showOutputPage();
  a.refresh();
  App::Go([&a, folder = a.root, name, op] {
    git::Outcome o = op(folder);
    a.post([&a, name, o = std::move(o)] { a.gitOpDone(name, o); });
  });
}

}  // namespace

std::string_view gitBadge(std::string_view code) {
  if (code == "M" || code == "R" || code == "U" || code == "A" || code == "D") return code;
  if (code == "??") return "U";
  return {};
}

kit::Color gitColor(const kit::Theme& th, std::string_view code) {
  if (code == "M") return th.warning;
  if (code == "A" || code == "R" || code == "??") return th.success;
  if (code == "U" || code == "D") return th.danger;
  return th.text;
}

std::string App::gitCode(const std::string& path) {
  const auto it = gst.info.Files.find(path);
  return it == gst.info.Files.end() ? std::string() : it->second;
}

void App::resetGit() {
  gst = {};
  // A refresh still running for the previous workspace must neither land nor count as busy.
  ++gitGen;
}

void App::refreshGit() {
  // Without a window no result could come back, and busy would never clear.
  if (root.empty() || !win) return;
  if (gst.busy) {
    gst.again = true;
    return;
  }
  gst.busy = true;
  Go([this, folder = root, gen = gitGen, load = gitRun.load, numstat = gitRun.numstat] {
    git::Info info = load(folder);
    std::optional<git::LineCounts> stats;
    if (info.OK) stats = numstat(folder);
    post([this, folder, gen, info = std::move(info), stats = std::move(stats)]() mutable {
      if (gen != gitGen || folder != root) return;
      gst.info = std::move(info);
      gst.stats = std::move(stats).value_or(git::LineCounts{});
      gst.busy = false;
      if (gst.again) {
        gst.again = false;
        refreshGit();
      }
      refresh();
    });
  });
}

void App::gitPull() { remote(*this, "git pull …", "拉取", gitRun.pull); }

void App::gitPush() { remote(*this, "git push …", "推送", gitRun.push); }

void App::gitOpDone(const std::string& name, const git::Outcome& o) {
  std::string text = o.Err ? name + "完成" : name + "失败：" + o.Err.error().Text();
  if (!o.Output.empty()) text += "\n" + o.Output;
  pushLines(*this, text, o.Err ? task::OutSuccess : task::OutError);
  showOutputPage();
  refreshGit();
  refresh();
}

}  // namespace kestrava::app
