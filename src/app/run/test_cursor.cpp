// Tests at the caret: the test function enclosing it in the active document, or the tests of
// that document's package.
#include "app/app.h"
#include "task/test_funcs.h"

namespace kestrava::app {

void App::runTestAtCursor() {
  Doc* d = doc();
  if (d && d->buf && !root.empty()) {
    const std::string text = d->buf->String();
    if (auto name = task::testFuncAt(text, int(d->st.CursorPos().Line))) {
      runOneTest(task::packagePattern(root, d->path), *name);
      return;
    }
    appendOut("光标不在测试函数里，改为运行全部测试。");
  }
  RunTestTree("");
}

void App::runCurrentPackageTests() {
  Doc* d = doc();
  RunTestTree(d && !root.empty() ? task::packagePattern(root, d->path) : "");
}

}  // namespace kestrava::app
