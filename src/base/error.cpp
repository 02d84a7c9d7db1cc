/*
 * Tests kinds along the chain of wrapped causes, and adds a cause to a copy, leaving the original
 * unchanged.
 */
#include "base/error.h"

namespace kestrava {

Error::Error(std::string text, std::string kind) : text_(std::move(text)), kind_(std::move(kind)) {}

bool Error::Is(std::string_view kind) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Errors without a kind are skipped, so asking for "" is false.
    if (!e->kind_.empty() && e->kind_ == kind) return true;
  }
  return false;
}

Error Error::Wrapping(Error cause) const {
  Error copy = *this;
  copy.cause_ = std::make_shared<const Error>(std::move(cause));
  return copy;
}

}  // namespace kestrava
