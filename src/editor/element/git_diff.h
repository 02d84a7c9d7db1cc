#pragma once
// The editor's own change markers against the diff base of its options: a line diff of the
// base's text and the editor's, kept while the base is set and redone when either changes.
// A side of a diff view shows the view's model instead. UI thread only.

namespace kestrava::editor {

class Editor;

// Creates, updates or drops the change model; called by every build after the sync.
void syncGitDiff(Editor& e);

}  // namespace kestrava::editor
