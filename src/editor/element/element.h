#pragma once
// The element layer of the editor (this folder): what a window shows of an editor and how
// assistive technology reads it, over the toolkit. It may include every layer below it.
//
// The code editor as an element of the toolkit. Nothing of it lives between frames but the
// editor object: each frame `build` turns it into this frame's element, with its focus,
// input, pointer shape, painting, context menu, accessibility, size, hover timing and the
// overlay children (completion and hover anchors, replacement contents, the bars).
// UI thread only, inside a view pass.
#include <memory>

#include "editor/core/editor.h"
#include "editor/document/buffer.h"
#include "kit/element.h"
#include "kit/frame.h"

namespace kestrava::editor {

class State;

// The public per-frame entry: the State's editor for this frame. A State without a buffer
// gets an empty one, which it keeps.
kit::Element View(kit::Frame& f, State& s);

// One editor object as this frame's element; the diff view builds its sides with it.
kit::Element build(Editor& e, kit::Frame& f, const std::shared_ptr<Buffer>& buffer, const options& o);

// The context menu of the element, declared anew each time it opens.
void menu(Editor& e, kit::MenuBuilder& m);

// How long the pointer rests before the hover is asked for, when no delay is set.
inline constexpr Duration defaultHoverDelay = std::chrono::milliseconds(600);
// How long a card opened by the pointer stays after the pointer left it.
inline constexpr Duration hoverHideDelay = std::chrono::milliseconds(300);

}  // namespace kestrava::editor
