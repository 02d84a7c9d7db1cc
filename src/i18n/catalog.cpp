/*
 * Looks up UI texts by key in the current language. T reads the language once, picks the matching
 * UiCatalog and asks it for the key. Both catalogues search one hash index and differ only in
 * which text of the found row they return. SetLang writes the language flag, while the index is
 * built by the first lookup and is constant afterwards.
 */
#include "i18n/catalog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "i18n/ui_strings.h"

namespace kestrava::i18n {
namespace {

// Open addressing over the rows, built once; both languages share it because every
// key has both texts. A power-of-two table five times the row count keeps probes short.
class KeyIndex {
 public:
  KeyIndex() : rows_(UiStrings()) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      std::size_t s = slotOf(rows_[i].key);
      while (slots_[s] != 0 && rows_[slots_[s] - 1].key != rows_[i].key) s = (s + 1) & kMask;
      // Row i is stored as i + 1, so row 0 becomes 1 and 0 can mean an empty slot. A repeated key
      // stops at its earlier entry, so the first row wins.
      if (slots_[s] == 0) slots_[s] = static_cast<uint16_t>(i + 1);
    }
  }

  const UiString* find(std::string_view key) const {
    // The walk needs no bound: 406 rows in 2048 slots leave empty ones, and an empty slot ends it.
    for (std::size_t s = slotOf(key);; s = (s + 1) & kMask) {
      uint16_t at = slots_[s];
      if (at == 0) return nullptr;
      if (rows_[at - 1].key == key) return &rows_[at - 1];
    }
  }

 private:
  static constexpr std::size_t kSlots = 2048;
  static constexpr std::size_t kMask = kSlots - 1;
  static_assert(kSlots > 2 * kUiStringCount);

  // The mask is a modulo because kSlots is a power of two: hash 2050 gives slot 2.
  static std::size_t slotOf(std::string_view key) { return std::hash<std::string_view>{}(key)&kMask; }

  std::span<const UiString> rows_;
  std::array<uint16_t, kSlots> slots_{};
};

const KeyIndex& index() {
  static const KeyIndex idx;
  return idx;
}

const UiCatalog kEnglish(false);
const UiCatalog kChinese(true);

std::atomic<bool> chinese{true};

}  // namespace

std::optional<std::string_view> UiCatalog::Find(std::string_view key) const {
  const UiString* row = index().find(key);
  if (row == nullptr) return std::nullopt;
  return chinese_ ? row->zh : row->en;
}

std::string_view Lang() { return IsChinese() ? kLangChinese : kLangEnglish; }

bool SetLang(std::string_view lang) {
  if (lang == kLangChinese) {
    chinese.store(true, std::memory_order_release);
    return true;
  }
  if (lang == kLangEnglish) {
    chinese.store(false, std::memory_order_release);
    return true;
  }
  return false;
}

bool IsChinese() { return chinese.load(std::memory_order_acquire); }

const UiCatalog* uiCatalog(std::string_view lang) {
  if (lang == kLangChinese) return &kChinese;
  if (lang == kLangEnglish) return &kEnglish;
  return nullptr;
}

std::string_view T(std::string_view key) {
  // Read once, so a SetLang on another thread cannot change the language halfway through this
  // lookup. Lang yields one of the two known codes, so uiCatalog does not return null here.
  std::string_view lang = Lang();
  if (auto text = uiCatalog(lang)->Find(key)) return *text;
  if (lang == kLangChinese) return key;
  if (auto text = kChinese.Find(key)) return *text;
  return key;
}

}  // namespace kestrava::i18n
