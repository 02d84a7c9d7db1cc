/*
 * Checks the chat JSON bodies without a network: one request is compared with its exact encoded
 * text, and a table of response bodies goes through the decoder, each row giving the expected
 * choice count, first content and error message.
 */
#include "ai/chat_body.h"

#include <gtest/gtest.h>

namespace kestrava::ai {
namespace {

TEST(ChatBody, RequestMembersInOrder) {
  chatRequest r{"m", {{"system", "s"}, {"user", "a \"b\"\n<c>"}}, 0.2, false};
  EXPECT_EQ(encodeChatRequest(r),
            R"({"model":"m","messages":[{"role":"system","content":"s"},)"
            R"({"role":"user","content":"a \"b\"\n<c>"}],"temperature":0.2,"stream":false})");
}

struct decodeCase {
  std::string name;
  std::string body;
  int choices;          // -1: a decode error
  std::string content;  // of the first choice
  std::string error;    // the error message, "-" when there is no error record
};

TEST(ChatBody, ResponseDecoding) {
  // An empty object in choices still counts as a choice: the second row lists two, so its count is
  // 2.
  const std::vector<decodeCase> cases = {
      {"plain", R"({"choices":[{"message":{"role":"assistant","content":"x"}}]})", 1, "x", "-"},
      {"names in any case, others ignored",
       R"({"ID":1,"Choices":[{"Index":0,"MESSAGE":{"Content":"y","extra":[1]}},{}],"usage":{}})", 2, "y", "-"},
      {"error record", R"({"error":{"message":"bad","code":7}})", 0, "", "bad"},
      {"empty error record", R"({"error":{}})", 0, "", ""},
      {"nulls leave members unset", R"({"choices":null,"error":null})", 0, "", "-"},
      {"empty body", "  \n", 0, "", "-"},
      {"content of the wrong type", R"({"choices":[{"message":{"content":5}}]})", -1, "", "-"},
      {"error as a string", R"({"error":"bad"})", -1, "", "-"},
      {"not an object", "[1]", -1, "", "-"},
      {"not JSON", "<html>", -1, "", "-"},
  };
  for (const decodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decodeChatResponse(c.body);
    if (c.choices < 0) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    // A mismatch ends the whole test here, so Choices[0] below is read only when it exists.
    ASSERT_EQ(int(r->Choices.size()), c.choices);
    if (c.choices > 0) {
      EXPECT_EQ(r->Choices[0].Message.Content, c.content);
    }
    // The "-" keeps a missing error record apart from one without a message: a null error gives
    // "-", an empty error object gives "".
    EXPECT_EQ(r->Error ? r->Error->Message : "-", c.error);
  }
}

}  // namespace
}  // namespace kestrava::ai
