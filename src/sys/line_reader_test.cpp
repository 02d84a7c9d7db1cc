#include "sys/line_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrava::sys {
namespace {

// The lines read from a pipe that holds `input` and then ends, with a limit of 4 bytes.
std::vector<std::string> linesOf(const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Fd r(fds[0]), w(fds[1]);
  std::jthread writer([&] {
    EXPECT_TRUE(WriteAll(w.Get(), input));
    w.Reset();
  });
  auto reader = LineReader::Make(std::move(r), 4);
  EXPECT_TRUE(reader);
  std::vector<std::string> got;
  (*reader)->Run(
      [&](std::string_view l) {
        got.emplace_back(l);
        return true;
      },
      [] { return true; });
  return got;
}

TEST(LineReader, EndingsAndPiecesAtTheLimit) {
  using L = std::vector<std::string>;
  struct Case {
    std::string input;
    L want;
  } cases[] = {
      {"a\r\nb", L{"a", "b"}},
      {"\n\nx\n", L{"", "", "x"}},
      {"a\rb\r\n", L{"a\rb"}},
      {"end\r", L{"end"}},
      {"", L{}},
      {"abcd\n", L{"abcd"}},                   // exactly the limit
      {"abcd\r\n", L{"abcd"}},                 // a CR at the cut waits for its LF
      {"abcde\n", L{"abcd", "e"}},             // one over
      {"abcdefgh\nz\n", L{"abcd", "efgh", "z"}},  // twice the limit, no empty piece
      {"abcd\rxy\n", L{"abcd", "\rxy"}},      // a lone CR after the cut stays in the line
      {"abcdefghij", L{"abcd", "efgh", "ij"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(linesOf(c.input), c.want);
  }
}

TEST(LineReader, StopsWhenACallbackSaysSoOrWhenCancelled) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Fd r(fds[0]), w(fds[1]);  // the writer end stays open: only a cancel ends the wait
  ASSERT_TRUE(WriteAll(w.Get(), "one\ntwo\n"));
  auto reader = LineReader::Make(std::move(r), 64);
  ASSERT_TRUE(reader);
  std::vector<std::string> got;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (*reader)->Cancel();
  });
  (*reader)->Run(
      [&](std::string_view l) {
        got.emplace_back(l);
        return true;
      },
      [] { return true; });
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));

  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Fd r2(fds[0]), w2(fds[1]);
  ASSERT_TRUE(WriteAll(w2.Get(), "a\nb\nc\n"));
  auto second = LineReader::Make(std::move(r2), 64);
  got.clear();
  (*second)->Run(
      [&](std::string_view l) {
        got.emplace_back(l);
        return got.size() < 2;
      },
      [] { return true; });
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace kestrava::sys
