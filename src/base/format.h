#pragma once
// Go-style printf formatting: the verbs %v %s %d %q %g %e %f %x %X %c %t %w and %%,
// with the flags - + # 0 and space, a width and a precision, meaning what they mean in Go.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrava {

// One argument of Sprintf: an integer, a float, a text, a bool, a rune or an error.
class FmtArg {
 public:
  enum class Type { Int, Uint, Float, Str, Bool, Rune, Err };

  template <std::signed_integral T>
  FmtArg(T v) : type_(Type::Int), i_(v) {}
  template <std::unsigned_integral T>
  FmtArg(T v) : type_(Type::Uint), u_(v) {}
  FmtArg(bool v) : type_(Type::Bool), b_(v) {}
  FmtArg(char32_t r) : type_(Type::Rune), i_(r) {}
  FmtArg(double v) : type_(Type::Float), f_(v) {}
  FmtArg(float v) : type_(Type::Float), f_(v) {}
  FmtArg(std::string_view s) : type_(Type::Str), s_(s) {}
  FmtArg(const std::string& s) : type_(Type::Str), s_(s) {}
  FmtArg(const char* s) : type_(Type::Str), s_(s) {}
  FmtArg(const Error& e) : type_(Type::Err), s_(e.Text()), err_(&e) {}

  Type type() const { return type_; }
  int64_t Int() const { return i_; }
  uint64_t Uint() const { return u_; }
  double Float() const { return f_; }
  bool Bool() const { return b_; }
  std::string_view Str() const { return s_; }
  const Error* Err() const { return err_; }

 private:
  Type type_;
  union {
    int64_t i_;
    uint64_t u_;
    double f_;
    bool b_;
  };
  std::string_view s_;
  const Error* err_ = nullptr;
};

std::string VSprintf(std::string_view format, std::initializer_list<FmtArg> args);

template <typename... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return VSprintf(format, {FmtArg(args)...});
}

// An error whose text is the formatted message; the first Error given to a %w verb
// becomes its wrapped cause, so kind tests still see it.
Error VErrorf(std::string_view format, std::initializer_list<FmtArg> args);

template <typename... A>
Error Errorf(std::string_view format, const A&... args) {
  return VErrorf(format, {FmtArg(args)...});
}

// Go's strconv.Quote: a double-quoted text with Go escapes; invalid bytes as \xNN.
std::string Quote(std::string_view s);

// Go's %g without precision: the shortest form that reads back.
std::string FormatFloatG(double v);

}  // namespace kestrava
