/*
 * Tests the documentation collector against go/doc itself and against small made-up source trees.
 * The fixture builds a helper program once, and its one test compares the helper's texts with
 * those of Docs for every listed package. The plain tests cover rejected paths, mixed folders,
 * error messages, the search for the Go root and the key form; of these, only part of the Go root
 * test needs an installed Go.
 */
#include "godoc/docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "godoc/testing.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::godoc {
namespace {

// go/doc's collection of the same packages, by the helper program built once for the suite.
class DocsPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<sys::testing::TempDir>();
    helper_ = *dir_ / "docs_helper";
    buildError_ = "";
    auto built = testing::BuildDocsHelper(KESTRAVA_TESTDATA + "/docs_helper", helper_, KESTRAVA_GOCACHE);
    // The failure is only noted here; SetUp then decides between skipping, when go is not
    // installed, and failing, when it is but the build broke.
    if (!built) buildError_ = built.error().Text();
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    if (!buildError_.empty() && !sys::LookPath("go")) GTEST_SKIP() << "go is not installed: " << buildError_;
    ASSERT_EQ(buildError_, "");
  }

  static inline std::unique_ptr<sys::testing::TempDir> dir_;
  static inline std::string helper_, buildError_;
};

TEST_F(DocsPeerTest, EveryListedPackageAsGoDocCollectsIt) {
  const std::string root = GoRoot();
  ASSERT_NE(root, "");
  std::vector<std::string> paths(std::begin(PreheatPackages), std::end(PreheatPackages));
  auto peer = testing::RunDocsHelper(helper_, root, paths);
  ASSERT_TRUE(peer.has_value()) << peer.error().Text();
  int compared = 0;
  for (const std::string& path : paths) {
    const testing::HelperDocs& want = (*peer)[path];
    auto got = Docs(path, root);
    if (!want.error.empty()) {  // not in this Go version
      EXPECT_FALSE(got.has_value()) << path;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << path << ": " << got.error().Text();
    compared++;
    // The first difference, rather than two lists of hundreds of texts.
    const size_t n = std::min(got->size(), want.texts.size());
    // Only the common length is compared, so at equals n when one list is a prefix of the other;
    // the size check reports that case.
    const size_t at = size_t(std::mismatch(got->begin(), got->begin() + ptrdiff_t(n), want.texts.begin()).first - got->begin());
    EXPECT_EQ(got->size(), want.texts.size()) << path;
    if (at < n) {
      EXPECT_EQ((*got)[at], want.texts[at]) << path << " text " << at;
    }
  }
  // The list has 36 packages, so at most two may be missing from the installed Go. Without this
  // floor the test would pass even if the helper reported an error for each one.
  EXPECT_GE(compared, 34);
}

// The root does not exist, so getting this message rather than an "open" error shows that the path
// is refused before any reading.
TEST(DocsTest, OnlyStandardPaths) {
  for (const char* path : {"example.com/x", "golang.org/x/tools", ".hidden/fmt", "", "/fmt"}) {
    auto got = Docs(path, "/nonexistent");
    ASSERT_FALSE(got.has_value()) << path;
    EXPECT_EQ(got.error().Text(), std::string(path) + " 不是标准库包（第一版只预热标准库）");
  }
}

// Package alpha comes before zeta although its file sorts later, so "Shared." is taken from B and
// the repeat on V is dropped. The test file's text is left out, and the folder named sub.go is not
// read as a file.
TEST(DocsTest, FolderOfSeveralPackages) {
  sys::testing::TempDir root;
  std::filesystem::create_directories(root / "src/p");
  sys::testing::WriteAll(root / "src/p/a.go", "package zeta\n\n// Z is.\nconst Z = 1\n// Shared.\nvar V = 2\n");
  sys::testing::WriteAll(root / "src/p/b.go", "package alpha\n\n/*\n   A is.  \n*/\nfunc A() {}\n// Shared.\nfunc B() {}\n");
  sys::testing::WriteAll(root / "src/p/b_test.go", "package alpha\n\n// Test doc.\nfunc T() {}\n");
  std::filesystem::create_directories(root / "src/p/sub.go");
  auto got = Docs("p", root.path());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, (std::vector<std::string>{"A is.", "Shared.", "Z is."}));
}

TEST(DocsTest, Failures) {
  sys::testing::TempDir root;
  auto missing = Docs("nothere", root.path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "open " + root.path() + "/src/nothere: No such file or directory");
  std::filesystem::create_directories(root / "src/bad");
  sys::testing::WriteAll(root / "src/bad/x.go", "package bad\nfunc (\n");
  auto bad = Docs("bad", root.path());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), root.path() + "/src/bad/x.go:2:6: unclosed '('");
}

TEST(DocsTest, GoRootFromTheEnvironmentOrTheGoTool) {
  {
    // The variable's value is returned as it stands, without a look at the folder.
    sys::testing::ScopedEnv env("GOROOT", "/opt/go");
    EXPECT_EQ(GoRoot(), "/opt/go");
  }
  // Skipping only here lets the check above run without Go.
  if (!sys::LookPath("go")) GTEST_SKIP() << "go is not installed";
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    sys::testing::ScopedEnv env("GOROOT", value);
    const std::string root = GoRoot();
    EXPECT_TRUE(std::filesystem::is_directory(root + "/src/fmt")) << root;
  }
}

TEST(DocsTest, NormKey) {
  struct Case {
    std::string_view text, want;
  };
  // Unicode blanks such as the no-break and ideographic spaces join words like plain ones, while
  // the invalid byte \xff stays in its word.
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"Println formats\n\tusing the default  formats.\n", "Println formats using the default formats."},
      {"a\u00a0b\u3000c\u2028d\u0085e", "a b c d e"},
      {"x\xff y", "x\xff y"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormKey(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace kestrava::godoc
