#pragma once
// The editor's own change markers against the diff base of its options: a diff model of the
// base and the editor's buffer, kept while the base is set and brought up to date by every
// build. A side of a diff view shows the view's model instead. UI thread only.

namespace kestrava::editor {

class Editor;

// Creates, updates or drops the model; called by every build after the sync.
void syncGitDiff(Editor& e);

}  // namespace kestrava::editor
