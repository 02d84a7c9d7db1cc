#pragma once
// One exchange with a chat-completions service, and on top of it the translation of a Go
// documentation text into Simplified Chinese. Nothing is logged or shown here: every
// failure is an error value, and no returned text ever holds the key (it reads "***").
// Thread contract: worker threads only (a call blocks until its answer, deadline or
// cancellation); calls share nothing, so any number may run at once.
#include <string>
#include <string_view>

#include "ai/config.h"
#include "ai/context.h"
#include "base/error.h"

namespace kestrava::ai {

// The system prompt of TranslateDoc.
extern const std::string_view translatePrompt;

// Posts the system prompt and the user text to the service and answers the first choice's
// content (possibly empty). An incomplete Config fails before any connection.
Result<std::string> Chat(const Context& ctx, const Config& cfg, std::string_view system, std::string_view user);

// The Chinese text of an English documentation text, as the service gave it (not trimmed),
// within 30 seconds or ctx's deadline, whichever comes first.
Result<std::string> TranslateDoc(const Context& ctx, const Config& cfg, std::string_view text);

}  // namespace kestrava::ai
