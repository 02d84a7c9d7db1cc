/*
 * Cuts a byte stream into frames, decodes frames into messages and builds the frames of outgoing
 * requests. readFrame takes header lines from readLine and then the body by its length; both get
 * more bytes through fill and share one buffer, in which pos_ marks the first byte not yet
 * consumed. The text readFrame returns is the input decodeMessage expects, and failure words the
 * error from a decoded response.
 */
#include "dap/wire.h"

#include <charconv>

#include "base/format.h"
#include "dap/members.h"

namespace kestrava::dap {
namespace {

constexpr size_t kReadSize = 4096;

}  // namespace

// The result points into the storage of s, which must outlive it.
std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Moves the unread bytes to the front before appending, so an index into buf_ taken before the
// call is stale afterwards.
Result<void> frameReader::fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  size_t old = buf_.size();
  buf_.resize(old + kReadSize);
  auto got = src_(buf_.data() + old, kReadSize);
  // Cut back before the error check, so that the zero bytes added by resize never count as input
  // when the read fails.
  buf_.resize(old + (got ? *got : 0));
  if (!got) return Fail(got.error());
  if (*got == 0) return Fail("EOF");
  return Ok();
}

Result<std::string> frameReader::readLine() {
  size_t from = pos_;
  while (true) {
    size_t nl = buf_.find('\n', from);
    if (nl != std::string::npos) {
      std::string line = buf_.substr(pos_, nl + 1 - pos_);
      pos_ = nl + 1;
      return line;
    }
    // Kept relative to pos_ because fill shifts the buffer. With pos_ 10 and size 30, 20 bytes are
    // searched; after fill pos_ is 0 and the search goes on at 20.
    size_t scanned = buf_.size() - pos_;
    if (auto r = fill(); !r) return Fail(r.error());
    from = pos_ + scanned;
  }
}

Result<std::string> frameReader::readFrame() {
  // Stays -1 until a length is seen, so a missing header and a negative one end in the same error
  // below.
  int64_t length = -1;
  while (true) {
    auto line = readLine();
    if (!line) return Fail(line.error());
    std::string_view l = *line;
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
    if (l.empty()) break;
    size_t colon = l.find(':');
    if (colon == std::string_view::npos || !json::EqualFold(trimSpace(l.substr(0, colon)), "Content-Length")) continue;
    std::string_view raw = l.substr(colon + 1);
    std::string_view num = trimSpace(raw);
    // A decimal integer with an optional sign, as the adapter's own reader takes it.
    std::string_view digits = num.starts_with('+') ? num.substr(1) : num;
    int64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars takes no '+', so it was removed above; "+-5" would then pass as -5 and is refused
    // here. The end check refuses trailing text, as in "12x".
    if (digits.empty() || (num[0] == '+' && digits[0] == '-') || ec != std::errc() ||
        end != digits.data() + digits.size()) {
      return Fail(Sprintf("dap: 非法的 Content-Length %q", raw));
    }
    length = n;  // a later header of the same name wins
  }
  if (length < 0) return Fail("dap: 缺少 Content-Length");
  // A peer must not make the client allocate any amount it names.
  if (length > kMaxFrame) return Fail(Sprintf("dap: Content-Length %d 超过上限", length));
  // Part of the body may have come in with the headers. Bytes beyond it stay in the buffer for the
  // next frame.
  while (buf_.size() - pos_ < size_t(length)) {
    if (auto r = fill(); !r) return Fail(r.error());
  }
  std::string body = buf_.substr(pos_, size_t(length));
  pos_ += size_t(length);
  return body;
}

std::optional<message> decodeMessage(std::string_view frame) {
  auto v = json::Parse(frame);
  if (!v || !v->is_object()) return std::nullopt;
  message m;
  int64_t seq = 0, requestSeq = 0;
  bool ok = true;
  auto str = [&](std::string_view name, std::string& out) {
    if (const json::Value* f = member(*v, name)) ok = ok && json::ReadString(*f, name, out).has_value();
  };
  auto num = [&](std::string_view name, int64_t& out) {
    if (const json::Value* f = member(*v, name)) ok = ok && json::ReadInt64(*f, name, out).has_value();
  };
  str("type", m.type);
  str("event", m.event);
  num("seq", seq);
  if (!ok) return std::nullopt;
  m.seq = seq;
  // Written out anew from the parsed value, so spacing may differ from the frame's.
  if (const json::Value* b = member(*v, "body")) m.body = b->dump();
  // These members are checked only for responses; an event with an odd "command" still decodes.
  if (m.type == "response") {
    num("request_seq", requestSeq);
    if (const json::Value* f = member(*v, "success")) ok = ok && json::ReadBool(*f, "success", m.success).has_value();
    str("command", m.command);
    str("message", m.text);
    if (!ok) return std::nullopt;
    m.requestSeq = requestSeq;
  }
  return m;
}

std::string encodeRequest(int64_t seq, std::string_view command, std::string_view arguments) {
  std::string js = "{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":";
  json::AppendQuoted(js, command);
  if (!arguments.empty()) {
    js += ",\"arguments\":";
    js += arguments;
  }
  js += '}';
  // The length counts bytes, not characters, as the framing requires.
  return "Content-Length: " + std::to_string(js.size()) + "\r\n\r\n" + js;
}

Error failure(const message& resp, std::string_view command) {
  std::string detail;
  if (auto body = json::Parse(resp.body); body && body->is_object()) {
    if (const json::Value* e = member(*body, "error"); e && e->is_object()) {
      if (const json::Value* f = member(*e, "format"); f && f->is_string()) {
        std::string format = f->get<std::string>();
        detail = trimSpace(format);
      }
    }
  }
  const std::string& msg = resp.text;
  // The message is left out when the detail already contains it: "bad x" with detail "bad x: no
  // symbol" gives "dap: bad x: no symbol". Otherwise both are shown, the message in brackets.
  if (!detail.empty() && (msg.empty() || detail.find(msg) != std::string::npos)) return Error("dap: " + detail);
  if (!detail.empty()) return Errorf("dap: %s（%s）", detail, msg);
  if (!msg.empty()) return Error("dap: " + msg);
  return Errorf("dap: %s 失败", command);
}

}  // namespace kestrava::dap
