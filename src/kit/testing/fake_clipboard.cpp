/*
 * Swaps itself in and out as process clipboard; nested fakes must end in reverse order.
 */
#include "kit/testing/fake_clipboard.h"

namespace kestrava::kit::testing {

FakeClipboard::FakeClipboard() : previous_(SetClipboard(this)) {}

FakeClipboard::~FakeClipboard() { SetClipboard(previous_); }

}  // namespace kestrava::kit::testing
