/*
 * Drives Chat and TranslateDoc over loopback HTTP and checks both what they return and what the
 * service received. Each test starts its own FakeChat, whose URL path picks how it answers, and
 * reads the requests back from the fake's record. A count of zero there shows that a call failed
 * before sending its request. The deadline and cancellation tests use a mode that sleeps, so that
 * the call has to end by itself.
 */
#include "ai/chat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ai/testing.h"
#include "base/json.h"
#include "sys/http.h"

namespace kestrava::ai {
namespace {

using namespace std::chrono_literals;
using testing::FakeChat;

Config configFor(std::string base) { return Config{std::move(base), "sk-test-123", "model-x"}; }

// The 20-second deadline turns a fake that does not answer into a failed test instead of a hang.
Result<std::string> ask(const std::string& base, std::string_view user = "hello") {
  return Chat(Context::WithTimeout(20s), configFor(base), "be brief", user);
}

struct answerCase {
  std::string name;
  std::string mode;  // the fake's mode and any slashes after it
  std::string path;  // the path the fake must see
  std::string want;  // the answer, or with err the error text
  bool err = false;
};

TEST(Chat, AnswersAndFailuresByStatusAndBody) {
  FakeChat fake;
  ASSERT_GT(fake.port(), 0);
  const std::vector<answerCase> cases = {
      {"plain", "", "/chat/completions", "中文：hello"},
      {"one trailing slash", "ok/", "/ok/chat/completions", "中文：hello"},
      {"several trailing slashes", "ok///", "/ok/chat/completions", "中文：hello"},
      {"no choices", "nochoices", "/nochoices/chat/completions", "响应里没有 choices", true},
      {"error with message", "denied", "/denied/chat/completions", "HTTP 401: invalid api key", true},
      {"error without body", "denied-empty", "/denied-empty/chat/completions", "HTTP 401", true},
      {"server error", "fail", "/fail/chat/completions", "HTTP 500: upstream failed", true},
      {"key echoed back", "echo-key", "/echo-key/chat/completions", "HTTP 401: rejected credentials: Bearer ***",
       true},
  };
  for (const answerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fake whose record keeps growing, so each compares with the count before
    // its own call. Exactly one more request also shows that a failure such as HTTP 500 is not
    // retried.
    const size_t before = fake.count();
    auto r = ask(fake.url(c.mode));
    ASSERT_EQ(fake.count(), before + 1);
    EXPECT_EQ(fake.requests().back().path, c.path);
    if (c.err) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Text(), c.want);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().Text();
      EXPECT_EQ(*r, c.want);
    }
  }
}

TEST(Chat, BodyThatIsNotJsonReportsTheDecodeErrorWithItsStatus) {
  FakeChat fake;
  auto r = ask(fake.url("notjson"));
  ASSERT_FALSE(r.has_value());
  const std::string prefix = "响应解析失败（HTTP 200）: ";
  ASSERT_TRUE(r.error().Text().starts_with(prefix)) << r.error().Text();
  EXPECT_GT(r.error().Text().size(), prefix.size());
  EXPECT_EQ(r.error().Text().find("gateway"), std::string::npos) << "the body is not quoted";
}

TEST(Chat, PostsTheRequestBodyAndHeaders) {
  FakeChat fake;
  // The quotes in one text and the line break in the other arrive intact only if the body is
  // escaped as JSON.
  ASSERT_TRUE(Chat(Context::WithTimeout(20s), configFor(fake.url()), "系统提示 \"q\"", "line1\nline2").has_value());
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].headers["authorization"], "Bearer sk-test-123");
  auto body = json::Parse(reqs[0].body);
  ASSERT_TRUE(body.has_value());
  std::vector<std::string> members;
  for (auto it = body->begin(); it != body->end(); ++it) members.push_back(it.key());
  // Passes only if json::Value keeps members in parsed order; sorted by name, "messages" would
  // come before "model".
  EXPECT_EQ(members, (std::vector<std::string>{"model", "messages", "temperature", "stream"}));
  EXPECT_EQ((*body)["model"], "model-x");
  const json::Value want = json::Value::array({
      json::Value{{"role", "system"}, {"content", "系统提示 \"q\""}},
      json::Value{{"role", "user"}, {"content", "line1\nline2"}},
  });
  EXPECT_EQ((*body)["messages"], want);
  EXPECT_EQ((*body)["temperature"].get<double>(), 0.2);
  EXPECT_EQ((*body)["stream"], false);
}

TEST(Chat, RedirectIsNotFollowed) {
  FakeChat fake, other;
  // A 307 asks the client to repeat the POST, body included, at the new address, so following it
  // would leave a request in the second fake's record.
  auto r = ask(fake.url("redirect/" + std::to_string(other.port())));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "HTTP 307");
  EXPECT_EQ(fake.count(), 1u);
  EXPECT_EQ(other.count(), 0u);
}

TEST(Chat, IncompleteConfigFailsBeforeAnyConnection) {
  FakeChat fake;
  // The entries lack the key, the model and the address in turn; the first two still point at the
  // running fake, so a request sent anyway would be counted.
  const std::vector<Config> configs = {
      {fake.url(), "", "model-x"},
      {fake.url(), "sk", ""},
      {"", "sk", "model-x"},
  };
  for (const Config& c : configs) {
    EXPECT_FALSE(c.Ready());
    auto r = Chat(Context::WithTimeout(20s), c, "s", "u");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), "AI 接口未配置完整（地址 / Key / 模型）");
  }
  EXPECT_EQ(fake.count(), 0u);
}

TEST(Chat, KeyWithALineBreakIsRefusedWithoutShowingIt) {
  FakeChat fake;
  // CR LF would end the header line and start another, so the call must fail before sending. The
  // error names the header but no part of the key.
  auto r = Chat(Context::WithTimeout(20s), Config{fake.url(), "sk\r\nX-Evil: 1", "m"}, "s", "u");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("invalid header field value for \"Authorization\""), std::string::npos)
      << r.error().Text();
  EXPECT_EQ(r.error().Text().find("sk"), std::string::npos);
  EXPECT_EQ(fake.count(), 0u);
}

TEST(Chat, DeadlineEndsTheCallWhileTheServiceSleeps) {
  FakeChat fake;
  const auto start = std::chrono::steady_clock::now();
  auto r = Chat(Context::WithTimeout(300ms), configFor(fake.url("sleep")), "s", "u");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(sys::kHttpDeadline)) << r.error().Text();
  EXPECT_TRUE(r.error().Text().ends_with("context deadline exceeded")) << r.error().Text();
  // The fake answers after a minute; ending well before that is the point.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(Chat, CancellationEndsTheCallWhileTheServiceSleeps) {
  FakeChat fake;
  std::stop_source stop;
  // Waits until the fake has recorded the request, so the stop arrives during the wait for the
  // answer and not before the call began. Declared after fake and stop, the thread is joined
  // before either is destroyed.
  std::jthread canceller([&] {
    sys::testing::Eventually([&] { return fake.count() == 1; });
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  // The 50-second deadline lies beyond the 30-second limit checked below, so a call ended by its
  // deadline cannot pass for a cancelled one.
  auto r = Chat(Context::WithTimeout(50s, stop.get_token()), configFor(fake.url("sleep")), "s", "u");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(sys::kHttpCanceled)) << r.error().Text();
  EXPECT_TRUE(r.error().Text().ends_with("context canceled")) << r.error().Text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(Chat, SixCallsRunAtOnce) {
  FakeChat fake;  // answers only while six requests wait together
  std::atomic<int> ok = 0;
  {
    // Leaving this block destroys the vector and joins all six threads, so ok is final when it is
    // read.
    std::vector<std::jthread> calls;
    for (int i = 0; i < 6; i++) {
      calls.emplace_back([&, i] {
        auto r = ask(fake.url("gather/6"), "text " + std::to_string(i));
        // Each call must get its own text back; an answer handed to the wrong call is not counted.
        if (r && *r == "中文：text " + std::to_string(i)) ok++;
      });
    }
  }
  EXPECT_EQ(ok.load(), 6);
}

TEST(TranslateDoc, SendsTheTranslationPromptAndKeepsTheAnswerAsGiven) {
  FakeChat fake;
  auto r = TranslateDoc(Context::WithTimeout(20s), configFor(fake.url("padded")), "Println formats.");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(*r, "\n  中文：Println formats.  \n");
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  auto body = json::Parse(reqs[0].body);
  ASSERT_TRUE(body.has_value());
  // The prompt is compared whole, so a change to its wording must be made here too.
  EXPECT_EQ((*body)["messages"][0]["content"],
            "你是 Go 文档翻译助手。把用户给的 godoc 英文文档翻译成简体中文：\n"
            "- 代码标识符（函数名、类型名、包名、字段名、参数名）原样保留，不翻译\n"
            "- 术语符合 Go 中文社区惯例（如 operand 译作操作数、slice 译作切片）\n"
            "- 译文简洁通顺，只输出译文本身，不要任何解释或前后缀");
  EXPECT_EQ((*body)["messages"][1]["content"], "Println formats.");
}

}  // namespace
}  // namespace kestrava::ai
