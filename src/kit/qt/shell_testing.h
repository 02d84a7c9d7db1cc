#pragma once
// Drives a shell window as the window system would, for tests and benchmarks outside
// src/kit/qt (no Qt header here). UI thread.
#include <functional>
#include <string_view>

#include "kit/keys.h"
#include "kit/qt/shell.h"

namespace kestrava::kit::qt {

// A key pressed and released on the window (Qt key events, with the text it types),
// then the frames they asked for. Nothing for a window that is gone.
void PressKey(const ShellWindow& w, Key key, Mods mods = 0, std::string_view text = {});
// The two halves of PressKey: the press alone (what the shell takes from it, a menu
// accelerator, has run when it returns; the kit's frame has not), then the release and the
// frames.
void SendKeyPress(const ShellWindow& w, Key key, Mods mods = 0, std::string_view text = {});
void SendKeyRelease(const ShellWindow& w, Key key, Mods mods = 0, std::string_view text = {});

// A primary-button click at a point of the window (Qt mouse events), then the frames it
// asked for. Nothing for a window that is gone.
void Click(const ShellWindow& w, Point at);

// Replaces the window's view function (a test adding elements to a window another part
// made); the next frame builds with it. Nothing for a window that is gone.
void SetView(const ShellWindow& w, ViewFn view);

// Runs the frames and paints the window's queued input and posted work asked for.
void RunPendingFrames(const ShellWindow& w);

// Runs fn after each paint of the window, with the last frame's tree painted (none:
// no hook). Nothing for a window that is gone.
void OnPainted(const ShellWindow& w, std::function<void()> fn);

// Runs the loop's events until done answers true (another thread's work that needs the
// UI thread meanwhile).
void ProcessEventsUntil(const std::function<bool()>& done);

}  // namespace kestrava::kit::qt
