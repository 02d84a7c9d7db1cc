// Coverage runs: go test -coverprofile over the workspace, its profile written into a private
// temporary folder and read by a collector on a background task, then taken into the
// coverage record and the open documents' line colours.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "app/shell/doc_file.h"
#include "app/shell/paths.h"
#include "base/format.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

constexpr std::string_view kTitle = "覆盖率";

// A fresh folder only this user can enter, for go test to write the profile in: a shared
// folder would let another local user plant a link under a name we picked.
Result<std::string> makeProfileFolder() {
  std::string base;
  if (const char* t = std::getenv("TMPDIR"); t && *t) {
    base = t;
  } else {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec).string();
    if (ec) return Fail(ec.message());
  }
  std::string dir = sys::JoinPath(base, "kestrava-cover-XXXXXX");
  if (!mkdtemp(dir.data())) return Fail(Sprintf("创建临时文件夹失败：%s", std::strerror(errno)));
  return dir;  // mkdtemp makes it 0700
}

void removeFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The key of the entry for path when the profile has one: the module's file names for a
// document under the run's root; without a module, the key ending in the same folder and
// file name when exactly one does.
const std::string* matchKey(const coverState& c, const std::string& path) {
  if (!c.mod.empty()) {
    const std::string r = sys::CleanPath(c.root), p = sys::CleanPath(path);
    if (p.size() <= r.size() || !within(r, p)) return nullptr;
    auto it = c.files.find(c.mod + "/" + p.substr(r.ends_with('/') ? r.size() : r.size() + 1));
    return it == c.files.end() ? nullptr : &it->first;
  }
  if (auto it = c.files.find(path); it != c.files.end()) return &it->first;
  const std::string* found = nullptr;
  for (const auto& [key, file] : c.files) {
    if (!path.ends_with("/" + task::packageSuffix(key))) continue;
    if (found) return nullptr;  // two candidates: neither can be told to be this file
    found = &key;
  }
  return found;
}

}  // namespace

void App::RunCoverage() {
  if (root.empty()) {
    alert(std::string(kTitle), "先打开一个工作区。");
    return;
  }
  if (cover.running) return;
  auto dir = makeProfileFolder();
  if (!dir) {
    alert(std::string(kTitle), dir.error().Text());
    return;
  }
  const std::string profile = sys::JoinPath(*dir, "cover.out");
  auto t = task::StartWith(root, {}, "go",
                           task::withTestFlags({"test", "-coverprofile=" + profile, "./..."}, testFlags()));
  if (!t) {
    removeFolder(*dir);
    alert(std::string(kTitle), t.error().Text());
    return;
  }
  cover.running = true;
  const int64_t gen = ++cover.gen;
  panel = true;
  panelTab = 6;
  if (panelH < 240) panelH = 280;
  refresh();
  Go([this, t = *t, dir = *dir, profile, gen, runRoot = root, mod = modulePrefix()] {
    std::vector<std::string> lines;
    while (auto l = t->Lines.Pop()) lines.push_back(std::move(*l));
    t->Wait();
    const int code = t->ExitCode();
    std::optional<std::string> text;
    if (auto r = sys::ReadFile(profile)) text = std::move(*r);
    removeFolder(dir);
    post([this, gen, code, lines = std::move(lines), text = std::move(text), runRoot, mod] {
      finishCoverage(gen, code, lines, text, runRoot, mod);
    });
  });
}

void App::finishCoverage(int64_t gen, int code, const std::vector<std::string>& lines,
                         const std::optional<std::string>& profile, const std::string& runRoot,
                         const std::string& mod) {
  if (gen != cover.gen) return;  // a later run was started after a clear
  cover.running = false;
  if (code != 0) {
    cover.failMsg = task::coverageFailSummary(code, lines);
    appendOut("$ go test -coverprofile=… ./...");
    for (const auto& l : task::coverageFailLines(lines)) appendProgramOut(l);
    appendOut("覆盖率：测试未全部通过，以上数字仅供参考");
  } else {
    cover.failMsg.clear();
  }
  if (!profile) {
    appendOut(code != 0 ? "覆盖率失败：测试未通过，没有生成 coverprofile" : "覆盖率失败：没拿到 coverprofile");
    refresh();
    return;
  }
  applyCoverage(*profile, runRoot, mod);
}

void App::applyCoverage(std::string_view profile, const std::string& runRoot, const std::string& mod) {
  cover.files = task::parseCoverProfile(profile);
  cover.root = runRoot;
  cover.mod = mod;
  int64_t hit = 0, total = 0;
  for (const auto& [key, f] : cover.files) hit += f.Hit, total += f.Total;
  cover.all = total > 0 ? double(hit) * 100 / double(total) : 0;
  cover.total = total > 0 ? Sprintf("覆盖率 %.1f%%", cover.all) : std::string();
  for (const auto& d : docs)
    if (editedAsText(d->kind)) d->coverBG = coverBackgrounds(*d);
  appendOut(Sprintf("覆盖率：%.1f%%（%d/%d 条语句）", cover.all, hit, total));
  refresh();
}

void App::clearCoverage() {
  const int64_t gen = cover.gen;
  cover = coverState{};
  cover.gen = gen;
  for (const auto& d : docs)
    if (editedAsText(d->kind)) d->coverBG.clear();
  refresh();
}

const task::coverFile* App::coverFor(const std::string& path) {
  const std::string* key = matchKey(cover, path);
  return key ? &cover.files.at(*key) : nullptr;
}

std::vector<editor::LineBackground> App::coverBackgrounds(const Doc& d) {
  const task::coverFile* f = coverFor(d.path);
  if (!f) return {};
  // Lines past the document's end have nothing to colour; a bound keeps a wild block cheap.
  const int64_t lines = d.buf ? d.buf->LineCount() : 0;
  // Per line, how many blocks include it and how many of those were hit, as differences.
  std::vector<int32_t> any(size_t(lines) + 2), hit(size_t(lines) + 2);
  for (const auto& b : f->Blocks) {
    const int64_t first = std::max<int64_t>(b.Start, 1), last = std::min<int64_t>(b.End, lines);
    if (first > last) continue;
    any[size_t(first)]++, any[size_t(last) + 1]--;
    if (b.Count > 0) hit[size_t(first)]++, hit[size_t(last) + 1]--;
  }
  const kit::Color covered = th.success.withAlpha(0.20), missed = th.danger.withAlpha(0.18);
  std::vector<editor::LineBackground> out;
  int32_t inAny = 0, inHit = 0;
  for (int64_t line = 1; line <= lines; line++) {
    inAny += any[size_t(line)], inHit += hit[size_t(line)];
    if (inAny > 0) out.push_back({int(line - 1), int(line - 1), inHit > 0 ? covered : missed});
  }
  return out;
}

std::string App::coverStatText(const std::string& path) {
  const task::coverFile* f = coverFor(path);
  return f ? Sprintf("覆盖 %.0f%%", f->Percent()) : std::string();
}

}  // namespace kestrava::app
