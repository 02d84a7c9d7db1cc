/*
 * Speaks JSON-RPC 2.0 over a byte stream, each message framed by a Content-Length header. Outgoing
 * messages are encoded by the caller, queued, and written by a single writer thread. A reader
 * thread splits the input into frames and passes each to the call waiting for it, to the
 * notification handler, or to a new thread that answers a server request. Calls and responses meet
 * through a table of pending ids. One stop source marks the connection closed and wakes waiting
 * calls; destruction closes first, then joins the threads.
 */
#include "lsp/rpc.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "base/blocking_queue.h"
#include "base/format.h"
#include "lsp/trim.h"

namespace kestrava::lsp {

// ---- contexts ----

Context Context::WithTimeout(std::chrono::steady_clock::duration d, std::stop_token stop) {
  return Context{std::chrono::steady_clock::now() + d, std::move(stop)};
}

// The result can only be tighter than the parent: with two seconds left, asking for five still
// leaves two. The stop token is shared, so cancelling the parent cancels this one too.
Context Context::Within(std::chrono::steady_clock::duration d) const {
  auto limit = std::chrono::steady_clock::now() + d;
  return Context{std::min(Deadline, limit), Stop};
}

std::optional<Error> Context::Err() const {
  // Cancellation is tested first, so a context that is both cancelled and past its deadline
  // reports the cancellation.
  if (Stop.stop_requested()) return Error("context canceled", std::string(canceledKind));
  if (std::chrono::steady_clock::now() >= Deadline) {
    return Error("context deadline exceeded", std::string(deadlineExceededKind));
  }
  return std::nullopt;
}

// ---- framing ----

Result<bool> bufReader::fill() {
  auto n = r_.Read(buf_, sizeof buf_);
  if (!n) return Fail(n.error());
  pos_ = 0;
  end_ = *n;
  return *n > 0;
}

// The line is returned with its newline. With "ab\ncd" buffered it takes three bytes and leaves
// "cd" for the next read. A stream that ends in mid-line gives EOF like one that ends between
// lines.
Result<void> bufReader::ReadLine(std::string& line, size_t limit) {
  line.clear();
  for (;;) {
    if (pos_ == end_) {
      auto more = fill();
      if (!more) return Fail(more.error());
      if (!*more) return Fail("EOF");
    }
    const char* nl = static_cast<const char*>(std::memchr(buf_ + pos_, '\n', end_ - pos_));
    size_t take = nl ? size_t(nl - (buf_ + pos_)) + 1 : end_ - pos_;
    line.append(buf_ + pos_, take);
    pos_ += take;
    if (nl) return Ok();
    // Checked after each piece that has no newline, so an endless line stops growing at most one
    // buffer past the limit.
    if (line.size() > limit) return Fail("lsp: 报文头过长");
  }
}

Result<void> bufReader::ReadFull(std::string& out, size_t n) {
  out.clear();
  out.reserve(n);
  while (out.size() < n) {
    if (pos_ == end_) {
      // Large bodies go straight into the string, past the buffer.
      if (n - out.size() >= sizeof buf_) {
        size_t have = out.size();
        // The string is grown to full size so the read can write into it, then cut back to what
        // arrived. A short read just goes round the loop again, and a failed one leaves no filler
        // bytes behind.
        out.resize(n);
        auto got = r_.Read(out.data() + have, n - have);
        out.resize(have + (got ? *got : 0));
        if (!got) return Fail(got.error());
        if (*got == 0) return Fail("unexpected EOF");
        continue;
      }
      auto more = fill();
      if (!more) return Fail(more.error());
      if (!*more) return Fail("unexpected EOF");
    }
    size_t take = std::min(end_ - pos_, n - out.size());
    out.append(buf_ + pos_, take);
    pos_ += take;
  }
  return Ok();
}

namespace {

// A header line longer than this is no header a server would write.
constexpr size_t maxHeaderLine = 64 << 10;

// The casts matter: tolower is undefined for negative values, which a plain char holds for bytes
// above 0x7F where char is signed.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

enum class lengthParse { Ok, Invalid, TooLarge };

// A decimal integer with an optional sign.
lengthParse parseLength(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return lengthParse::Invalid;
  uint64_t v = 0;
  bool overflow = false;
  for (char c : s) {
    if (c < '0' || c > '9') return lengthParse::Invalid;
    // The test is rearranged so that it cannot itself overflow: at v = 922337203685477580 a 7
    // still fits and an 8 does not. The scan goes on after an overflow, so a later non-digit still
    // makes the text Invalid instead of TooLarge.
    if (v > (uint64_t(INT64_MAX) - uint64_t(c - '0')) / 10) overflow = true;
    if (!overflow) v = v * 10 + uint64_t(c - '0');
  }
  if (overflow) return lengthParse::TooLarge;
  // v never exceeds INT64_MAX, so the negation cannot overflow.
  out = neg ? -int64_t(v) : int64_t(v);
  return lengthParse::Ok;
}

}  // namespace

// Reads header lines up to a blank one, then exactly that many body bytes. Other headers and lines
// without a colon are skipped, and if the length is given twice the last one counts.
Result<std::string> readFrame(bufReader& r) {
  std::optional<int64_t> length;
  std::string line;
  for (;;) {
    if (auto ok = r.ReadLine(line, maxHeaderLine); !ok) return Fail(ok.error());
    std::string_view l = line;
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
    if (l.empty()) break;
    size_t colon = l.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equalFold(trimSpace(l.substr(0, colon)), "Content-Length")) continue;
    std::string_view raw = l.substr(colon + 1);
    std::string_view value = trimSpace(raw);
    int64_t v = 0;
    switch (parseLength(value, v)) {
      case lengthParse::Invalid: return Fail(Errorf("lsp: 非法的 Content-Length %q", raw));
      case lengthParse::TooLarge: return Fail(Errorf("lsp: 报文过大 %s", value));
      case lengthParse::Ok: length = v; break;
    }
  }
  // A negative number parses, but is reported the same way as a missing header.
  if (!length || *length < 0) return Fail("lsp: 缺少 Content-Length");
  // Must come before ReadFull, which reserves the whole length at once; otherwise the header alone
  // would decide how much memory is asked for.
  if (*length > maxFrameBody) return Fail(Errorf("lsp: 报文过大 %d", *length));
  std::string body;
  if (auto ok = r.ReadFull(body, size_t(*length)); !ok) return Fail(ok.error());
  return body;
}

namespace {

// The Go server's inlay-hint settings, the answer to every configuration item when the
// client installs no handler of its own.
constexpr std::string_view goplsSettings =
    R"({"hints":{"assignVariableTypes":true,"compositeLiteralFields":true,"compositeLiteralTypes":true,)"
    R"("constantValues":false,"functionTypeParameters":true,"parameterNames":true,"rangeVariableTypes":true,)"
    R"("unusedVariableNames":false}})";

// Server requests whose result is void or optional: null is a full answer.
bool nullAnswers(std::string_view method) {
  return method == "window/workDoneProgress/create" || method == "client/registerCapability" ||
         method == "client/unregisterCapability" || method == "window/showMessageRequest";
}

// A one-message hand-over between the reader and one waiting call.
struct slot {
  std::mutex mu;
  // The _any variant is needed because only it has waits that take a stop token.
  std::condition_variable_any cv;
  std::optional<message> msg;
};

// A writer with a 4096-byte buffer, flushed after every frame.
class bufWriter {
 public:
  explicit bufWriter(byteWriter& w) : w_(w) {}
  // What is buffered goes out before anything that does not fit beside it, which keeps the bytes
  // in order. With 30 bytes held, a piece of 5000 flushes the 30 and is then written directly,
  // uncopied.
  Result<void> Write(std::string_view s) {
    if (buf_.size() + s.size() <= cap) {
      buf_.append(s);
      return Ok();
    }
    if (auto r = Flush(); !r) return r;
    if (s.size() < cap) {
      buf_.append(s);
      return Ok();
    }
    return w_.Write(s);
  }
  Result<void> Flush() {
    if (buf_.empty()) return Ok();
    auto r = w_.Write(buf_);
    // Cleared even when the write failed, so those bytes are not sent again by a later flush.
    buf_.clear();
    return r;
  }

 private:
  static constexpr size_t cap = 4096;
  byteWriter& w_;
  std::string buf_;
};

class connImpl final : public conn {
 public:
  connImpl(std::unique_ptr<byteWriter> w, std::unique_ptr<byteReader> r, connHandlers h)
      : w_(std::move(w)), r_(std::move(r)), h_(std::move(h)), writeCh_(512) {
    if (!h_.logf) h_.logf = [](std::string_view) {};
    // The threads start in the body, once all members are built, since both loops use them right
    // away.
    writer_ = std::jthread([this] { writeLoop(); });
    reader_ = std::jthread([this] { readLoop(); });
  }

  // The order matters: Cancel is there to end a read in progress, and the reader is joined before
  // the answers because it alone adds to them. It must not run on one of the connection's own
  // threads, for instance inside a handler, as a thread cannot join itself.
  ~connImpl() override {
    close();
    r_->Cancel();
    reader_.join();
    writer_.join();
    std::lock_guard lock(answersMu_);
    for (auto& a : answers_) a.thread.join();
  }

  Result<std::string> call(const Context& ctx, std::string_view method, std::string_view params) override {
    auto s = std::make_shared<slot>();
    int64_t id;
    {
      std::lock_guard lock(mu_);
      id = ++nextID_;
      // Registered before the request is sent, so even an immediate response finds its slot.
      pending_[id] = s;
    }
    // Removes the id on every way out, including a failed send and a timeout. A response that
    // comes later is then unknown and gets dropped.
    struct forget {
      connImpl* c;
      int64_t id;
      ~forget() {
        std::lock_guard lock(c->mu_);
        c->pending_.erase(id);
      }
    } forgetOnExit{this, id};

    message m;
    m.ID = std::to_string(id);
    m.Method = method;
    m.Params = params.empty() ? "null" : std::string(params);
    if (auto r = send(std::move(m)); !r) return Fail(r.error());

    auto doneTok = done_.get_token();
    // Registered before the slot's lock is taken: a callback that runs at once takes it too.
    std::stop_callback wakeOnDone(doneTok, [&] {
      std::lock_guard g(s->mu);
      s->cv.notify_all();
    });
    // Declared after the stop callback so that it is released first. The callback's destructor
    // waits for a running callback, which needs this same mutex, so the opposite order could
    // deadlock.
    std::unique_lock lock(s->mu);
    auto ready = [&] { return s->msg.has_value() || doneTok.stop_requested(); };
    if (ctx.Deadline == std::chrono::steady_clock::time_point::max()) {
      s->cv.wait(lock, ctx.Stop, ready);
    } else {
      s->cv.wait_until(lock, ctx.Stop, ctx.Deadline, ready);
    }
    // The message is looked at before the other causes, so a response that arrived in time is
    // returned even if the connection closed or the context ended meanwhile.
    if (!s->msg) {
      if (doneTok.stop_requested()) return Fail(std::string(connClosedText));
      if (auto e = ctx.Err()) return Fail(*e);
      return Fail("context deadline exceeded", std::string(deadlineExceededKind));
    }
    if (s->msg->Error) return Fail(s->msg->Error->AsError());
    return std::move(s->msg->Result);
  }

  Result<void> notify(std::string_view method, std::string_view params) override {
    message m;
    m.Method = method;
    m.Params = params.empty() ? "null" : std::string(params);
    return send(std::move(m));
  }

  Result<void> send(message m) override {
    m.JSONRPC = "2.0";
    auto body = encodeMessage(m);
    if (!body) return Fail(body.error());
    return queue({std::move(*body), {}});
  }

  // The params function runs later, on the writer thread, so whatever it captures must stay valid
  // until then. Its result is inserted unchecked and has to be JSON text.
  Result<void> notifyLater(std::string_view method, std::function<std::string()> params) override {
    message m;
    m.JSONRPC = "2.0";
    m.Method = method;
    auto head = encodeMessage(m);
    if (!head) return Fail(head.error());
    head->pop_back();  // the closing brace: the params follow
    *head += ",\"params\":";
    return queue({std::move(*head), std::move(params)});
  }

  void close() override {
    std::call_once(once_, [&] {
      // Stop is requested before the queue closes, so a writer that wakes up sees it and drops the
      // remaining frames. Nothing is joined here, which lets both loops call this themselves.
      done_.request_stop();
      writeCh_.Close();
      w_->Close();
    });
  }

  bool closed() const override { return done_.stop_requested(); }

 private:
  // A frame body, or its head when the params are made at writing time (then the body is
  // head, params and a closing brace).
  struct outgoing {
    std::string body;
    std::function<std::string()> params;
  };

  Result<void> queue(outgoing o) {
    if (done_.stop_requested() || !writeCh_.Push(std::move(o), done_.get_token())) {
      return Fail(std::string(connClosedText));
    }
    return Ok();
  }

  void writeLoop() {
    bufWriter bw(*w_);
    while (auto out = writeCh_.Pop()) {
      if (done_.stop_requested()) return;
      const std::string params = out->params ? out->params() : std::string();
      // The extra one is the closing brace removed from the head: a head of 40 bytes with 10 of
      // params announces 51. The params must be made before the header, since their length goes
      // into it.
      const int64_t size = int64_t(out->body.size() + params.size()) + (out->params ? 1 : 0);
      auto r = bw.Write(Sprintf("Content-Length: %d\r\n\r\n", size));
      if (r) r = bw.Write(out->body);
      if (r && out->params) r = bw.Write(params);
      if (r && out->params) r = bw.Write("}");
      if (r) r = bw.Flush();
      // After a failed write the peer may hold part of a frame, so the whole connection is closed,
      // which also wakes the waiting calls.
      if (!r) {
        close();
        return;
      }
    }
  }

  void readLoop() {
    bufReader br(*r_);
    for (;;) {
      auto body = readFrame(br);
      // A framing error ends the loop because the start of the next frame is no longer known. A
      // body that does not decode is only logged and skipped, since its frame was read completely.
      if (!body) break;
      auto m = decodeMessage(*body);
      if (!m) {
        h_.logf(Sprintf("lsp: 无法解析报文: %v", m.error()));
        continue;
      }
      dispatch(std::move(*m));
    }
    // Without this, calls still waiting would sit until their own deadline, or for good if they
    // have none.
    close();
  }

  // An id without a method is a response, both together are a request, and a method alone is a
  // notification. Notifications run on the reader thread, so they keep their order, but a handler
  // that waits for a call blocks the very thread that would deliver its response.
  void dispatch(message m) {
    if (m.Method.empty() && m.ID) {
      deliver(std::move(m));
    } else if (!m.Method.empty() && m.ID) {
      startAnswer(std::move(m));
    } else if (!m.Method.empty() && h_.onNotify) {
      h_.onNotify(m.Method, m.Params);
    }
  }

  // Hands a response to its waiting call without waiting; a taken slot or an unknown id
  // drops it.
  void deliver(message m) {
    auto id = m.IntID();
    if (!id) return;
    std::shared_ptr<slot> s;
    {
      std::lock_guard lock(mu_);
      auto it = pending_.find(*id);
      if (it == pending_.end()) return;
      // The shared pointer keeps the slot alive after mu_ is released, even if the call gives up
      // and erases its entry. The two mutexes are not held together.
      s = it->second;
    }
    {
      std::lock_guard lock(s->mu);
      if (s->msg) return;
      s->msg = std::move(m);
    }
    s->cv.notify_all();
  }

  struct answerTask {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  // Each request is answered on its own thread, so a slow handler does not hold up the reader.
  void startAnswer(message req) {
    std::lock_guard lock(answersMu_);
    // Finished answers are joined here, so their threads do not pile up.
    for (auto it = answers_.begin(); it != answers_.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = answers_.erase(it);
      } else {
        ++it;
      }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared by the thread and its list entry and is set as the thread's last step, so
    // joining a finished entry hardly waits.
    answers_.push_back({std::jthread([this, req = std::move(req), finished] {
                          answer(req);
                          finished->store(true);
                        }),
                        finished});
  }

  void answer(const message& req) {
    message resp;
    resp.JSONRPC = "2.0";
    resp.ID = req.ID;
    const std::string& method = req.Method;
    if (method == "workspace/configuration") {
      std::string out = "[";
      // The reply holds one value per requested section, in the same order, so a missing value
      // becomes null instead of being left out.
      auto sections = configSections(req.Params);
      for (size_t i = 0; i < sections.size(); ++i) {
        if (i) out += ',';
        if (!h_.onConfig) {
          out += goplsSettings;
        } else {
          auto v = h_.onConfig(sections[i]);
          // A value that is not JSON is answered as null, the other items as given.
          out += v && validJSON(*v) ? *v : "null";
        }
      }
      resp.Result = out + "]";
    } else if (method == "workspace/workspaceFolders") {
      resp.Result = "[]";
    } else if (method == "workspace/applyEdit") {
      auto r = h_.onApplyEdit ? h_.onApplyEdit(req.Params) : ApplyEditResult{false, "not supported"};
      resp.Result = applyEditResult(r.Applied, r.FailureReason);
    } else if (nullAnswers(method)) {
      resp.Result = "null";
    } else {
      // Unknown methods get the standard JSON-RPC error code, so the server is not left waiting
      // for a reply.
      resp.Error = rpcError{-32601, "method not found"};
    }
    auto body = encodeMessage(resp);
    if (!body) {
      // A result that is not JSON: null stands for it.
      resp.Result = "null";
      body = encodeMessage(resp);
      if (!body) return;
    }
    // The result is ignored: once the connection is closed, nobody is left to receive the answer.
    writeCh_.Push({std::move(*body), {}}, done_.get_token());
  }

  std::unique_ptr<byteWriter> w_;
  std::unique_ptr<byteReader> r_;
  connHandlers h_;

  std::mutex mu_;  // nextID_ and pending_ only
  int64_t nextID_ = 0;
  std::map<int64_t, std::shared_ptr<slot>> pending_;

  BlockingQueue<outgoing> writeCh_;
  std::stop_source done_;
  std::once_flag once_;

  std::mutex answersMu_;
  std::list<answerTask> answers_;

  std::jthread writer_;
  std::jthread reader_;
};

}  // namespace

Error rpcError::AsError() const { return Error(Sprintf("lsp: %d %s", Code, Message), std::string(rpcErrorKind)); }

std::optional<int64_t> message::IntID() const {
  // The id is kept as JSON text, so a leading quote means a string id. Calls number themselves
  // with integers, so such an id cannot belong to one of them.
  if (!ID || ID->empty() || (*ID)[0] == '"') return std::nullopt;
  int64_t v = 0;
  if (parseLength(*ID, v) != lengthParse::Ok) return std::nullopt;
  return v;
}

// Both threads are already running when this returns, so the handlers may be called before the
// caller has the pointer.
std::unique_ptr<conn> newConn(std::unique_ptr<byteWriter> w, std::unique_ptr<byteReader> r, connHandlers h) {
  return std::make_unique<connImpl>(std::move(w), std::move(r), std::move(h));
}

}  // namespace kestrava::lsp
