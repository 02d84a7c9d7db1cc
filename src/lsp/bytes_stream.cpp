/*
 * Serves a string view as a byteReader without copying it, so the bytes must outlive the reader.
 */
#include <algorithm>

#include "lsp/stream.h"

namespace kestrava::lsp {

namespace {

class bytesReader final : public byteReader {
 public:
  explicit bytesReader(std::string_view s) : s_(s) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // With nothing left, or after Cancel, this is 0 and Read returns 0.
    n = std::min(n, s_.size());
    std::copy_n(s_.data(), n, buf);
    s_.remove_prefix(n);
    return n;
  }
  void Cancel() override { s_ = {}; }

 private:
  std::string_view s_;
};

}  // namespace

std::unique_ptr<byteReader> BytesReader(std::string_view s) { return std::make_unique<bytesReader>(s); }

}  // namespace kestrava::lsp
