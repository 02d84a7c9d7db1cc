/*
 * Answers questions about single code points on top of ICU. CategoryOf translates ICU's general
 * category into the project's own enum, and the class tests compare the result with ranges of that
 * enum, so the order of its enumerators is part of the logic. Several tests settle code points
 * below 0x80 by plain comparison and ask ICU only above that. The script tests share one helper,
 * and the case mappings pass straight to ICU.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace kestrava::unicode {

namespace {
UScriptCode scriptOf(char32_t r) {
  // ICU returns early when the error code already holds a failure on entry, so it must start as
  // U_ZERO_ERROR.
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(UChar32(r), &err);
  // A failed lookup gives a code that equals none of the scripts tested below, so those tests
  // answer false.
  return U_FAILURE(err) ? USCRIPT_INVALID_CODE : s;
}
}  // namespace

Category CategoryOf(char32_t r) {
  switch (u_charType(UChar32(r))) {
    case U_UPPERCASE_LETTER: return Category::Lu;
    case U_LOWERCASE_LETTER: return Category::Ll;
    case U_TITLECASE_LETTER: return Category::Lt;
    case U_MODIFIER_LETTER: return Category::Lm;
    case U_OTHER_LETTER: return Category::Lo;
    case U_NON_SPACING_MARK: return Category::Mn;
    case U_COMBINING_SPACING_MARK: return Category::Mc;
    case U_ENCLOSING_MARK: return Category::Me;
    case U_DECIMAL_DIGIT_NUMBER: return Category::Nd;
    case U_LETTER_NUMBER: return Category::Nl;
    case U_OTHER_NUMBER: return Category::No;
    case U_CONNECTOR_PUNCTUATION: return Category::Pc;
    case U_DASH_PUNCTUATION: return Category::Pd;
    case U_START_PUNCTUATION: return Category::Ps;
    case U_END_PUNCTUATION: return Category::Pe;
    case U_INITIAL_PUNCTUATION: return Category::Pi;
    case U_FINAL_PUNCTUATION: return Category::Pf;
    case U_OTHER_PUNCTUATION: return Category::Po;
    case U_MATH_SYMBOL: return Category::Sm;
    case U_CURRENCY_SYMBOL: return Category::Sc;
    case U_MODIFIER_SYMBOL: return Category::Sk;
    case U_OTHER_SYMBOL: return Category::So;
    case U_SPACE_SEPARATOR: return Category::Zs;
    case U_LINE_SEPARATOR: return Category::Zl;
    case U_PARAGRAPH_SEPARATOR: return Category::Zp;
    case U_CONTROL_CHAR: return Category::Cc;
    case U_FORMAT_CHAR: return Category::Cf;
    case U_SURROGATE: return Category::Cs;
    case U_PRIVATE_USE_CHAR: return Category::Co;
    default: return Category::Cn;
  }
}

bool IsLetter(char32_t r) {
  // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61), while '@'
  // (0x40) becomes 0x60 and stays just outside the range.
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  auto c = CategoryOf(r);
  return c <= Category::Lo;
}
bool IsUpper(char32_t r) { return r < 0x80 ? r >= 'A' && r <= 'Z' : CategoryOf(r) == Category::Lu; }
bool IsLower(char32_t r) { return r < 0x80 ? r >= 'a' && r <= 'z' : CategoryOf(r) == Category::Ll; }
bool IsMark(char32_t r) {
  auto c = CategoryOf(r);
  return c >= Category::Mn && c <= Category::Me;
}
bool IsDigit(char32_t r) { return r < 0x80 ? r >= '0' && r <= '9' : CategoryOf(r) == Category::Nd; }
bool IsNumber(char32_t r) {
  auto c = CategoryOf(r);
  return c >= Category::Nd && c <= Category::No;
}
bool IsPunct(char32_t r) {
  auto c = CategoryOf(r);
  return c >= Category::Pc && c <= Category::Po;
}
bool IsSymbol(char32_t r) {
  auto c = CategoryOf(r);
  return c >= Category::Sm && c <= Category::So;
}
bool IsControl(char32_t r) { return CategoryOf(r) == Category::Cc; }
bool IsSpace(char32_t r) {
  // The range 0x09 to 0x0D also takes in line feed, vertical tab and form feed.
  if (r < 0x80) return r == ' ' || (r >= '\t' && r <= '\r');
  return u_hasBinaryProperty(UChar32(r), UCHAR_WHITE_SPACE);
}
bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  auto c = CategoryOf(r);
  // The separators, controls and unassigned code points come after So in the enum. U+0020 is
  // itself Zs, hence the check of its own above.
  return c <= Category::So;
}
bool IsGraphic(char32_t r) { return IsPrint(r) || CategoryOf(r) == Category::Zs; }

bool IsHan(char32_t r) { return scriptOf(r) == USCRIPT_HAN; }
bool IsHiragana(char32_t r) { return scriptOf(r) == USCRIPT_HIRAGANA; }
bool IsKatakana(char32_t r) { return scriptOf(r) == USCRIPT_KATAKANA; }
bool IsHangul(char32_t r) { return scriptOf(r) == USCRIPT_HANGUL; }

char32_t ToLower(char32_t r) { return char32_t(u_tolower(UChar32(r))); }
char32_t ToUpper(char32_t r) { return char32_t(u_toupper(UChar32(r))); }
char32_t ToTitle(char32_t r) { return char32_t(u_totitle(UChar32(r))); }

}  // namespace kestrava::unicode
