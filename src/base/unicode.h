#pragma once
// Unicode character properties (from ICU): general category, White_Space, scripts,
// and the classes built on them with Go's meanings.
#include <cstdint>

namespace kestrava::unicode {

enum class Category : uint8_t {
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
  Cn,
};

Category CategoryOf(char32_t r);

bool IsLetter(char32_t r);   // L*
bool IsUpper(char32_t r);    // Lu
bool IsLower(char32_t r);    // Ll
bool IsMark(char32_t r);     // M*
bool IsDigit(char32_t r);    // Nd
bool IsNumber(char32_t r);   // N*
bool IsPunct(char32_t r);    // P*
bool IsSymbol(char32_t r);   // S*
bool IsControl(char32_t r);  // Cc
bool IsSpace(char32_t r);    // White_Space
// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and U+0020.
bool IsPrint(char32_t r);
// Go's unicode.IsGraphic: IsPrint plus the other space separators (Zs).
bool IsGraphic(char32_t r);

// Script property tests.
bool IsHan(char32_t r);
bool IsHiragana(char32_t r);
bool IsKatakana(char32_t r);
bool IsHangul(char32_t r);

// Simple one-to-one case mappings.
char32_t ToLower(char32_t r);
char32_t ToUpper(char32_t r);
char32_t ToTitle(char32_t r);

}  // namespace kestrava::unicode
