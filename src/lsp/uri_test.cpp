// File paths against file URIs.
#include "lsp/uri.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kestrava::lsp {
namespace {

TEST(PathToURI, EscapesEverythingOutsideThePathSet) {
  struct Case {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/a b/\xC3\xBC.go", "file:///a%20b/%C3%BC.go"},
      {"/w/-_.~$&+,:;=@/x.go", "file:///w/-_.~$&+,:;=@/x.go"},
      {"/w/%#?[]\"'()!*", "file:///w/%25%23%3F%5B%5D%22%27%28%29%21%2A"},
      {"/w/a\\b", "file:///w/a%5Cb"},  // a backslash is a name character here
      {"rel/x.go", "file:///rel/x.go"},
  };
  for (auto c : cases) {
    EXPECT_EQ(PathToURI(c.path), c.uri);
    // A relative path gains a leading slash in its URI, so "rel/x.go" would come back as
    // "/rel/x.go"; only absolute paths are checked both ways.
    if (c.path[0] == '/') {
      EXPECT_EQ(URIToPath(PathToURI(c.path)), c.path);
    }
  }
}

TEST(URIToPath, Table) {
  struct Case {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///a%20b/%C3%BC.go", "/a b/\xC3\xBC.go"},
      {"file:///x/%2541.go", "/x/%41.go"},  // decoded once: "%41" in a name survives
      {"file://host/x/y.go", "/x/y.go"},    // the host part is not used
      {"FILE:///x", "/x"},
      {"file:/x/y", "/x/y"},
      {"file:///x/%zz.go", ""},  // an invalid escape
      {"file:///x/%4", ""},
      {"file:///x/%00", ""},  // no path holds a NUL byte
      {"http://h/x", ""},
      {"untitled:1", ""},
      {"file:///x/a.go?q#f", "/x/a.go"},
  };
  // The URI is printed on failure because all rows share this one assertion.
  for (auto c : cases) EXPECT_EQ(URIToPath(c.uri), c.path) << c.uri;
}

// The '%' becomes "%25", and one decoding turns "%2541" back into "%41"; a second would give "A",
// a different file name.
TEST(PathToURI, PercentNamesRoundTrip) {
  EXPECT_EQ(PathToURI("/x/%41.go"), "file:///x/%2541.go");
  EXPECT_EQ(URIToPath(PathToURI("/x/%41.go")), "/x/%41.go");
}

TEST(NormalizePath, AbsoluteAndCleanedWithoutResolvingLinks) {
  EXPECT_EQ(NormalizePath(""), "");
  EXPECT_EQ(NormalizePath("/a//b/./c/../d/"), "/a/b/d");
  // With a null buffer, getcwd allocates the string itself, so the test has to free it.
  char* cwd = getcwd(nullptr, 0);
  EXPECT_EQ(NormalizePath("x/y.go"), std::string(cwd) + "/x/y.go");
  free(cwd);
}

// Just the last three bytes count: "/a/main.gox" ends in "gox", and "go" is too short to hold the
// suffix.
TEST(IsGoFile, AnyLetterCase) {
  EXPECT_TRUE(IsGoFile("/a/main.go"));
  EXPECT_TRUE(IsGoFile("/a/MAIN.GO"));
  EXPECT_TRUE(IsGoFile(".go"));
  EXPECT_FALSE(IsGoFile("/a/main.gox"));
  EXPECT_FALSE(IsGoFile("go"));
}

}  // namespace
}  // namespace kestrava::lsp
