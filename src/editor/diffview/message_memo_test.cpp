// The diff view's remembered texts read as the catalog formats them, for every locale and
// argument, the first time and again.
#include "editor/diffview/message_memo.h"

#include <gtest/gtest.h>

#include "editor/core/editor.h"

namespace kestrava::editor {
namespace {

TEST(DiffMessage, ReadsAsTheCatalogFormatsIt) {
  const MessageArgs cases[] = {{{"n", int64_t(1)}}, {{"n", int64_t(11)}}, {{"n", int64_t(12345)}}};
  for (const char* locale : {"en", "zh-CN"}) {
    for (int round = 0; round < 2; ++round) {
      for (const MessageArgs& args : cases)
        EXPECT_EQ(diffMessage(locale, "unmodifiedLines", args),
                  editorMessages().Format(locale, "unmodifiedLines", args))
            << locale;
      EXPECT_EQ(diffMessage(locale, "divider"), editorMessages().Format(locale, "divider"));
      const MessageArgs what{{"what", std::string("250 lines")}};
      EXPECT_EQ(diffMessage(locale, "expand", what), editorMessages().Format(locale, "expand", what));
    }
  }
  EXPECT_EQ(diffMessage("en", "unmodifiedLines", {{"n", int64_t(12345)}}), "12345 unmodified lines");
}

}  // namespace
}  // namespace kestrava::editor
