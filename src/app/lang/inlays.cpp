// Inlay hints: asked from the document's server 350 ms after it last changed, retried while
// the answer is empty, shown only while the request is the document's newest.
#include "app/app.h"
#include "lsp/client.h"

namespace kestrava::app {
namespace {

constexpr Duration kInlayDelay = std::chrono::milliseconds(350);
constexpr Duration kRetryStep = std::chrono::milliseconds(1500);
constexpr Duration kInlayLimit = std::chrono::seconds(5);
constexpr int kLastAttempt = 3;

std::weak_ptr<Doc> handleOf(const std::vector<std::shared_ptr<Doc>>& docs, const Doc& d) {
  for (const auto& o : docs)
    if (o.get() == &d) return o;
  return {};
}

// The hints as the editor shows them, their positions taken on the text that was sent.
std::vector<editor::Inlay> inlaysOf(const std::vector<lsp::InlayHint>& hints, const rope::Text& text) {
  const lsp::lineIndex at(text);
  std::vector<editor::Inlay> out;
  for (const lsp::InlayHint& h : hints) {
    std::string label = h.Label.Text();
    if (label.empty()) continue;
    if (h.PaddingLeft) label.insert(0, " ");
    if (h.PaddingRight) label += " ";
    out.push_back({at.Offset(h.Position), std::move(label), false, ""});
  }
  return out;
}

}  // namespace

lsp::Position endPosition(const rope::Text& text) {
  const int64_t last = text.LineCount() - 1;
  return {last, text.Len() - text.LineStart(last)};
}

void App::scheduleInlays(Doc& d) {
  if (inlaysSeam) inlaysSeam(d);
  if (!d.buf || !lspFor(d)) return;
  if (!inlaysOn()) {
    d.st.SetInlays({});
    return;
  }
  const int64_t gen = ++d.inlayGen;
  after(kInlayDelay, [this, w = handleOf(docs, d), gen] {
    if (auto d = w.lock()) requestInlays(*d, gen);
  });
}

void App::requestInlays(Doc& d, int64_t gen) { requestInlaysTry(d, gen, 0); }

void App::requestInlaysTry(Doc& d, int64_t gen, int attempt) {
  if (d.inlayGen != gen) return;
  auto c = lspFor(d);
  if (!c) return;
  const rope::Text text = d.buf->Snapshot().Text();
  Go([this, c, w = handleOf(docs, d), uri = d.uri, text, gen, attempt] {
    auto hints = c->InlayHints(lsp::Context::WithTimeout(kInlayLimit), uri, {0, 0}, endPosition(text));
    if (!hints) return;  // what is shown stays
    if (hints->empty() && attempt < kLastAttempt) {
      after(kRetryStep * (attempt + 1), [this, w, gen, attempt] {
        if (auto d = w.lock()) requestInlaysTry(*d, gen, attempt + 1);
      });
      return;
    }
    post([w, gen, list = inlaysOf(*hints, text)]() mutable {
      if (auto d = w.lock(); d && d->inlayGen == gen) d->st.SetInlays(std::move(list));
    });
  });
}

}  // namespace kestrava::app
