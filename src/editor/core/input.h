#pragma once
// The editor's raw input handler: every key, text, edit action, pointer and wheel event of
// the editor element arrives at `input`. The workbench's hook sees it first; what the hook
// leaves goes to the key bindings and commands, to typing, to the pointer gestures and to
// scrolling. A false result lets the event go on to the element's ancestors. UI thread only.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fn_ref.h"
#include "editor/core/commands.h"
#include "editor/core/keys.h"

namespace kestrava::kit {
struct InputEvent;
struct KeyDown;
}  // namespace kestrava::kit

namespace kestrava::editor {

class Editor;

// Carries out a command for an input event; `run` in the editor, a recorder in tests.
using commandFn = FnRef<bool(Editor&, Command)>;

bool input(Editor& e, const kit::InputEvent& ev);
bool input(Editor& e, const kit::InputEvent& ev, commandFn run);
// The editor's own handling of an event, without the hook; the caller is inside retry.
bool dispatch(Editor& e, const kit::InputEvent& ev, commandFn run);
// A key-down through the user's bindings and the defaults, with the two-key protocol.
bool key(Editor& e, const kit::KeyDown& k, commandFn run);
// The command of a platform edit action ("copy" ...); None for an unknown name.
Command editActionCommand(std::string_view action);
// Commands a read-only editor refuses from keys: those that change the text.
bool refusedReadOnly(Command c);
// The platform's default bindings, built once per process and shared by every editor.
std::span<const Binding> defaultBindings();

}  // namespace kestrava::editor
