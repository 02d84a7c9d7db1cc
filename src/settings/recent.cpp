/*
 * Keeps a most-recently-used list of folders as a JSON array, with the file as its only state:
 * nothing is cached between calls. Reading runs from loadRecent through decodeRecent to readItem,
 * then filters, sorts and cuts the result; writing goes through encodeRecent to an atomic
 * replacement. addRecent joins the two: it reads the list, puts the new folder in front and writes
 * everything back. Callers see no errors, since a failed read gives an empty list and a failed
 * write is at most logged.
 */
#include "settings/recent.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/json.h"
#include "base/log.h"
#include "base/utf8.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::settings {

namespace {

bool isFolder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> readItem(const json::Value& v, recentItem& it) {
  // A null entry keeps the item's defaults, so it decodes to an empty path, which loadRecent then
  // drops.
  if (v.is_null()) return Ok();
  if (!v.is_object()) return Fail(json::TypeError("recent entry", v, "an object"));
  for (const auto& [k, m] : v.items()) {
    Result<void> r;
    if (json::EqualFold(k, "path")) {
      r = json::ReadString(m, "path", it.Path);
    } else if (json::EqualFold(k, "at")) {
      r = json::ReadInt64(m, "at", it.At);
    }
    if (!r) return r;
  }
  return Ok();
}

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string recentPath() {
  std::string dir = sys::sessionDir();
  return dir.empty() ? "" : sys::JoinPath(dir, "recent.json");
}

std::string encodeRecent(const std::vector<recentItem>& items) {
  if (items.empty()) return "null";
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    out += i ? ",\n  {\n    \"path\": " : "\n  {\n    \"path\": ";
    json::AppendQuoted(out, items[i].Path);
    out += ",\n    \"at\": ";
    // The longest int64_t, "-9223372036854775808", takes 20 characters, so to_chars always has
    // room.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, items[i].At).ptr);
    out += "\n  }";
  }
  out += "\n]";
  return out;
}

Result<std::vector<recentItem>> decodeRecent(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc.error());
  std::vector<recentItem> out;
  if (doc->is_null()) return out;
  if (!doc->is_array()) return Fail(json::TypeError("recent list", *doc, "an array"));
  for (const auto& v : *doc) {
    recentItem it;
    // One malformed entry fails the whole list, unlike an entry whose folder is gone.
    if (auto r = readItem(v, it); !r) return Fail(r.error());
    out.push_back(std::move(it));
  }
  return out;
}

std::vector<recentItem> loadRecent() {
  std::string path = recentPath();
  if (path.empty()) return {};
  auto bytes = sys::ReadFile(path);
  if (!bytes) return {};
  auto items = decodeRecent(*bytes);
  if (!items) {
    Logf("读取最近项目失败: %v", items.error());
    return {};
  }
  std::vector<recentItem> kept;
  for (auto& it : *items) {
    // This filters only the result; the file keeps such entries until addRecent saves the list it
    // loaded.
    if (!it.Path.empty() && isFolder(it.Path)) kept.push_back(std::move(it));
  }
  // Sorting comes before the cut, so the newest ten survive whatever their order in the file.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const recentItem& a, const recentItem& b) { return a.At > b.At; });
  if (kept.size() > kMaxRecent) kept.resize(kMaxRecent);
  return kept;
}

void saveRecent(const std::vector<recentItem>& items) {
  std::string path = recentPath();
  if (path.empty()) return;
  if (!sys::MakeDirs(sys::DirName(path), 0755)) return;
  // One path that JSON cannot carry must not cost the rest of the list.
  std::vector<recentItem> valid;
  for (const auto& it : items) {
    if (utf8::Valid(it.Path)) {
      valid.push_back(it);
    } else {
      Logf("最近项目的路径不是有效的 UTF-8，已跳过: %q", it.Path);
    }
  }
  if (auto r = sys::WriteFileAtomic(path, encodeRecent(valid)); !r) Logf("保存最近项目失败: %v", r.error());
}

void addRecent(std::string_view folder) {
  if (folder.empty()) return;
  std::string p = sys::AbsPath(folder);
  std::vector<recentItem> next{{p, nowNanos()}};
  for (auto& it : loadRecent()) {
    // Dropping the older entry makes reopening a move, not a duplicate. Ten loaded entries without
    // a match make eleven here, and the resize below removes the oldest.
    if (!sameDir(it.Path, p)) next.push_back(std::move(it));
  }
  if (next.size() > kMaxRecent) next.resize(kMaxRecent);
  saveRecent(next);
}

bool sameDir(std::string_view a, std::string_view b) { return sys::CleanPath(a) == sys::CleanPath(b); }

}  // namespace kestrava::settings
