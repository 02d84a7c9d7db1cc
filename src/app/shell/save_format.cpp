// The format pass before a save: organise imports, then format, through the document's
// language server on a background task. The task touches no workbench state; every step
// on the document is a closure posted to the UI thread.
#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "base/log.h"

namespace kestrava::app {
namespace {

constexpr Duration kFormatDeadline = std::chrono::seconds(10);

// The UI thread's answer to the import step: the document is gone, or its buffer version
// after the edits. Any version may be the answer, 0 included.
struct importAnswer {
  bool gone = true;
  uint64_t version = 0;
};

// The one-slot queue the task waits on; the first answer wins.
class answerSlot {
 public:
  void put(importAnswer a) {
    std::lock_guard lock(mu_);
    if (!value_) value_ = a;
    cv_.notify_all();
  }
  importAnswer take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return value_.has_value(); });
    return *value_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<importAnswer> value_;
};

// Held by the posted closure: a closure dropped unrun (no window, or the window went with
// its queue) answers gone, so the task never waits for ever.
struct answerer {
  std::shared_ptr<answerSlot> slot = std::make_shared<answerSlot>();
  ~answerer() { slot->put({}); }
};

void applyVia(App& a, Doc& d, const std::vector<lsp::TextEdit>& edits) {
  if (a.saveEdits)
    a.saveEdits(d, edits);
  else
    a.applyEdits(d, edits);
}

}  // namespace

void App::formatBeforeSave(formatJob job) {
  const TimePoint deadline = clock->Now() + kFormatDeadline;
  Go([this, job = std::move(job), deadline] {
    uint64_t check = job.version;
    if (job.organizeImports) {
      auto edits = job.client->organizeImports(job.uri, deadline);
      if (!edits) {
        Logf("整理 import 失败: %v", edits.error());
      } else if (!edits->empty()) {
        auto reply = std::make_shared<answerer>();
        std::shared_ptr<answerSlot> slot = reply->slot;
        post([this, reply, path = job.path, version = job.version, edits = std::move(*edits)] {
          auto d = find(path);
          if (!d) return reply->slot->put({});
          if (d->buf->Version() == version) applyVia(*this, *d, edits);
          lspSync(*d);
          reply->slot->put({.gone = false, .version = d->buf->Version()});
        });
        reply.reset();
        const importAnswer a = slot->take();
        if (a.gone) return;
        check = a.version;
      }
    }
    if (!job.format) {
      post([this, path = job.path] {
        if (auto d = find(path)) writeDoc(*d);
      });
      return;
    }
    auto edits = job.client->format(job.uri, job.options, deadline);
    post([this, path = job.path, check, edits = std::move(edits)] {
      auto d = find(path);
      if (!d) return;
      // A formatting error or an edit of the user meanwhile: written unformatted.
      if (edits && !edits->empty() && d->buf->Version() == check) applyVia(*this, *d, *edits);
      writeDoc(*d);
    });
  });
}

}  // namespace kestrava::app
