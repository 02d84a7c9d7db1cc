/*
 * Sends a system prompt and a user text to a chat service in one blocking HTTP post and turns the
 * reply into text or an error. Chat checks the configuration, then exchange posts, decodes and
 * judges the status. Errors from exchange leave through redacted, which strips the key, so a new
 * failure that may quote the request belongs inside exchange.
 */
#include "ai/chat.h"

#include "ai/chat_body.h"
#include "base/format.h"
#include "sys/http.h"

namespace kestrava::ai {

const std::string_view translatePrompt =
    "你是 Go 文档翻译助手。把用户给的 godoc 英文文档翻译成简体中文：\n"
    "- 代码标识符（函数名、类型名、包名、字段名、参数名）原样保留，不翻译\n"
    "- 术语符合 Go 中文社区惯例（如 operand 译作操作数、slice 译作切片）\n"
    "- 译文简洁通顺，只输出译文本身，不要任何解释或前后缀";

namespace {

std::string chatURL(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + "/chat/completions";
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, or the loop would never end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// A service may quote what it received, the Authorization header included.
Error redacted(const Error& e, std::string_view key) {
  Error out(replaceAll(e.Text(), key, "***"), e.Kind());
  // The causes are rebuilt as well, since any of them may quote the key.
  if (e.Cause()) out = out.Wrapping(redacted(*e.Cause(), key));
  return out;
}

Result<std::string> exchange(const Context& ctx, const Config& cfg, std::string_view system, std::string_view user) {
  // Streaming is off because the reply is decoded as one JSON body.
  chatRequest req{cfg.Model, {{"system", std::string(system)}, {"user", std::string(user)}}, 0.2, false};
  auto resp = sys::HttpPost(chatURL(cfg.BaseURL),
                            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + cfg.APIKey}},
                            encodeChatRequest(req), ctx.Deadline, ctx.Stop);
  if (!resp) return std::unexpected(resp.error());
  auto body = decodeChatResponse(resp->body);
  // Decoding comes before the status check so that a failed request can report the service's own
  // message. A blank body decodes as an empty response, so a 500 without a body ends as "HTTP
  // 500".
  if (!body) return Fail(Errorf("响应解析失败（HTTP %d）: %w", resp->status, body.error()));
  if (resp->status == 200) {
    if (body->Choices.empty()) return Fail("响应里没有 choices");
    return std::move(body->Choices.front().Message.Content);
  }
  if (body->Error && !body->Error->Message.empty()) {
    return Fail(Sprintf("HTTP %d: %s", resp->status, body->Error->Message));
  }
  return Fail(Sprintf("HTTP %d", resp->status));
}

}  // namespace

Result<std::string> Chat(const Context& ctx, const Config& cfg, std::string_view system, std::string_view user) {
  if (!cfg.Ready()) return Fail("AI 接口未配置完整（地址 / Key / 模型）");
  auto r = exchange(ctx, cfg, system, user);
  if (!r) return std::unexpected(redacted(r.error(), cfg.APIKey));
  return r;
}

Result<std::string> TranslateDoc(const Context& ctx, const Config& cfg, std::string_view text) {
  return Chat(ctx.Within(std::chrono::seconds(30)), cfg, translatePrompt, text);
}

}  // namespace kestrava::ai
