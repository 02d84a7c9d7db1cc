#include "settings/settings_file.h"

#include <cmath>
#include <optional>

#include "base/format.h"
#include "base/log.h"
#include "settings/settings_json.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::settings {

namespace {

std::shared_ptr<sys::SecretStore> keyStoreOverride;
// The path of a file that failed to decode, kept aside by the next save.
std::string undecodedPath;
// The key the store holds as far as this process knows; unset until it is read or written.
// A store that could not be read reads as empty, so an unchanged empty key must not
// remove what it may still hold.
std::optional<std::string> storedKey;

std::shared_ptr<sys::SecretStore> keyStore() {
  if (keyStoreOverride) return keyStoreOverride;
  std::string dir = sys::sessionDir();
  return sys::NewSecretStore("kestrava", "aiApiKey", dir.empty() ? "" : sys::JoinPath(dir, "api-key"));
}

// Copies a file that could not be read to "<path>.bad" before it is replaced, so a typo in a
// hand edit never costs the user the file. The copy may hold a key that could not be moved
// out, so only the user may read it.
Result<void> keepUndecoded(const std::string& path) {
  if (undecodedPath != path) return Ok();
  auto bytes = sys::ReadFile(path);
  if (bytes) {
    std::string bad = path + ".bad";
    if (auto r = sys::WriteFileAtomic(bad, *bytes, {.newMode = 0600, .forceMode = true}); !r) return r;
    Logf("无法读取的设置文件已另存为 %s", bad);
  }
  undecodedPath.clear();
  return Ok();
}

// JSON has no infinities or NaN: such a value would write a file that no later start can read.
Result<void> encodable(const settings& s) {
  for (float f : {s.FontSize, s.UIFontSize, s.LineHeight})
    if (!std::isfinite(f)) return Fail(Errorf("json: unsupported value: %v", double(f)));
  return Ok();
}

Result<void> save(const settings& s, const std::string& path) {
  if (auto r = encodable(s); !r) return r;
  if (auto r = sys::MakeDirs(sys::DirName(path), 0755); !r) return r;
  settings onDisk = s;
  onDisk.AIAPIKey.clear();
  std::string text = encodeSettings(onDisk);
  if (storedKey != s.AIAPIKey) {
    auto store = keyStore();
    if (auto r = s.AIAPIKey.empty() ? store->Remove() : store->Write(s.AIAPIKey); !r) return r;
    storedKey = s.AIAPIKey;
  }
  if (auto r = keepUndecoded(path); !r) return r;
  return sys::WriteFileAtomic(path, text);
}

}  // namespace

std::string settingsPath() {
  std::string dir = sys::sessionDir();
  return dir.empty() ? "" : sys::JoinPath(dir, "settings.json");
}

settings loadSettings() {
  settings s = defaultSettings();
  std::string path = settingsPath();
  if (!path.empty()) {
    if (auto bytes = sys::ReadFile(path)) {
      if (auto d = decodeSettings(*bytes)) {
        s = std::move(*d);
        // A key from an older file: into the store now, and out of the file now.
        if (!s.AIAPIKey.empty()) {
          saveSettings(s);
          return s;
        }
      } else {
        Logf("读取设置失败: %v", d.error());
        undecodedPath = path;
      }
    }
  }
  if (auto key = keyStore()->Read(); key && !key->empty()) s.AIAPIKey = std::move(*key);
  storedKey = s.AIAPIKey;
  return s;
}

void saveSettings(const settings& s) {
  std::string path = settingsPath();
  if (path.empty()) return;
  if (auto r = save(s, path); !r) Logf("保存设置失败: %v", r.error());
}

void SetKeyStore(std::shared_ptr<sys::SecretStore> store) {
  keyStoreOverride = std::move(store);
  storedKey.reset();
}

}  // namespace kestrava::settings
