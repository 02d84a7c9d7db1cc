// Breakpoints and the editor's decoration step, which the editor area runs for the active
// text document on every frame, before the editor is built.
#include "app/app.h"

namespace kestrava::app {

// Only the automatic local-history check so far: nothing sets gutter marks or line
// backgrounds yet.
void App::decorate(Doc& d) { maybeAutoSnapshot(d); }

}  // namespace kestrava::app
