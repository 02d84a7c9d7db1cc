#include "editor/diffview/message_memo.h"

#include <bit>
#include <unordered_map>

#include "editor/core/editor.h"

namespace kestrava::editor {

namespace {

// Separators in view change as the view scrolls; past this many texts the memo starts over.
constexpr size_t maxTexts = 1024;

// One string per call: the parts are split by a byte no message name or locale holds.
std::string keyOf(std::string_view locale, std::string_view key, const MessageArgs& args) {
  std::string k;
  k.append(locale).push_back('\x1f');
  k.append(key);
  for (const auto& [name, value] : args) {
    k.push_back('\x1f');
    k.append(name).push_back(char('0' + value.index()));
    if (const auto* i = std::get_if<int64_t>(&value)) k += std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) k += std::to_string(std::bit_cast<uint64_t>(*d));
    if (const auto* s = std::get_if<std::string>(&value)) k += *s;
  }
  return k;
}

}  // namespace

std::string diffMessage(std::string_view locale, std::string_view key, const MessageArgs& args) {
  thread_local std::unordered_map<std::string, std::string> texts;
  std::string k = keyOf(locale, key, args);
  if (auto it = texts.find(k); it != texts.end()) return it->second;
  if (texts.size() >= maxTexts) texts.clear();
  return texts.emplace(std::move(k), editorMessages().Format(locale, key, args)).first->second;
}

}  // namespace kestrava::editor
