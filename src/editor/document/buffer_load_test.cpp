// Buffers loaded straight from files hold exactly what NewBuffer of the file's bytes
// holds, and write the file back byte for byte through the gathering writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/format.h"
#include "editor/document/buffer.h"
#include "rope/rope_test_util.h"
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<size_t> pieceSizes(const rope::Text& t) {
  std::vector<size_t> out;
  t.Chunks(0, t.Len(), [&](std::string_view p) {
    out.push_back(p.size());
    return true;
  });
  return out;
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kestrava-load-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Loads the bytes through a file and checks the buffer against NewBuffer of them.
  void expectSame(std::string_view bytes, const rope::LoadOptions& opts, bool sameLeaves,
                  const std::string& what) {
    fs::path p = dir / "in.txt";
    writeBytes(p, bytes);
    auto got = LoadBuffer(p.string(), opts);
    ASSERT_TRUE(got) << what << ": " << got.error().Text();
    EXPECT_FALSE(got->cut) << what;
    EXPECT_EQ(got->size, int64_t(bytes.size())) << what;
    auto want = NewBuffer(bytes);
    Snapshot g = got->buffer->Snapshot(), w = want->Snapshot();
    ASSERT_EQ(g.String(), w.String()) << what;
    EXPECT_EQ(rope::Sum(g.Text().Root()), rope::Sum(w.Text().Root())) << what;
    EXPECT_EQ(g.LineCount(), w.LineCount()) << what;
    EXPECT_EQ(g.Ends().codes.String(), w.Ends().codes.String()) << what;
    EXPECT_EQ(g.Ends().crlf, w.Ends().crlf) << what;
    EXPECT_EQ(g.Ends().cr, w.Ends().cr) << what;
    EXPECT_EQ(got->buffer->LineEnding(), want->LineEnding()) << what;
    EXPECT_FALSE(got->buffer->Modified()) << what;
    EXPECT_EQ(rope::testing::CheckRope(g.Text().Root()), "") << what;
    if (sameLeaves) {
      EXPECT_EQ(pieceSizes(g.Text()), pieceSizes(w.Text())) << what;
    }
  }

  fs::path dir;
};

TEST_F(Load, FixturesAsNewBuffer) {
  for (const char* name : {"lf.txt", "crlf.txt", "cr.txt", "mixed.txt", "trailing_cr.txt", "cr_cr_lf.txt",
                           "no_final_break.txt", "empty.txt"}) {
    expectSame(readFile(fs::path(KESTRAVA_TESTDATA) / name), {}, true, name);
  }
}

// Random texts dense in the bytes that matter at a boundary: breaks of every form,
// sequences of two to four bytes, and invalid bytes.
std::string randomText(std::mt19937_64& rng, size_t size) {
  static const char* const pieces[] = {"a",
                                       "b",
                                       " ",
                                       "\n",
                                       "\r",
                                       "\r\n",
                                       "\xC3\xA9",
                                       "\xE4\xB8\xAD",
                                       "\xF0\x9F\x98\x80",
                                       "\xFF",
                                       "\x80",
                                       "\xE4\xB8",
                                       "\xED\xA0\x80",
                                       "\t"};
  // Each text favours a few pieces, so that runs of plain text and of breaks both occur.
  std::vector<int> weights(std::size(pieces));
  for (int& w : weights) w = int(rng() % 4 == 0 ? 40 : 1 + rng() % 3);
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::string out;
  while (out.size() < size) out += pieces[pick(rng)];
  out.resize(size);
  return out;
}

TEST_F(Load, RandomFilesAsNewBuffer) {
  std::mt19937_64 rng(20261216);
  constexpr int64_t leaf = rope::MaxLeaf, slab = int64_t(2) << 20;
  for (int i = 0; i < 200; i++) {
    size_t size;
    switch (i % 10) {
      case 0: size = rng() % 64; break;
      case 9:  // around a slab, only a few of these
        size = size_t(i % 20 == 9 ? slab - 64 + int64_t(rng() % 128) : 3 * leaf + int64_t(rng() % 7));
        break;
      default:  // around a multiple of the leaf size
        size = size_t(leaf * int64_t(1 + rng() % 12) - 8 + int64_t(rng() % 16));
    }
    std::string bytes = randomText(rng, size);
    if (i % 7 == 3) bytes += "\r";  // a final lone CR
    std::string what = "file " + std::to_string(i) + " of " + std::to_string(bytes.size()) + " bytes";
    // One thread: the very leaves of NewBuffer.
    rope::LoadOptions serial;
    serial.readSize = 16384 + rng() % 5000;  // staging refills land anywhere
    expectSame(bytes, serial, true, what);
    // Several threads over pieces of any size, split at any byte that allows it.
    rope::LoadOptions parallel;
    parallel.parallelFrom = 0;
    parallel.threads = int(2 + rng() % 5);
    if (i % 2)
      parallel.pieceSize = int64_t(bytes.size() > (1u << 20) ? (600 << 10) + rng() % 4096 : 1 + rng() % 9000);
    parallel.readSize = 16384;
    expectSame(bytes, parallel, false, what + " on " + std::to_string(parallel.threads) + " threads");
    if (HasFatalFailure()) return;
  }
}

TEST_F(Load, CutAtWholeCharacter) {
  struct Case {
    std::string bytes;
    int64_t limit;
    std::string text;
    bool cut;
  } cases[] = {
      {"ab\xE4\xB8\xAD", 5, "ab\xE4\xB8\xAD", false},  // exactly the limit
      {"ab\xE4\xB8\xAD"
       "c",
       5, "ab\xE4\xB8\xAD", true},
      {"ab\xE4\xB8\xAD"
       "c",
       4, "ab", true},  // inside the character
      {"ab\xE4\xB8\xAD"
       "c",
       3, "ab", true},
      {"ab\xF0\x9F\x98\x80", 5, "ab", true},
      {"a\xFF\xFF"
       "b",
       2, "a\xFF", true},        // invalid bytes are characters
      {"a\r\nb", 2, "a", true},  // not between CR and LF
      {"a\rb", 2, "a\n", true},
      {"abc", 0, "", true},
  };
  for (const Case& c : cases) {
    fs::path p = dir / "cut.txt";
    writeBytes(p, c.bytes);
    rope::LoadOptions o;
    o.limit = c.limit;
    auto got = LoadBuffer(p.string(), o);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->buffer->String(), c.text) << Quote(c.bytes) << " at " << c.limit;
    EXPECT_EQ(got->cut, c.cut) << Quote(c.bytes) << " at " << c.limit;
    EXPECT_EQ(got->size, int64_t(c.bytes.size()));
  }
}

TEST_F(Load, ErrorsAndNoBuffer) {
  fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto r = LoadBuffer(fifo.string());  // must not wait for a writer
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(rope::NotRegularKind)) << r.error().Text();

  r = LoadBuffer(dir.string());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(rope::NotRegularKind)) << r.error().Text();

  r = LoadBuffer((dir / "missing.txt").string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("missing.txt"), std::string::npos) << r.error().Text();

  // A file that shrinks after its size was taken: an error, not a shorter text.
  for (int threads : {1, 4}) {
    fs::path p = dir / "shrinks.txt";
    writeBytes(p, std::string(200000, 'x'));
    rope::LoadOptions o;
    o.threads = threads;
    o.parallelFrom = 0;
    o.beforeRead = [&] { fs::resize_file(p, 150000); };
    r = LoadBuffer(p.string(), o);
    ASSERT_FALSE(r) << threads << " threads";
    EXPECT_TRUE(r.error().Is(rope::ShortReadKind)) << r.error().Text();
  }
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Writes the buffer to out through the gathering writer.
void writeOut(const Buffer& b, const fs::path& out) {
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  rope::WriteResult r = b.WriteFile(fd);
  ::close(fd);
  ASSERT_TRUE(r.err) << r.err.error().Text();
  EXPECT_EQ(r.n, int64_t(fs::file_size(out)));
}

TEST_F(Load, WrittenBackIdentical) {
  if (!have("cmp")) GTEST_SKIP() << "cmp is not installed";
  std::mt19937_64 rng(7);
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"lf.txt", "crlf.txt", "cr.txt", "mixed.txt", "trailing_cr.txt", "cr_cr_lf.txt",
                           "no_final_break.txt", "empty.txt"})
    files.push_back({name, readFile(fs::path(KESTRAVA_TESTDATA) / name)});
  // Uniform and mixed texts of many leaves, so that leaves are gathered and converted.
  std::string lf, crlf, cr;
  for (int i = 0; i < 20000; i++) {
    std::string line = randomText(rng, rng() % 60);
    for (char& c : line)
      if (c == '\r' || c == '\n') c = '.';
    lf += line + "\n";
    crlf += line + "\r\n";
    cr += line + "\r";
  }
  files.push_back({"lf", lf});
  files.push_back({"crlf", crlf});
  files.push_back({"cr", cr});
  files.push_back({"mixed", lf.substr(0, 300000) + crlf.substr(0, 300000) + cr.substr(0, 9000) + lf});
  for (int i = 0; i < 20; i++)
    files.push_back({"random " + std::to_string(i), randomText(rng, rng() % 300000)});
  for (const auto& [name, bytes] : files) {
    fs::path in = dir / "in.txt", out = dir / "out.txt";
    writeBytes(in, bytes);
    auto b = LoadBuffer(in.string());
    ASSERT_TRUE(b) << name;
    writeOut(*b->buffer, out);
    EXPECT_EQ(std::system(("cmp -s " + quoted(in) + " " + quoted(out)).c_str()), 0) << name;
  }
}

TEST_F(Load, ConvertedToCRLFAsUnix2Dos) {
  if (!have("unix2dos")) GTEST_SKIP() << "unix2dos is not installed";
  std::mt19937_64 rng(11);
  std::string lf;
  for (int i = 0; i < 30000; i++) lf += std::string(rng() % 70, char('a' + i % 26)) + "\n";
  fs::path in = dir / "lf.txt", conv = dir / "dos.txt", out = dir / "out.txt";
  writeBytes(in, lf);
  writeBytes(conv, lf);
  ASSERT_EQ(std::system(("unix2dos -q " + quoted(conv) + " 2>/dev/null").c_str()), 0);
  auto b = LoadBuffer(in.string());
  ASSERT_TRUE(b);
  b->buffer->SetLineEnding("\r\n");
  writeOut(*b->buffer, out);
  EXPECT_EQ(std::system(("cmp -s " + quoted(conv) + " " + quoted(out)).c_str()), 0);
}

// What the gathering writer writes: the same bytes as WriteTo, also after edits that bring
// other line endings into a text loaded with one kind.
TEST_F(Load, WriteFileAsWriteToAfterEdits) {
  std::string lf;
  for (int i = 0; i < 3000; i++) lf += "line " + std::to_string(i) + "\n";
  struct Case {
    std::string name, bytes;
    std::vector<Edit> edits;
    std::string ending;  // set afterwards when not empty
  } cases[] = {
      {"LF gains CRLF and CR", lf, {{10, 10, "a\r\nb\rc"}, {20000, 20000, "\r\n"}}, ""},
      {"LF gains CRLF, all CRLF", lf, {{5, 5, "\r\n"}}, "\r\n"},
      {"CRLF loses its breaks", "a\r\nb\r\nc\r\n", {{0, 8, "x"}}, ""},
      {"empty gains a lone CR", "", {{0, 0, "x\r"}}, ""},
      {"invalid bytes kept", "\xFF\r\n\xE4\xB8\r\n", {{1, 1, "\x80\n"}}, ""},
  };
  for (const Case& c : cases) {
    fs::path in = dir / "in.txt", out = dir / "out.txt";
    writeBytes(in, c.bytes);
    auto b = LoadBuffer(in.string());
    ASSERT_TRUE(b) << c.name;
    for (const Edit& e : c.edits) b->buffer->Edit({e});
    if (!c.ending.empty()) b->buffer->SetLineEnding(c.ending);
    std::string want;
    b->buffer->WriteTo([&](std::string_view p) {
      want += p;
      return rope::WriteResult{int64_t(p.size())};
    });
    writeOut(*b->buffer, out);
    EXPECT_EQ(Quote(readFile(out)), Quote(want)) << c.name;
  }
}

// Written in one form: the bytes of the codes converted to it, for a mixed text of many leaves.
TEST_F(Load, WriteFileInOneFormAsConverted) {
  std::string mixed;
  for (int i = 0; i < 20000; i++) mixed += "line " + std::to_string(i) + (i % 3 ? "\n" : i % 2 ? "\r\n" : "\r");
  const Snapshot s = NewBuffer(mixed)->Snapshot();
  for (char code : {codeLF, codeCRLF, codeCR}) {
    fs::path a = dir / "a.txt", b = dir / "b.txt";
    for (const auto& [path, one] : {std::pair{a, true}, std::pair{b, false}}) {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      rope::WriteResult r = one ? writeFile(s.Text(), code, fd) : writeFile(s.Text(), s.Ends().convert(code), fd);
      ::close(fd);
      ASSERT_TRUE(r.err) << r.err.error().Text();
    }
    EXPECT_EQ(Quote(readFile(a)), Quote(readFile(b))) << code;
  }
}

// After many scattered changes of a large document the saved text is no longer held;
// Modified still answers by content.
TEST(SavedText, ModifiedByContentAfterManyChanges) {
  std::string text;
  for (int i = 0; text.size() < (3u << 20); i++) text += "line " + std::to_string(i) + "\n";
  auto b = NewBuffer(text);
  std::mt19937_64 rng(3);
  std::vector<int64_t> at;
  for (int i = 0; i < 2000; i++) {
    at.push_back(int64_t(rng() % uint64_t(text.size())));
    b->Edit({{at.back(), at.back(), "x"}});
  }
  EXPECT_TRUE(b->Modified());
  // Same length, other bytes.
  for (size_t i = at.size(); i-- > 0;) b->Edit({{at[i], at[i] + 1, ""}});
  b->Edit({{0, 1, "L"}});
  EXPECT_EQ(b->Len(), int64_t(text.size()));
  EXPECT_TRUE(b->Modified());
  b->Edit({{0, 1, "l"}});
  ASSERT_TRUE(b->String() == text);  // no diff of megabytes on failure
  EXPECT_FALSE(b->Modified());
  b->SetLineEnding("\r\n");
  EXPECT_TRUE(b->Modified());
  b->SetLineEnding("\n");
  EXPECT_FALSE(b->Modified());
  b->Edit({{5, 5, "y"}});
  b->MarkSaved();
  EXPECT_FALSE(b->Modified());
  b->Edit({{5, 6, ""}});
  EXPECT_TRUE(b->Modified());
}

// Modified of a large document against its content, step by step, through the saved text
// being forgotten, undo back to it, overwrites that restore it and a new save.
TEST(SavedText, ModifiedFollowsTheContentThroughUndoAndSaves) {
  std::string text;
  for (int i = 0; text.size() < (2u << 20); i++) text += "line " + std::to_string(i) + "\n";
  auto b = NewBuffer(text);
  std::string saved = text;
  std::mt19937_64 rng(8);
  // Overwrites keep the length, so only the content can tell; every other one deletes and
  // then inserts, which cuts the leaves anew.
  auto overwrite = [&](char c) {
    int64_t at = int64_t(rng() % uint64_t(text.size()));
    if (text[size_t(at)] == '\n') at++;
    if (rng() % 2) {
      b->Edit({{at, at + 1, std::string(1, c)}});
    } else {
      b->Edit({{at, at + 1, ""}});
      b->Edit({{at, at, std::string(1, c)}});
    }
    return at;
  };
  auto check = [&](const char* step) {
    const std::string now = b->String();
    ASSERT_EQ(now.size(), saved.size()) << step;
    EXPECT_EQ(b->Modified(), now != saved) << step;
  };
  for (int i = 0; i < 300; i++) overwrite('#');  // far more changes than a saved text is kept for
  check("after many overwrites");
  while (b->Undo()) {
  }
  check("undone back to the saved text");
  b->Redo();
  b->Redo();
  check("redone");
  b->Undo();
  b->Undo();
  check("undone again");
  const int64_t at = overwrite('%');
  check("one overwrite");
  b->Edit({{at, at + 1, ""}});
  b->Edit({{at, at, std::string(1, text[size_t(at)])}});
  check("the byte written back");
  for (int i = 0; i < 300; i++) overwrite('&');
  b->MarkSaved();
  saved = b->String();
  check("saved after overwrites");
  overwrite('@');
  check("an overwrite after the save");
  b->Undo();
  check("undone to the new save");
  while (b->Undo()) {
  }
  check("undone past the save");
}

TEST_F(Load, WriteErrorReported) {
  auto b = NewBuffer("a\r\nb\r\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: the write fails
  signal(SIGPIPE, SIG_IGN);
  rope::WriteResult r = b->WriteFile(fds[1]);
  ::close(fds[1]);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.n, 0);

  // A full disk, with leaves converted on the way: the system's reason is reported.
  int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) return;
  r = b->WriteFile(full);
  ::close(full);
  ASSERT_FALSE(r.err);
  EXPECT_NE(r.err.error().Text().find("No space"), std::string::npos) << r.err.error().Text();
}

}  // namespace
}  // namespace kestrava::editor
