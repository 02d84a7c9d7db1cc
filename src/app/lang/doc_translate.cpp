// Go documentation in the reader's language: the built-in table, then the cache of AI
// translations ("translations.json"), then a request to the chat service in the background
// while the English text is shown.
#include <chrono>

#include "ai/chat.h"
#include "app/app.h"
#include "base/json.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "i18n/doc_key.h"
#include "i18n/doc_translation.h"
#include "sys/config_dir.h"
#include "sys/fd.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// The answer of one request, on the UI thread.
void finishTranslation(App& a, const std::string& key, const Result<std::string>& answer) {
  a.transInflight.erase(key);
  if (answer && !answer->empty()) {
    a.trans[key] = *answer;
    a.saveTranslations();
    return;
  }
  // Marked as failed, so this run shows the English text and asks no more.
  a.trans[key] = "";
  if (answer) {
    Logf("翻译失败: %v", "译文为空");
  } else {
    Logf("翻译失败: %v", answer.error());
  }
}

void requestTranslation(App& a, const std::string& text, const std::string& key) {
  App::Go([&a, cfg = a.aiConfig(), text, key] {
    auto answer = ai::TranslateDoc(ai::Context::WithTimeout(std::chrono::seconds(35)), cfg, text);
    a.post([&a, key, answer = std::move(answer)] { finishTranslation(a, key, answer); });
  });
}

std::string encodeTranslations(const std::map<std::string, std::string>& trans) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : trans) {
    if (value.empty()) continue;
    out += first ? "\n  " : ",\n  ";
    first = false;
    json::AppendQuoted(out, key);
    out += ": ";
    json::AppendQuoted(out, value);
  }
  out += first ? "}" : "\n}";
  return out;
}

}  // namespace

std::string App::translationsPath() const {
  const std::string dir = sys::sessionDir();
  return dir.empty() ? std::string() : sys::JoinPath(dir, "translations.json");
}

ai::Config App::aiConfig() const { return ai::Config{set.AIBaseURL, set.AIAPIKey, set.AIModel}; }

bool App::translateOn() const { return set.TranslateDocs && aiConfig().Ready(); }

std::string App::docTranslation(const std::string& text) {
  if (text.empty() || i18n::Lang() != i18n::kLangChinese) return text;
  if (std::string_view t = i18n::DocTranslation(i18n::kLangChinese, text); !t.empty()) return std::string(t);
  if (!translateOn()) return text;
  std::string key = i18n::normDocKey(text);
  if (key.empty()) return text;  // white space only: nothing to translate
  if (auto it = trans.find(key); it != trans.end()) return it->second.empty() ? text : it->second;
  if (transInflight.insert(key).second) requestTranslation(*this, text, key);
  return text;
}

void App::loadTranslations() {
  const std::string path = translationsPath();
  if (path.empty()) return;
  auto bytes = sys::ReadFile(path);
  if (!bytes) return;
  auto v = json::Parse(*bytes);
  if (!v || !v->is_object()) return;
  // Decoded whole before anything is kept: a value that is no text makes the file unreadable.
  std::map<std::string, std::string> loaded;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it.value().is_null()) continue;
    if (!it.value().is_string()) return;
    const std::string& value = it.value().get_ref<const std::string&>();
    if (it.key().empty() || value.empty()) continue;
    loaded[i18n::normDocKey(it.key())] = value;
  }
  for (auto& [key, value] : loaded) trans[key] = std::move(value);
}

void App::saveTranslations() {
  const std::string path = translationsPath();
  if (path.empty() || trans.empty()) return;
  if (!sys::MakeDirs(sys::DirName(path), 0755)) return;
  const std::string bytes = encodeTranslations(trans);
  // Whole or not at all: a failed write keeps the old cache.
  (void)sys::WriteFileAtomic(path, [&](int fd) -> Result<void> {
    if (transFill) return transFill(fd, bytes);
    return sys::WriteAll(fd, bytes);
  });
}

}  // namespace kestrava::app
