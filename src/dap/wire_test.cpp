/*
 * Checks the framing, the decoding of messages and the exact text of requests without an adapter.
 * The frame cases run through framesOf, which feeds a string to a frameReader and collects bodies
 * until the first error, so every expected list ends with an error text.
 */
#include "dap/wire.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrava::dap {
namespace {

// Frames read from `input`, fed a few bytes at a time; the error text ends the list.
std::vector<std::string> framesOf(const std::string& input) {
  size_t pos = 0;
  frameReader r([&](char* buf, size_t n) -> Result<size_t> {
    // At most 7 bytes a read, so headers and longer bodies are split at awkward places. Once the
    // input is used up k is 0, which the reader reports as EOF.
    size_t k = std::min({n, input.size() - pos, size_t(7)});
    memcpy(buf, input.data() + pos, k);
    pos += k;
    return k;
  });
  std::vector<std::string> out;
  while (true) {
    auto f = r.readFrame();
    if (!f) {
      out.push_back("error: " + f.error().Text());
      return out;
    }
    out.push_back(*f);
  }
}

TEST(FrameReader, HeadersLengthsAndErrors) {
  using L = std::vector<std::string>;
  const std::string big(5000, 'b');  // across several reads of the 4096-byte buffer
  // An error in the headers stops the list at once: in the "no length" case the "{}" after the
  // blank line is never returned. The cap is 64 * 1024 * 1024 = 67108864, so the cases sit on it
  // and one above.
  struct Case {
    const char* name;
    std::string input;
    L want;
  } cases[] = {
      {"two frames", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", L{"{}", "[1]", "error: EOF"}},
      {"lower case, blanks around the number", "content-length:   2  \r\n\r\n{}", L{"{}", "error: EOF"}},
      {"other headers ignored, the later length wins",
       "Content-Type: x\r\nContent-Length: 9\r\nContent-Length: 2\n\n{}", L{"{}", "error: EOF"}},
      {"a long body", "Content-Length: 5000\r\n\r\n" + big, L{big, "error: EOF"}},
      {"not a number, quoted with its leading blank", "Content-Length: 12x\r\n\r\n",
       L{"error: dap: 非法的 Content-Length \" 12x\""}},
      {"no length", "X: 1\r\n\r\n{}", L{"error: dap: 缺少 Content-Length"}},
      {"a negative length", "Content-Length: -1\r\n\r\n", L{"error: dap: 缺少 Content-Length"}},
      {"over the cap", "Content-Length: 67108865\r\n\r\n", L{"error: dap: Content-Length 67108865 超过上限"}},
      {"the cap itself is fine, but the body is short", "Content-Length: 67108864\r\n\r\n{}", L{"error: EOF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(framesOf(c.input), c.want);
  }
}

TEST(Messages, DecodeLenientlyAndSkipWhatIsNoObject) {
  // "Type" and "REQUEST_SEQ" are found despite their case, and the unknown "extra" is ignored.
  auto m = decodeMessage(R"({"Type":"response","REQUEST_SEQ":4,"success":false,"command":"x","message":"m","body":{"a":1},"extra":[1]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, "response");
  EXPECT_EQ(m->requestSeq, 4);
  EXPECT_FALSE(m->success);
  EXPECT_EQ(m->text, "m");
  EXPECT_EQ(m->body, R"({"a":1})");
  auto e = decodeMessage(R"({"type":"event","event":"stopped","seq":9})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->event, "stopped");
  EXPECT_EQ(e->body, "");
  EXPECT_FALSE(decodeMessage("[1,2]"));
  EXPECT_FALSE(decodeMessage("not json"));
  // A number given as a string is not converted; the whole response is skipped.
  EXPECT_FALSE(decodeMessage(R"({"type":"response","request_seq":"4"})"));
}

TEST(Messages, RequestFrame) {
  // Takes the length from the expected JSON, 46 bytes for the "threads" request.
  auto framed = [](std::string js) { return "Content-Length: " + std::to_string(js.size()) + "\r\n\r\n" + js; };
  EXPECT_EQ(encodeRequest(3, "threads", ""), framed(R"({"seq":3,"type":"request","command":"threads"})"));
  // The arguments must appear as a nested object, not as a quoted string.
  EXPECT_EQ(encodeRequest(1, "next", R"({"threadId":1})"),
            framed(R"({"seq":1,"type":"request","command":"next","arguments":{"threadId":1}})"));
}

}  // namespace
}  // namespace kestrava::dap
