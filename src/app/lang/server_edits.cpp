// A server's request to apply a workspace edit (gopls sends one while it executes a fix
// command): the edit is applied on the UI thread while the server's answer task waits, for
// at most serverEditBound, and the server learns whether every file was edited.
#include <condition_variable>
#include <mutex>

#include "app/app.h"
#include "lsp/json_cursor.h"

namespace kestrava::app {
namespace {

// The "edit" member of the request's params.
Result<lsp::WorkspaceEdit> editParam(std::string_view params) {
  lsp::jsonCursor c(params);
  std::string_view edit;
  auto r = c.Members([&](std::string_view name) -> Result<void> {
    auto v = c.Skip();
    if (!v) return Fail(v.error());
    if (name == "edit") edit = *v;
    return Ok();
  });
  if (!r) return Fail(r.error());
  if (edit.empty()) return Fail("workspace/applyEdit: 缺少 edit");
  return lsp::Decode<lsp::WorkspaceEdit>(edit);
}

std::string joined(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  for (const auto* list : {&a, &b})
    for (const std::string& s : *list) out.append(out.empty() ? "" : ", ").append(s);
  return out;
}

// The hand-over between the waiting answer task and the UI thread. Once the UI thread has
// taken the edit, the answer waits for its outcome; before that, a give-up wins.
struct pendingEdit {
  std::mutex mu;
  std::condition_variable_any cv;
  bool taken = false, done = false, abandoned = false;
  editOutcome out;
};

}  // namespace

lsp::ApplyEditResult App::serverEdit(std::string_view params) {
  auto w = editParam(params);
  if (!w) return {false, w.error().Text()};
  auto p = std::make_shared<pendingEdit>();
  post([this, p, edits = editsOf(*w)] {
    {
      std::lock_guard lock(p->mu);
      if (p->abandoned) return;
      p->taken = true;
    }
    editOutcome out = applyWorkspaceEdits(edits);
    std::lock_guard lock(p->mu);
    p->out = std::move(out);
    p->done = true;
    p->cv.notify_all();
  });
  std::unique_lock lock(p->mu);
  p->cv.wait_for(lock, editsStop.get_token(), serverEditBound, [&] { return p->done; });
  if (!p->done && !p->taken) {
    p->abandoned = true;
    return {false, editsStop.stop_requested() ? "工作台正在关闭" : "等待应用编辑超时"};
  }
  p->cv.wait(lock, [&] { return p->done; });
  if (p->out.ok()) return {true, ""};
  return {false, joined(p->out.failed, p->out.stale)};
}

}  // namespace kestrava::app
