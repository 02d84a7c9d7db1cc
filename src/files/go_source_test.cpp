/*
 * Checks the scanner, the head reader and the unquoting in two ways. Tables of small sources pin
 * down names, byte offsets, error positions, inserted semicolons and escape values. The oracle
 * tests then run the same functions over the Go installation itself: the imports found in the
 * standard library must equal what go list reports, and the files of the Go tree must scan to
 * their end. Those two are skipped when go is not installed, and goEnv() gives their commands a
 * home and caches of their own.
 */
#include "files/go_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "files/test_util.h"

namespace kestrava::files {
namespace {

namespace fs = std::filesystem;
using testing::havePeer;
using testing::readFile;
using testing::runOutput;

// An import as a case expects it. The literal is compared with the source cut at pathStart and
// pathEnd, which checks the offsets without writing numbers into the table.
struct imp {
  std::string name;
  std::string literal;  // as it stands in the source, at the import's offsets
  std::string path;
};

struct headCase {
  std::string what;
  std::string src;
  std::string pkg;  // "" when an error is expected
  std::vector<imp> imports;
  // The default lets the cases that succeed leave this out; a non-empty value selects the error
  // branch of the test.
  std::string error = {};  // "line:col" of the expected error
};

// Package and imports stay empty because the test moves on to the next case once the error
// position is compared.
headCase bad(std::string what, std::string src, std::string at) {
  return {std::move(what), std::move(src), "", {}, std::move(at)};
}

TEST(GoSource, ReadsPackageAndImportsWithOffsets) {
  const std::vector<headCase> cases = {
      {"grouped", "package p\n\nimport (\n\t\"fmt\"\n\tos2 \"os\"\n)\n\nfunc main() {}\n", "p",
       {{"", "\"fmt\"", "fmt"}, {"os2", "\"os\"", "os"}}},
      {"single", "package p\nimport \"a/b\"\nimport \"c\"\n", "p", {{"", "\"a/b\"", "a/b"}, {"", "\"c\"", "c"}}},
      {"named, dot and blank", "package p\nimport (\n\t. \"dot\"\n\t_ \"blank\"\n\tn \"named\"\n)\n", "p",
       {{".", "\"dot\"", "dot"}, {"_", "\"blank\"", "blank"}, {"n", "\"named\"", "named"}}},
      {"back-quoted", "package p\nimport `a/b`\n", "p", {{"", "`a/b`", "a/b"}}},
      {"escaped path", "package p\nimport \"a\\x2fb\\u00e4\"\n", "p", {{"", "\"a\\x2fb\\u00e4\"", "a/b\xC3\xA4"}}},
      {"comments between every token",
       "// head\n/* c */package/* c */p/* c */;/* c */import/* c */(/* c */n/* c */\"x\"/* c */;/* c */)// c\n"
       "import/* c\n */\"y\"/* c */\n",
       "p", {{"n", "\"x\"", "x"}, {"", "\"y\"", "y"}}},
      {"a raw string holding an import", "package p\nimport \"y\"\nvar s = `\nimport \"x\"\n`\n", "p", {{"", "\"y\"", "y"}}},
      {"semicolons on one line", "package p; import \"a\"; import (\"b\"; \"c\"); func f() {}", "p",
       {{"", "\"a\"", "a"}, {"", "\"b\"", "b"}, {"", "\"c\"", "c"}}},
      {"a byte-order mark", "\xEF\xBB\xBFpackage p\nimport \"x\"\n", "p", {{"", "\"x\"", "x"}}},
      {"CR LF", "package p\r\n\r\nimport (\r\n\t\"a\"\r\n\tb \"b\"\r\n)\r\n", "p",
       {{"", "\"a\"", "a"}, {"b", "\"b\"", "b"}}},
      {"a letter of another script", "package 包\nimport \"x\"\n", "包", {{"", "\"x\"", "x"}}},
      {"an import after a declaration", "package p\nfunc f() {}\nimport \"x\"\n", "p", {}},
      {"an empty group", "package p\nimport ()\nimport \"x\"\n", "p", {{"", "\"x\"", "x"}}},
      bad("a missing package clause", "import \"x\"\n", "1:1"),
      bad("an unterminated string", "package p\nimport \"x\n", "2:8"),
      bad("an unterminated raw string", "package p\nimport `x\n", "2:8"),
      bad("an unterminated comment", "package p\n/* x\n", "2:1"),
      bad("two paths without a semicolon", "package p\nimport (\"a\" \"b\")\n", "2:13"),
      bad("a missing path", "package p\nimport n\n", "2:9"),
      bad("an unclosed group", "package p\nimport (\"a\"\n", "3:1"),
      bad("package _", "package _\n", "1:9"),
      bad("no semicolon after the clause", "package p import \"x\"\n", "1:11"),
      bad("an illegal character", "package p\nimport # \"x\"\n", "2:8"),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = readGoImports(c.src);
    if (!c.error.empty()) {
      ASSERT_FALSE(h);
      // The position is compared and the message is only printed on a mismatch, so a change of
      // wording does not break the cases.
      EXPECT_EQ(std::to_string(h.error().line) + ":" + std::to_string(h.error().col), c.error) << h.error().text();
      continue;
    }
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->pkg, c.pkg);
    // Cutting the name out of the source proves the offsets, also where bytes and characters
    // differ, as after a byte-order mark or in a name of another script.
    EXPECT_EQ(c.src.substr(size_t(h->pkgStart), size_t(h->pkgEnd - h->pkgStart)), c.pkg);
    ASSERT_EQ(h->imports.size(), c.imports.size());
    for (size_t i = 0; i < c.imports.size(); i++) {
      const goImport& got = h->imports[i];
      EXPECT_EQ(got.name, c.imports[i].name);
      EXPECT_EQ(c.src.substr(size_t(got.pathStart), size_t(got.pathEnd - got.pathStart)), c.imports[i].literal);
      // A missing path turns into a text that no case expects, so it shows as a mismatch.
      EXPECT_EQ(got.path.value_or("<none>"), c.imports[i].path);
    }
    // The same source read for its clause alone has to give the same name and leave the imports
    // unread.
    auto p = readGoPackage(c.src);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pkg, c.pkg);
    EXPECT_TRUE(p->imports.empty());
  }
}

TEST(GoSource, PackageClauseAloneIgnoresWhatFollows) {
  // After the clause the reader looks one token ahead, to the keyword "import". The broken string
  // behind it is not scanned, so this succeeds while readGoImports() on the same text fails.
  auto p = readGoPackage("package p\nimport \"unterminated\n");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pkg, "p");
  EXPECT_FALSE(readGoImports("package p\nimport \"unterminated\n"));
}

TEST(GoSource, ScannerInsertsSemicolonsAsGoDoes) {
  // Each token as kind letter; ';' marks an inserted semicolon.
  auto kinds = [](std::string_view src) {
    goScanner s(src);
    std::string out;
    // An inserted semicolon at the end of the source comes before End, so the last statement's ';'
    // is part of the result.
    for (goToken t = s.next(); t.kind != goTok::End; t = s.next()) {
      switch (t.kind) {
        case goTok::Comment: break;
        // The empty token is the inserted one. A written semicolon gives 'S', and no other follows
        // it: s := "x"; ends in "sS", not in "sS;".
        case goTok::Semicolon: out += t.start == t.end ? ";" : "S"; break;
        case goTok::Ident: out += "i"; break;
        case goTok::Keyword: out += "k"; break;
        case goTok::Number: out += "n"; break;
        case goTok::Rune: out += "r"; break;
        case goTok::String:
        case goTok::RawString: out += "s"; break;
        // Operators and brackets stand for themselves, so "x++\ny--\n" becomes "i++;i--;".
        default: out += std::string(s.text(t)); break;
      }
    }
    return out;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x\ny\n", "i;i;"},
      {"return\nbreak\n", "k;k;"},
      {"if x {\n}\n", "ki{};"},
      {"x++\ny--\n", "i++;i--;"},
      {"f(a,\nb)\n", "i(i,i);"},
      {"a /* one line */ + b\n", "i+i;"},
      {"a /* two\nlines */ b", "i;i;"},
      {"a // comment\nb", "i;i;"},
      {"1.5e+3 0x1p-2 0b101 0o7 1_000i .5 'x' '\\'' \"a\\\"b\" `r`", "nnnnnnrrss;"},
      {"x := a &^= b <<= c ... d", "i:=i&^=i<<=i...i;"},
      {"a.b[1]", "i.i[n];"},
      {"s := \"x\";", "i:=sS"},
  };
  // A comment over two lines gives its semicolon where it stands: a, the comment and b become
  // "i;i;", while a comment within one line leaves "i+i;" whole.
  for (const auto& [src, want] : cases) EXPECT_EQ(kinds(src), want) << src;
}

TEST(GoSource, UnquotesByGoRules) {
  // C++ escaping lies on top of Go's: the case for \400 is six characters, two quotes around a
  // backslash and three digits. An expected nullopt means that the literal is refused.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\"plain\"", "plain"},
      {"\"a\\tb\\n\\\\\\\"\"", "a\tb\n\\\""},
      {"\"\\a\\b\\f\\r\\v\"", "\a\b\f\r\v"},
      {"\"\\101\\x42\\u00e4\\U0001F600\"", "AB\xC3\xA4\xF0\x9F\x98\x80"},
      {"\"\\377\\xff\"", "\xFF\xFF"},
      {"\"\\400\"", std::nullopt},
      {"\"\\uD800\"", std::nullopt},
      {"\"\\U00110000\"", std::nullopt},
      {"\"\\'\"", std::nullopt},
      {"\"\\q\"", std::nullopt},
      {"\"\\x4\"", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {"\"a\"b\"", std::nullopt},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {"`a\\nb`", "a\\nb"},
      {"`a\r\nb`", "a\nb"},
      {"`a", std::nullopt},
      {"'a'", std::nullopt},
      {"\"", std::nullopt},
  };
  for (const auto& [lit, want] : cases) EXPECT_EQ(unquoteGoString(lit), want) << lit;
}

// The go tool's view of the standard library.
struct goPackage {
  // The fields follow the order of the columns in the go list template, which stdPackages() fills
  // in by position.
  std::string dir, name;
  std::vector<std::string> files, imports, testFiles, testImports, xtestFiles, xtestImports;
};

// Splits at any run of white space, so a text that is empty or holds only blanks gives an empty
// list. The files column needs this: it joins two lists with a blank that stays even when both are
// empty.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string goEnv() {
  // Built once, at the first call, and shared by the commands after it.
  static const std::string env = [] {
    const std::string tmp = (fs::temp_directory_path() / "kestrava-go-oracle").string();
    fs::create_directories(tmp);
    // Home, GOPATH and build cache lie in the temporary folder, away from the user's own.
    // GOPROXY=off keeps modules from being downloaded, and the empty GOFLAGS drops inherited
    // flags. The trailing blank separates the command that callers append.
    return "env HOME=" + tmp + " GOPATH=" + tmp + "/gopath GOCACHE=" + tmp + "/cache GOPROXY=off GOFLAGS= ";
  }();
  return env;
}

std::vector<goPackage> stdPackages() {
  const std::string fmt =
      "{{.Dir}}|{{.Name}}|{{join .GoFiles \" \"}} {{join .CgoFiles \" \"}}|{{join .Imports \" \"}}|"
      "{{join .TestGoFiles \" \"}}|{{join .TestImports \" \"}}|{{join .XTestGoFiles \" \"}}|{{join .XTestImports \" \"}}";
  std::istringstream lines(runOutput(goEnv() + "go list -f '" + fmt + "' std"));
  std::vector<goPackage> out;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '|');) f.push_back(part);
    // getline() yields no part after a final '|', so a package without external tests gives fewer
    // than eight parts. The resize fills up with empty strings and keeps the indexes below in
    // range.
    f.resize(8);
    out.push_back({f[0], f[1], words(f[2]), words(f[3]), words(f[4]), words(f[5]), words(f[6]), words(f[7])});
  }
  return out;
}

// The union of the scanner's imports over the files, checking each file's package name.
std::set<std::string> scannedImports(const goPackage& p, const std::vector<std::string>& names, const std::string& pkg) {
  std::set<std::string> out;
  for (const auto& n : names) {
    const std::string src = readFile(fs::path(p.dir) / n);
    auto h = readGoImports(src);
    // A file that fails is recorded and passed over, so one run reports every such file of the
    // package.
    if (!h) {
      ADD_FAILURE() << p.dir << "/" << n << ": " << h.error().text();
      continue;
    }
    EXPECT_EQ(h->pkg, pkg) << p.dir << "/" << n;
    for (const auto& i : h->imports) {
      EXPECT_TRUE(i.path) << p.dir << "/" << n;
      if (i.path) out.insert(*i.path);
    }
  }
  return out;
}

std::set<std::string> withoutVendor(const std::vector<std::string>& imports) {
  std::set<std::string> out;
  // go list names the library's vendored packages with this prefix, while the source imports them
  // without it. Dropping its 7 characters turns "vendor/a/b" into "a/b".
  for (const auto& i : imports) out.insert(i.starts_with("vendor/") ? i.substr(7) : i);
  return out;
}

TEST(GoSourceOracle, ImportsOfTheStandardLibraryAgreeWithGoList) {
  if (!havePeer("go")) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  const auto pkgs = stdPackages();
  // An empty or failed listing would let the loop pass without checking anything.
  ASSERT_GT(pkgs.size(), 200u);
  for (const auto& p : pkgs) {
    SCOPED_TRACE(p.dir);
    EXPECT_EQ(scannedImports(p, p.files, p.name), withoutVendor(p.imports));
    EXPECT_EQ(scannedImports(p, p.testFiles, p.name), withoutVendor(p.testImports));
    // External tests sit in the same folder but in a package of their own, named with the suffix
    // "_test".
    EXPECT_EQ(scannedImports(p, p.xtestFiles, p.name + "_test"), withoutVendor(p.xtestImports));
  }
}

TEST(GoSourceOracle, EveryGoFileOfTheGoTreeScans) {
  if (!havePeer("go")) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  std::string goroot = runOutput(goEnv() + "go env GOROOT");
  while (!goroot.empty() && goroot.back() == '\n') goroot.pop_back();
  size_t files = 0, parsed = 0;
  for (const char* sub : {"src", "test", "misc"}) {
    std::error_code ec;
    // The folders may be links elsewhere; the walk below follows none.
    const fs::path dir = fs::canonical(fs::path(goroot) / sub, ec);
    // A folder that this installation lacks is passed over; the minimum count below still catches
    // a walk that found too little.
    if (ec) continue;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".go") continue;
      const std::string src = readFile(it->path());
      files++;
      // Failures are counted and not reported, because Go's own test folder holds files that are
      // malformed on purpose. At least one in ten may fail before the last check does.
      if (readGoImports(src)) parsed++;
      goScanner s(src);  // the whole file, past the head
      // Reaching End shows that the scanner moves forward on any input in the tree, errors
      // included, and no token may reach past the source.
      for (goToken t = s.next(); t.kind != goTok::End; t = s.next()) ASSERT_LE(t.end, int64_t(src.size()));
    }
  }
  EXPECT_GT(files, 8000u);
  EXPECT_GT(parsed, files * 9 / 10);
}

}  // namespace
}  // namespace kestrava::files
