/*
 * Checks which doc comments packageDocs picks for a package and in what order. Each table row
 * holds Go sources that stand for the files of one package; docsOf parses them with readDecls,
 * passes the declarations on and keeps the texts that are not empty. Whole lists are compared, so
 * a missing or misplaced text fails its row.
 */
#include "godoc/package_docs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrava::godoc {
namespace {

// The non-empty texts of the package made of the sources, in file-name order.
std::vector<std::string> docsOf(std::vector<std::string> sources) {
  std::vector<fileDecls> files;
  for (const std::string& src : sources) {
    auto f = readDecls("package p\n" + src);
    EXPECT_TRUE(f.has_value()) << f.error().text();
    // EXPECT_TRUE does not stop the test, so a source that failed to parse is left out here
    // instead of being dereferenced.
    if (f) files.push_back(std::move(*f));
  }
  std::vector<std::string> out;
  // commentText ends each non-empty text with a line feed; skipping the empty ones also keeps
  // size() - 1 from wrapping around.
  for (std::string& t : packageDocs(files))
    if (!t.empty()) out.push_back(t.substr(0, t.size() - 1));  // without the final line feed
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> sources;
  std::vector<std::string> want;
};

TEST(PackageDocsTest, SelectionAndOrder) {
  // In the second row, Three has 3 of its 4 constants typed T and moves under the type, while Two
  // has 2 of 4 and stays with the package's constants, hence ahead of Three.
  const Case cases[] = {
      {"constants, variables, functions, then types with their own",
       {"// Zc.\nconst Zc = 1\n// Group.\nconst (\n\ta = 1\n\tB = 2\n\tC = 3\n)\n// Ac.\nconst Ac = 0\n// Vv.\nvar Vv = 1\n"
        "// F.\nfunc F() {}\n// NewT.\nfunc NewT() *T { return nil }\n// T.\ntype T int\n"
        "// Tc.\nconst (\n\tTc1 T = 1\n\tTc2 T = 2\n)\n// M.\nfunc (T) M() {}\n// hidden.\nfunc hidden() {}\n"
        "// t.\ntype t int\n// U.\ntype U struct{}\n// Both.\nfunc Both() (T, U) { return 0, U{} }\n"},
       {"Group.", "Ac.", "Zc.", "Vv.", "Both.", "F.", "T.", "Tc.", "NewT.", "U."}},
      {"a group goes under a type named by three quarters of it",
       {"type T int\n// Three.\nconst (\n\tA T = 1\n\tB T = 2\n\tC T = 3\n\tD = 4\n)\n"
        "// Two.\nconst (\n\tE T = 1\n\tF T = 2\n\tG = 3\n\tH = 4\n)\n// Iota.\nconst (\n\tI T = iota\n\tJ\n\tK\n)\n"
        "// Mixed.\nvar (\n\tX T\n\tY int\n)\n// Hidden type.\nconst (\n\tu hid = 1\n\tV\n)\n"},
       {"Two.", "Hidden type.", "Mixed.", "Three.", "Iota."}},
      {"constructors: one named type of the package among the results",
       {"// T.\ntype T int\n// List.\nfunc List() ([]*T, error)\n// Gen.\nfunc Gen[T any]() T\n"
        "// Ext.\nfunc Ext() ext.T\n// Other.\nfunc Other() Undeclared\n"},
       {"Ext.", "Gen.", "T.", "List."}},
      {"later type declarations win; the first documented function stays",
       {"// T one.\ntype T int\nfunc F() {}\n// G one.\nfunc G() {}\n", "// T two.\ntype T int\n// F two.\nfunc F() {}\n// G two.\nfunc G() {}\n"},
       {"F two.", "G one.", "T two."}},
      {"each type of a group has its own doc or the group's",
       {"// Group.\ntype (\n\t// A.\n\tA int\n\tB int\n\tc int\n)\n"},
       {"A.", "Group."}},
  };
  for (const Case& c : cases) EXPECT_EQ(docsOf(c.sources), c.want) << c.name;
}

}  // namespace
}  // namespace kestrava::godoc
