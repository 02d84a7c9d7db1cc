// The connection over a socket pair, the test playing the server: framing, ids, the
// hand-over of responses, closing, and the answers to server requests.
#include "lsp/rpc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/format.h"
#include "lsp/test_util.h"
#include "sys/testing.h"

namespace kestrava::lsp {
namespace {

using namespace std::chrono_literals;

// The length counts the bytes of the body, not its characters, and nothing follows the body, so
// frames can be joined end to end.
std::string frame(std::string_view body) { return Sprintf("Content-Length: %d\r\n\r\n", int64_t(body.size())) + std::string(body); }

// The server's side of a socket pair: raw writes, framed reads.
class peer {
 public:
  // The reader gets its own duplicate because a descriptor stream closes what it owns, while fd_
  // stays open for writing until closeOutput.
  explicit peer(int fd) : fd_(fd), reader_(FdReader(dup(fd))), br_(*reader_) {}
  ~peer() { closeOutput(); }
  void write(std::string_view bytes) {
    // A stream socket may take only part of the data, so the loop goes on with the rest. A failed
    // write returns silently and shows up later as a message that does not arrive.
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(size_t(n));
    }
  }
  void send(std::string_view body) { write(frame(body)); }
  // Blocks until a whole frame has come in. The end of the stream and a body that cannot be
  // decoded both come back as errors.
  Result<message> next() {
    auto body = readFrame(br_);
    if (!body) return Fail(body.error());
    return decodeMessage(*body);
  }
  void closeOutput() {
    if (fd_ < 0) return;
    // The reader's duplicate keeps the socket open, so closing fd_ alone would not show the client
    // an end of stream. The shutdown does, and this side can still read.
    shutdown(fd_, SHUT_WR);
    ::close(fd_);
    // Marks the output as closed, so the destructor's call after an explicit one does nothing.
    fd_ = -1;
  }

 private:
  int fd_;
  // Must be declared before br_, which is built from a reference to this reader.
  std::unique_ptr<byteReader> reader_;
  bufReader br_;
};

struct fixture {
  std::unique_ptr<peer> server;
  std::unique_ptr<conn> c;
  std::vector<std::string> logs;
  std::vector<std::pair<std::string, std::string>> notes;
  // Guards logs and notes, which the connection's threads append to while the test thread reads
  // them.
  std::mutex mu;

  explicit fixture(connHandlers h = {}) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    server = std::make_unique<peer>(sv[1]);
    // Replaces any logf the caller passed, whereas onNotify below is filled in only when the
    // caller gave none.
    h.logf = [this](std::string_view l) {
      std::lock_guard lock(mu);
      logs.emplace_back(l);
    };
    if (!h.onNotify) {
      h.onNotify = [this](std::string_view m, std::string_view p) {
        std::lock_guard lock(mu);
        notes.emplace_back(m, p);
      };
    }
    // The two streams each close their own descriptor, so the writer gets a duplicate and the
    // reader the original.
    c = newConn(FdWriter(dup(sv[0])), FdReader(sv[0]), std::move(h));
  }
  // Waits until the reader has handled everything sent so far: a request answered after
  // the rest proves it.
  void sync() {
    server->send(R"({"jsonrpc":"2.0","id":"sync","method":"workspace/workspaceFolders"})");
    // Takes the next frame the client wrote, whatever it is, so a test must have read all earlier
    // client messages before it calls sync.
    auto m = server->next();
    ASSERT_TRUE(m);
    // ID holds the raw JSON text, so a string id keeps its quotes.
    ASSERT_EQ(m->ID, "\"sync\"");
  }
  std::vector<std::string> logLines() {
    std::lock_guard lock(mu);
    return logs;
  }
};

// ---- framing, read straight from bytes ----

TEST(ReadFrame, Headers) {
  // The rows fix the header rules: names match in any case, blanks around name and value are
  // ignored, a line without a colon is skipped, and the last length wins (9 then 2 reads "hi"). A
  // negative length counts as missing, while 1x is quoted raw with its leading blank. 268435457 is
  // one more than maxFrameBody, and a number too big for 64 bits gets the same error. Input that
  // ends in the header gives "EOF", in the body "unexpected EOF".
  struct Case {
    std::string bytes;
    std::string body;  // or the error text
    bool ok;
  } cases[] = {
      {"Content-Length: 2\r\n\r\nab", "ab", true},
      {"content-LENGTH:   3  \r\n\r\nabc", "abc", true},
      {"  Content-Length\t:3\n\nxyz", "xyz", true},
      {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 1\r\n\r\nq", "q", true},
      {"Content-Length: 9\r\nContent-Length: 2\r\n\r\nhi", "hi", true},
      {"no colon here\r\nContent-Length: +1\r\n\r\n!", "!", true},
      {"Content-Length: 0\r\n\r\n", "", true},
      {"Content-Type: x\r\n\r\n{}", "lsp: 缺少 Content-Length", false},
      {"Content-Length: -4\r\n\r\n", "lsp: 缺少 Content-Length", false},
      {"Content-Length: 1x\r\n\r\n", "lsp: 非法的 Content-Length \" 1x\"", false},
      {"Content-Length:\r\n\r\n", "lsp: 非法的 Content-Length \"\"", false},
      {"Content-Length: 5\r\n\r\nab", "unexpected EOF", false},
      {"Content-Length: 5\r\n", "EOF", false},
      {"Content-Length: 268435457\r\n\r\n", "lsp: 报文过大 268435457", false},
      {"Content-Length: 99999999999999999999\r\n\r\n", "lsp: 报文过大 99999999999999999999", false},
      {"X: " + std::string(70000, 'a') + "\r\n\r\n", "lsp: 报文头过长", false},
  };
  for (const auto& c : cases) {
    auto in = BytesReader(c.bytes);
    bufReader br(*in);
    auto got = readFrame(br);
    // Stops the test on a mismatch, because the next line reads the value or the error according
    // to c.ok.
    ASSERT_EQ(bool(got), c.ok) << c.bytes.substr(0, 60);
    EXPECT_EQ(c.ok ? *got : got.error().Text(), c.body) << c.bytes.substr(0, 60);
  }
}

TEST(ReadFrame, AtTheBoundAndAcrossBuffers) {
  // Far larger than the 4096-byte buffer, so the body takes many fills. The second frame then
  // reads correctly only if the first took exactly its own bytes.
  std::string big(300000, 'x');
  // Kept in a named string because BytesReader only refers to the bytes and does not copy them.
  const std::string stream = frame(big) + frame("{}");
  auto in = BytesReader(stream);
  bufReader br(*in);
  EXPECT_EQ(readFrame(br).value(), big);
  EXPECT_EQ(readFrame(br).value(), "{}");
  EXPECT_EQ(maxFrameBody, 256 << 20);
}

// ---- the connection ----

TEST(Conn, IdsStartAtOneAndResponsesMatch) {
  fixture f;
  // call blocks until its response arrives, so the server side has to run on another thread.
  std::thread server([&] {
    for (int i = 1; i <= 2; ++i) {
      auto m = f.server->next();
      ASSERT_TRUE(m);
      EXPECT_EQ(m->ID, std::to_string(i));
      EXPECT_EQ(m->JSONRPC, "2.0");
      // The number goes into both the id and the result, so the values checked below show which
      // response reached which call.
      f.server->send(Sprintf(R"({"jsonrpc":"2.0","id":%d,"result":{"n":%d}})", int64_t(i), int64_t(i)));
    }
  });
  EXPECT_EQ(f.c->call(Context::WithTimeout(10s), "a/b", R"({"x":1})").value(), R"({"n":1})");
  EXPECT_EQ(f.c->call(Context::WithTimeout(10s), "other", "").value(), R"({"n":2})");
  server.join();
}

TEST(Conn, ParamsAndErrors) {
  fixture f;
  std::thread server([&] {
    auto m = f.server->next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Params, "null");  // no params: null
    // The code and the message both appear in the caller's error text: -32603 and boom give "lsp:
    // -32603 boom".
    f.server->send(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"boom"}})");
    m = f.server->next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Method, "note");
    EXPECT_FALSE(m->ID);
    EXPECT_EQ(m->Params, "[1]");
  });
  auto r = f.c->call(Context::WithTimeout(10s), "m", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "lsp: -32603 boom");
  EXPECT_TRUE(r.error().Is(rpcErrorKind));
  EXPECT_TRUE(f.c->notify("note", "[1]"));
  server.join();
  // Params that are not JSON are refused before anything is sent.
  EXPECT_FALSE(f.c->notify("note", "{bad"));
}

TEST(Conn, ParamsMadeAtWritingTimeKeepTheOrder) {
  fixture f;
  // Atomic because the params function sets it on the writer thread and the test thread reads it.
  std::atomic<bool> made{false};
  EXPECT_TRUE(f.c->notify("one", "[1]"));
  EXPECT_TRUE(f.c->notifyLater("two", [&] {
    made = true;
    return std::string(R"({"text":"x\ny"})");
  }));
  EXPECT_TRUE(f.c->notify("three", "[3]"));
  // In the raw string \n is a backslash and an n, the JSON escape, so the params are compared as
  // encoded text.
  for (auto [method, params] : {std::pair{"one", "[1]"}, {"two", R"({"text":"x\ny"})"}, {"three", "[3]"}}) {
    auto m = f.server->next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->JSONRPC, "2.0");
    EXPECT_FALSE(m->ID);
    EXPECT_EQ(m->Method, method);
    EXPECT_EQ(m->Params, params);
  }
  // The second message could not have been read before its params were made, so the flag is
  // certain to be set here.
  EXPECT_TRUE(made);
}

TEST(Conn, LateAndDuplicateResponsesAreDropped) {
  fixture f;
  // Nobody answers, so the deadline ends the call after 50 ms. The request has still been queued
  // and uses up id 1.
  auto r = f.c->call(Context::WithTimeout(50ms), "slow", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "context deadline exceeded");
  EXPECT_TRUE(r.error().Is(deadlineExceededKind));
  // Takes the "slow" request off the socket, so that the server thread's read below gets "fast".
  ASSERT_TRUE(f.server->next());
  // Late, unknown and a second response for one slot: none reaches anyone, none is logged.
  f.server->send(R"({"jsonrpc":"2.0","id":1,"result":1})");
  // No call was given id 77, so this response has no one waiting for it.
  f.server->send(R"({"jsonrpc":"2.0","id":77,"result":1})");
  std::thread server([&] {
    auto m = f.server->next();
    ASSERT_TRUE(m);
    // The id of the call that timed out is not used again, which keeps its late response from
    // answering this one.
    EXPECT_EQ(m->ID, "2");
    f.server->send(R"({"jsonrpc":"2.0","id":2,"result":"first"})");
    f.server->send(R"({"jsonrpc":"2.0","id":2,"result":"second"})");
  });
  EXPECT_EQ(f.c->call(Context::WithTimeout(10s), "fast", "").value(), R"("first")");
  server.join();
  // The second response may still be unread when call returns. After sync the reader has dealt
  // with it, so the empty log means something.
  f.sync();
  EXPECT_TRUE(f.logLines().empty());
}

TEST(Conn, CancelledContext) {
  fixture f;
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    stop.request_stop();
  });
  // With the latest possible deadline and no answer from the server, only the stop request can end
  // this call.
  auto r = f.c->call(Context{std::chrono::steady_clock::time_point::max(), stop.get_token()}, "m", "");
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "context canceled");
}

TEST(Conn, CloseEndsWaitersAndLaterCallsWriteNothing) {
  fixture f;
  std::thread closer([&] {
    // Reading the request first makes sure that close meets a call already sent, not one that is
    // refused at the start.
    ASSERT_TRUE(f.server->next());  // the call is out
    f.c->close();
  });
  auto r = f.c->call(Context::WithTimeout(10s), "waits", "");
  closer.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), connClosedText);
  f.c->close();  // a second close does nothing
  EXPECT_EQ(f.c->call(Context::WithTimeout(10s), "after", "").error().Text(), connClosedText);
  EXPECT_EQ(f.c->notify("after", "").error().Text(), connClosedText);
  // The server sees the end of its input and nothing after the first call.
  auto end = f.server->next();
  // Had either "after" message been written, it would be decoded here and the assertion would
  // fail.
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().Text(), "EOF");
}

TEST(Conn, EndOfServerOutputCloses) {
  fixture f;
  std::thread server([&] {
    ASSERT_TRUE(f.server->next());
    // Ends only the server-to-client direction. The client's reader meets the end of the stream,
    // and that must fail the waiting call long before its 10 s deadline.
    f.server->closeOutput();
  });
  auto r = f.c->call(Context::WithTimeout(10s), "m", "");
  server.join();
  EXPECT_EQ(r.error().Text(), connClosedText);
  EXPECT_TRUE(f.c->closed());
}

TEST(Conn, UnreadableFramesAreLoggedAndSkipped) {
  fixture f;
  // An empty body, text that is not JSON and a fractional id each fail to decode, giving the three
  // log lines. Their frame lengths are right, so the reader stays in step and still delivers the
  // valid notification after them.
  f.server->write("Content-Length: 0\r\n\r\n");
  f.server->send("not json");
  f.server->send(R"({"id":1.5,"result":1})");
  f.server->send(R"({"jsonrpc":"2.0","method":"note","params":{"a":[1, 2]}})");
  f.sync();
  auto logs = f.logLines();
  ASSERT_EQ(logs.size(), 3u);
  for (const auto& l : logs) EXPECT_TRUE(l.starts_with("lsp: 无法解析报文: json: ")) << l;
  // Taken only after logLines has returned, since that locks the same mutex, which is not
  // recursive.
  std::lock_guard lock(f.mu);
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0].first, "note");
  // The blank inside the array is kept: handlers get the params as they were sent, not encoded
  // again.
  EXPECT_EQ(f.notes[0].second, R"({"a":[1, 2]})");
}

TEST(Conn, BadHeaderClosesTheConnection) {
  fixture f;
  // Without a usable length the start of the next frame is unknown, so this ends the connection
  // instead of being skipped.
  f.server->write("Content-Length: abc\r\n\r\n");
  // The reader thread closes the connection in its own time, so the test polls for it.
  EXPECT_TRUE(sys::testing::Eventually([&] { return f.c->closed(); }));
}

TEST(Conn, ManyThreadsAnsweredOutOfOrder) {
  fixture f;
  constexpr int n = 20;
  std::thread server([&] {
    // Collects all 20 requests before answering any, so every call is waiting at once. Calls made
    // to wait for one another would time out here.
    std::vector<message> got;
    for (int i = 0; i < n; ++i) {
      auto m = f.server->next();
      ASSERT_TRUE(m);
      got.push_back(*m);
    }
    // A fixed seed gives the same order on each run.
    std::shuffle(got.begin(), got.end(), std::mt19937(3));
    for (const auto& m : got) {
      // Each answer echoes the request's params.
      f.server->send(R"({"jsonrpc":"2.0","id":)" + *m.ID + R"(,"result":)" + m.Params + "}");
    }
  });
  std::vector<std::thread> callers;
  std::atomic<int> good = 0;
  for (int i = 0; i < n; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    callers.emplace_back([&, i] {
      std::string p = Sprintf(R"({"caller":%d})", int64_t(i));
      auto r = f.c->call(Context::WithTimeout(20s), "echo", p);
      // Each caller's params are unique, so a response handed to the wrong caller does not count.
      if (r && *r == p) ++good;
    });
  }
  for (auto& t : callers) t.join();
  server.join();
  EXPECT_EQ(good, n);
}

// ---- server requests ----

constexpr std::string_view hints =
    R"({"hints":{"assignVariableTypes":true,"compositeLiteralFields":true,"compositeLiteralTypes":true,)"
    R"("constantValues":false,"functionTypeParameters":true,"parameterNames":true,"rangeVariableTypes":true,)"
    R"("unusedVariableNames":false}})";

TEST(Conn, ServerRequests) {
  // The third item names no section but must still get an entry, as the answer is matched to the
  // items by position.
  const std::string items = R"({"items":[{"section":"gopls"},{"section":"x"},{}]})";
  struct Case {
    const char* name;
    bool handlers;
    std::string request;  // without the jsonrpc member
    std::string answer;   // the whole body written back
  } cases[] = {
      {"configuration, no handler", false, R"("id":5,"method":"workspace/configuration","params":)" + items,
       R"({"jsonrpc":"2.0","id":5,"result":[)" + std::string(hints) + "," + std::string(hints) + "," +
           std::string(hints) + "]}"},
      {"configuration, handler", true, R"("id":6,"method":"workspace/configuration","params":)" + items,
       R"({"jsonrpc":"2.0","id":6,"result":[{"s":"gopls"},null,null]})"},
      {"configuration, bad params", false, R"("id":7,"method":"workspace/configuration","params":3)",
       R"({"jsonrpc":"2.0","id":7,"result":[]})"},
      {"workspace folders", false, R"("id":8,"method":"workspace/workspaceFolders")",
       R"({"jsonrpc":"2.0","id":8,"result":[]})"},
      {"progress", false, R"("id":9,"method":"window/workDoneProgress/create","params":{"token":"t"})",
       R"({"jsonrpc":"2.0","id":9,"result":null})"},
      {"register", false, R"("id":10,"method":"client/registerCapability","params":{})",
       R"({"jsonrpc":"2.0","id":10,"result":null})"},
      {"unknown method", false, R"("id":11,"method":"x/unknown")",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32601,"message":"method not found"}})"},
      {"string id", false, R"("id":"srv-1","method":"workspace/workspaceFolders")",
       R"({"jsonrpc":"2.0","id":"srv-1","result":[]})"},
      {"id 0", false, R"("id":0,"method":"workspace/configuration","params":{"items":[{"section":"a"}]})",
       R"({"jsonrpc":"2.0","id":0,"result":[)" + std::string(hints) + "]}"},
      {"apply edit, no handler", false, R"("id":12,"method":"workspace/applyEdit","params":{"edit":{}})",
       R"({"jsonrpc":"2.0","id":12,"result":{"applied":false,"failureReason":"not supported"}})"},
      {"apply edit, handler", true, R"("id":13,"method":"workspace/applyEdit","params":{"edit":{}})",
       R"({"jsonrpc":"2.0","id":13,"result":{"applied":true}})"},
  };
  // Each case gets its own connection, so the next frame read can only be the answer to its
  // request.
  for (const auto& c : cases) {
    connHandlers h;
    // Declared before the fixture, so it outlives the connection whose answer thread writes to it.
    std::string editSeen;
    if (c.handlers) {
      h.onConfig = [](std::string_view s) -> std::optional<std::string> {
        if (s == "gopls") return R"({"s":"gopls"})";
        if (s == "x") return "not json";  // cannot be written: null instead
        return std::nullopt;
      };
      h.onApplyEdit = [&](std::string_view p) {
        editSeen = p;
        // The reason is set on purpose: the expected answer shows that it is left out when the
        // edit was applied.
        return ApplyEditResult{true, "ignored when applied"};
      };
    }
    fixture f(std::move(h));
    f.server->send("{\"jsonrpc\":\"2.0\"," + c.request + "}");
    auto m = f.server->next();
    ASSERT_TRUE(m) << c.name;
    // Encoding the decoded message again compares every member at once, including whether the id
    // was a number or a string.
    EXPECT_EQ(encodeMessage(*m).value(), c.answer) << c.name;
    if (c.handlers && c.request.find("applyEdit") != std::string::npos) {
      // Read only after the answer has arrived. The answer carries the handler's result, so the
      // handler has already stored the params.
      EXPECT_EQ(editSeen, R"({"edit":{}})");
    }
  }
}

}  // namespace
}  // namespace kestrava::lsp
