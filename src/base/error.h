#pragma once
// Errors are values: an Error carries its text, an optional kind that callers test,
// and an optional wrapped cause. Result<T> is std::expected<T, Error>.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace kestrava {

class Error {
 public:
  Error() = default;
  explicit Error(std::string text, std::string kind = {});

  // The full text, as shown to the user (a wrapped cause's text is already part of it).
  const std::string& Text() const { return text_; }
  // The kind of this error itself ("" when it has none).
  const std::string& Kind() const { return kind_; }
  // The wrapped cause, or nullptr.
  const Error* Cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the given kind.
  bool Is(std::string_view kind) const;

  // Returns a copy of this error that wraps `cause` (the text is left as it is).
  Error Wrapping(Error cause) const;

 private:
  std::string text_;
  std::string kind_;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

// A Result<void> that succeeded.
inline Result<void> Ok() { return {}; }

// Shorthand for returning a failure.
inline std::unexpected<Error> Fail(std::string text, std::string kind = {}) {
  return std::unexpected(Error(std::move(text), std::move(kind)));
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace kestrava
