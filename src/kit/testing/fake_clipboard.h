#pragma once
// An in-memory clipboard for tests: installed as the process clipboard while it lives,
// the previous one restored after.
#include <string>
#include <string_view>

#include "kit/services.h"

namespace kestrava::kit::testing {

class FakeClipboard final : public Clipboard {
 public:
  FakeClipboard();
  ~FakeClipboard() override;
  FakeClipboard(const FakeClipboard&) = delete;
  FakeClipboard& operator=(const FakeClipboard&) = delete;

  std::string read() override { return text; }
  void write(std::string_view t) override {
    text = std::string(t);
    ++writes;
  }

  std::string text;
  int writes = 0;

 private:
  Clipboard* previous_;
};

}  // namespace kestrava::kit::testing
