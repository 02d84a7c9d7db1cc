#pragma once
// Text handed to Qt: UTF-16 inside, code point positions outside. Every invalid UTF-8
// byte is one code point (U+FFFD), as everywhere else in the program, so positions agree
// with the rest of the kit.
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace kestrava::kit::qt {

class QtText {
 public:
  explicit QtText(std::string_view utf8);

  const QString& text() const { return text_; }
  int length() const { return int(unitOf_.size()) - 1; }  // code points
  // UTF-16 index of code point position pos (clamped to [0, length]).
  int toUtf16(int pos) const;
  // Code point position of UTF-16 index i; an index inside a surrogate pair gives the
  // pair's position.
  int toCodePoint(int i) const;

 private:
  QString text_;
  std::vector<int> unitOf_;  // code point index -> UTF-16 index, one entry past the end
};

// UTF-8 of a QString (unpaired surrogates become U+FFFD).
std::string ToUtf8(const QString& s);
// A QString of UTF-8 text, decoded by the program's one rule.
QString ToQString(std::string_view utf8);

}  // namespace kestrava::kit::qt
