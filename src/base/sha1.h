#pragma once
// SHA-1 of a byte string, for naming files after their content or path (not for security).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::base {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest Sha1(std::string_view data);

// The first `bytes` bytes of the digest (at most 20) as lower-case hexadecimal digits.
std::string Sha1Hex(std::string_view data, size_t bytes = 20);

namespace detail {
// The same without the processor's SHA instructions, for testing both paths.
Sha1Digest Sha1Portable(std::string_view data);
}  // namespace detail

}  // namespace kestrava::base
