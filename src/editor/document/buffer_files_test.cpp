// Byte-exact round trips through real files, checked against the programs
// that define the line forms: Python's splitlines, cmp and unix2dos.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "editor/document/buffer.h"
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

namespace fs = std::filesystem;

// These names drive the parameterised tests and also go unquoted into the shell command of
// pythonLines, so each must be free of spaces and shell characters. The part before the first dot
// becomes the test's name and must differ between fixtures.
const char* const fixtures[] = {
    "lf.txt",       "crlf.txt",           "cr.txt",   "mixed.txt", "trailing_cr.txt",
    "cr_cr_lf.txt", "no_final_break.txt", "empty.txt"};

// Binary mode keeps CR and LF bytes as they are on disk. An empty file inserts nothing and sets
// failbit on s, yet str() still gives the empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command line.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appending by count keeps NUL bytes, and a short read only ends the loop once fread returns 0.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Single quotes keep spaces and shell characters literal; the path itself must hold no single
// quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class Files : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    src = fs::path(KESTRAVA_TESTDATA) / GetParam();
    // The process id keeps test processes running at the same time out of each other's directory,
    // which TearDown deletes whole.
    dir = fs::temp_directory_path() / ("kestrava-buffer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    out = dir / GetParam();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the buffer to out through its own writer.
  void writeOut(const Buffer& b) {
    FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    rope::WriteResult r = b.WriteTo([&](std::string_view piece) {
      return rope::WriteResult{int64_t(std::fwrite(piece.data(), 1, piece.size(), f))};
    });
    // Closing flushes stdio's buffer, so the tests that read the file back see every byte. It
    // comes before the assertion so that a failed write doesn't leak the handle.
    std::fclose(f);
    ASSERT_TRUE(r.err);
  }

  fs::path src, dir, out;
};

TEST_P(Files, WrittenBackIdentical) {
  std::string bytes = readFile(src);
  auto b = NewBuffer(bytes);
  writeOut(*b);
  EXPECT_EQ(readFile(out), bytes);
  // The comparison in memory has already run by now, so a machine without cmp still checks the
  // bytes.
  if (!have("cmp")) GTEST_SKIP() << "cmp is not installed";
  EXPECT_EQ(std::system(("cmp -s " + quoted(src) + " " + quoted(out)).c_str()), 0);
}

// Python's splitlines of every fixture, from one run of the interpreter:
// one line per file, its name and then its lines hex-encoded, so that empty
// lines survive.
const std::map<std::string, std::vector<std::string>>& pythonLines() {
  // The static is filled on the first call, so one interpreter run serves every fixture.
  static const std::map<std::string, std::vector<std::string>> lines = [] {
    // The dot after each line's hex makes an empty line a field of its own: the lines "ab", "" and
    // "c" print as "6162. . 63.". Reading bytes matters too, since splitlines on str also breaks
    // at other characters.
    std::string cmd =
        "cd '" + std::string(KESTRAVA_TESTDATA) +
        "' && python3 -c 'import sys\nfor n in sys.argv[1:]: print(n, *[l.hex() + \".\" for l in "
        "open(n, \"rb\").read().splitlines()])'";
    for (const char* f : fixtures) cmd += std::string(" ") + f;
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(run(cmd));
    for (std::string row; std::getline(in, row);) {
      std::istringstream fields(row);
      std::string name, h;
      fields >> name;
      // Indexing creates the entry even when no fields follow, so an empty file is found with an
      // empty list.
      auto& list = out[name];
      while (fields >> h) {
        std::string line;
        // The bound leaves out the closing dot: "6162." has size 5, so i takes 0 and 2, and "."
        // gives an empty line.
        for (size_t i = 0; i + 1 < h.size(); i += 2)
          line.push_back(char(std::stoi(h.substr(i, 2), nullptr, 16)));
        list.push_back(line);
      }
    }
    return out;
  }();
  return lines;
}

TEST_P(Files, LinesAsPythonSplitlines) {
  if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
  auto it = pythonLines().find(GetParam());
  ASSERT_NE(it, pythonLines().end()) << "python3 gave nothing for " << GetParam();
  auto b = NewBuffer(readFile(src));
  std::vector<std::string> got;
  for (int64_t i = 0; i < b->LineCount(); ++i) got.push_back(b->Line(i));
  // splitlines has no entry for the empty line after a final break.
  if (!got.empty() && got.back().empty()) got.pop_back();
  EXPECT_EQ(got, it->second);
}

TEST_P(Files, UnchangedAfterEditAndUndo) {
  std::string bytes = readFile(src);
  auto b = NewBuffer(bytes);
  b->Edit({{0, b->Len(), "replaced\nentirely\n"}});
  // This puts a CRLF into a text of LF breaks, so the undos must restore the line endings along
  // with the text.
  b->Edit({{1, 1, "\r\n"}});
  b->Undo();
  b->Undo();
  writeOut(*b);
  EXPECT_EQ(readFile(out), bytes);
}

// GoogleTest allows only letters, digits and underscores in these names, so the extension is cut
// off.
INSTANTIATE_TEST_SUITE_P(Fixtures, Files, ::testing::ValuesIn(fixtures), [](const auto& info) {
  std::string n = info.param;
  return n.substr(0, n.find('.'));
});

TEST(FilesUnix2Dos, SetLineEndingCRLFMatches) {
  if (!have("unix2dos")) GTEST_SKIP() << "unix2dos is not installed";
  fs::path dir = fs::temp_directory_path() / ("kestrava-u2d-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : {"lf.txt", "no_final_break.txt", "empty.txt"}) {
    fs::path src = fs::path(KESTRAVA_TESTDATA) / name;
    std::string bytes = readFile(src);
    if (bytes.find('\r') != std::string::npos) continue;  // unix2dos is for LF files only
    fs::path conv = dir / name;
    // unix2dos rewrites its file in place, so it gets a copy and the fixture stays untouched.
    fs::copy_file(src, conv, fs::copy_options::overwrite_existing);
    ASSERT_EQ(std::system(("unix2dos -q " + quoted(conv) + " 2>/dev/null").c_str()), 0);
    auto b = NewBuffer(bytes);
    b->SetLineEnding("\r\n");
    std::string got;
    b->WriteTo([&](std::string_view p) {
      got.append(p);
      return rope::WriteResult{int64_t(p.size())};
    });
    EXPECT_EQ(got, readFile(conv)) << name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrava::editor
