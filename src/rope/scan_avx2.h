#pragma once
// The AVX2 form of the leaf scan, used when the processor has it.
#include <cstddef>

#include "rope/node.h"

namespace kestrava::rope::scan {

bool HasAVX2();
// When p[0, n) is valid UTF-8: its summary in sum, and true. False otherwise (sum
// is then unspecified). Only to be called when HasAVX2().
bool CountValidAVX2(const char* p, size_t n, Summary& sum);
// The same, copying the bytes to dst on the way (also when they are not valid).
bool CopyCountValidAVX2(char* dst, const char* src, size_t n, Summary& sum);

}  // namespace kestrava::rope::scan
