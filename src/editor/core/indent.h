#pragma once
// Automatic indentation: what Enter inserts, opening a line above or below, and the rules
// that typing shares with them (one indentation unit, one level out, whether a line opens
// a block, whether the caret stands between a pair, the indentation after a typed closer).
// The rules read the buffer's language; without one only the current indentation is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/core/editor.h"

namespace kestrava::editor {

// The leading spaces and tabs of a line.
std::string_view leadingBlanks(std::string_view line);
// The display width of an indentation: a tab goes to the next stop, a space adds one;
// counting stops at the first other character.
int64_t indentWidth(std::string_view indent, int tabSize);
// "\t" when the editor indents with tabs, else a tab's worth of spaces.
std::string indentUnit(const Editor& e);
// The indentation one level shallower: a trailing tab goes, else spaces back to the previous
// tab stop (at least one, never more than there are).
std::string outdentOnce(std::string_view indent, int tabSize);
// Whether a line's text opens a block.
bool increasesIndent(const Editor& e, std::string_view text);
// Whether a caret with this text before and after it stands between an opener and its closer.
bool closesBefore(const Editor& e, std::string_view before, std::string_view after);
// The indentation levels to add after a line break inserted at offset.
int indentAfter(Editor& e, int64_t offset, std::string_view before);
// The indentation a line should have after `typed` was typed at column col, where only
// indentation (ending at offset indentEnd) precedes it; none when the rules decline.
std::optional<std::string> closedIndent(Editor& e, int64_t line, int64_t indentEnd, std::string_view text,
                                        int64_t col, std::string_view typed);

}  // namespace kestrava::editor
