// A "}" typed on a blank line inside nested blocks takes the indentation of the line that
// holds its opener (never a deeper one).
#include <gtest/gtest.h>

#include <string>

#include "editor/core/testing/corpus_test_util.h"
#include "editor/document/testing/test_util.h"
#if __has_include("editor/core/typing.h")
#include "editor/core/typing.h"

namespace kestrava::editor {
namespace {

using testing::LangFixture;

// Each case builds a document from its three parts, types "}" through insert with the caret at the
// end of `line`, and compares that line alone. Indentation already narrower than the opener's must
// stay, as a closer only ever moves a line out.
TEST(TypedCloser, TakesTheIndentationOfItsOpenersLine) {
  struct Case {
    std::string name, file;
    IndentStyle indent;
    std::string before, line, after;  // the caret stands at the end of `line`
    std::string want;                 // that line after typing "}"
  };
  const std::string goHead = "func f() {\n\tif x {\n\t\tfor {\n\t\t\ty()\n";
  // Indented with spaces although its cases set IndentTabs: the expected lines show that the
  // opener line's own blanks are copied, not rebuilt in the configured style.
  const std::string cHead = "int f() {\n    if (x) {\n        while (y) {\n            g();\n";
  const Case cases[] = {
      {"go, the innermost block", "x.go", IndentDefault, goHead, "\t\t\t", "\n", "\t\t}"},
      {"go, indented too deep", "x.go", IndentDefault, goHead, "\t\t\t\t\t", "\n", "\t\t}"},
      {"go, less indentation is kept", "x.go", IndentDefault, goHead, "\t", "\n", "\t}"},
      {"go, the middle block", "x.go", IndentDefault, goHead + "\t\t}\n", "\t\t\t", "\n}\n", "\t}"},
      {"go, the outermost block", "x.go", IndentDefault, goHead + "\t\t}\n\t}\n", "\t\t", "\n", "}"},
      {"go, a brace in a string stays out", "x.go", IndentDefault, goHead + "\t\t\ts := \"{\"\n", "\t\t\t",
       "\n", "\t\t}"},
      {"c with hard tabs, spaces before", "x.c", IndentTabs, cHead, "\t\t\t", "\n", "        }"},
      {"c with hard tabs, the middle block", "x.c", IndentTabs, cHead + "        }\n", "\t\t", "\n}\n",
       "    }"},
  };
  for (const Case& c : cases) {
    options o;
    o.indent = c.indent;
    LangFixture f(c.before + c.line + c.after, c.file, o);
    const auto at = int64_t(c.before.size() + c.line.size());
    f.e.setSels({f.e.newSel(at, at)}, 0);
    ASSERT_TRUE(insert(f.e, "}")) << c.name;
    // The line is looked up by the offset where it starts, which holds after typing because both
    // the new "}" and the changed indentation come at or after it.
    const int line = int(f.e.view.text.LineOf(int64_t(c.before.size())));
    EXPECT_EQ(f.e.view.text.Line(line), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kestrava::editor
#endif
