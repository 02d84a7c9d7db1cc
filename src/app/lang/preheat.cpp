// Documentation pre-translation: the documentation of common standard-library packages is
// sent to the chat service ahead of need, so that completion and hover show it translated at
// once. One producer reads the packages and hands their texts to six workers through a
// queue of 64; every change of the workbench's state happens in a closure posted to the UI
// thread.
#include "app/lang/preheat.h"

#include <vector>

#include "ai/chat.h"
#include "app/app.h"
#include "base/blocking_queue.h"
#include "base/format.h"
#include "godoc/docs.h"
#include "i18n/doc_key.h"

namespace kestrava::app {

namespace {

constexpr auto kTranslateTimeout = std::chrono::seconds(35);
constexpr int64_t kSaveEvery = 40;  // answers between two writes of the cache file

task::OutLine fixedLine(std::string text, task::OutKind kind) {
  task::OutLine l;
  l.Text = std::move(text);
  l.Kind = kind;
  return l;
}
task::OutLine warning(std::string text) { return fixedLine(std::move(text), task::OutWarning); }

}  // namespace

std::string roundedSeconds(std::chrono::nanoseconds d) {
  // Halves round up, as Go's Duration.Round does (std::chrono::round would take the even one).
  const int64_t s = std::chrono::floor<std::chrono::seconds>(d + std::chrono::milliseconds(500)).count();
  if (s >= 3600) return Sprintf("%dh%dm%ds", s / 3600, s / 60 % 60, s % 60);
  if (s >= 60) return Sprintf("%dm%ds", s / 60, s % 60);
  return Sprintf("%ds", s);
}

void App::PreheatDocs() {
  post([this] { startPreheat(); });
}

void App::startPreheat() {
  if (!translateOn()) {
    pushOut(warning("AI 预热：请先在设置里配好「文档翻译」接口"));
    showOutputPage();
    refresh();
    return;
  }
  if (preheat.running) return;
  preheat.running = true;
  showOutputPage();
  pushOut(warning("AI 预热：开始翻译标准库文档（已缓存的自动跳过）"));
  refresh();
  // Assigning joins the previous run's producer, which ended with its summary.
  preheatTask = std::jthread([this, cfg = aiConfig(), workers = preheatWorkers,
                              start = std::chrono::steady_clock::now()](std::stop_token stop) {
    const int64_t covered = preheatProduce(cfg, workers, stop);
    if (stop.stop_requested()) return;  // quitting: no summary
    post([this, covered, elapsed = std::chrono::steady_clock::now() - start] { preheatFinished(covered, elapsed); });
  });
}

int64_t App::preheatProduce(const ai::Config& cfg, int workers, std::stop_token stop) {
  BlockingQueue<std::string> queue(64);
  // The UI thread's filtered list of one package: a hand-over of room one.
  auto handOver = std::make_shared<BlockingQueue<std::vector<std::string>>>(1);
  std::stop_callback onStop(stop, [&] {
    queue.Close();
    handOver->Close();
  });
  std::vector<std::jthread> pool;
  for (int i = 0; i < workers; i++)
    pool.emplace_back([this, &cfg, &queue, stop] {
      while (auto text = queue.Pop())
        if (!stop.stop_requested()) preheatOne(cfg, *text, stop);
    });
  const std::string root = godoc::GoRoot();
  int64_t covered = 0;
  for (std::string_view pkg : godoc::PreheatPackages) {
    if (stop.stop_requested()) break;
    auto texts = godoc::Docs(pkg, root);
    if (!texts) {
      post([this, line = "AI 预热：跳过 " + std::string(pkg) + "（" + firstLine(texts.error().Text()) + "）"] {
        pushOut(warning(line));
      });
      continue;
    }
    post([this, handOver, texts = std::move(*texts)] { handOver->Push(preheatFilter(texts)); });
    auto kept = handOver->Pop();
    if (!kept || !queue.PushAll(*kept, stop)) break;
    covered++;
  }
  queue.Close();
  for (std::jthread& w : pool) w.join();
  return covered;
}

std::vector<std::string> App::preheatFilter(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& t : texts) {
    std::string key = i18n::normDocKey(t);
    if (trans.contains(key) || preheatInflight.contains(key)) continue;
    preheatInflight.insert(std::move(key));
    kept.push_back(t);
  }
  return kept;
}

void App::preheatOne(const ai::Config& cfg, const std::string& text, std::stop_token stop) {
  auto answer = ai::TranslateDoc(ai::Context::WithTimeout(kTranslateTimeout, stop), cfg, text);
  if (stop.stop_requested()) return;  // the program is quitting
  post([this, key = i18n::normDocKey(text), answer = std::move(answer)] { preheatAnswered(key, answer); });
}

void App::preheatAnswered(const std::string& key, const Result<std::string>& answer) {
  preheatInflight.erase(key);
  preheat.done++;
  // A failure leaves no mark, so that on-demand translation may ask again.
  if (!answer || answer->empty()) return;
  trans[key] = *answer;
  preheat.added++;
  if (preheat.done % kSaveEvery == 0) saveTranslations();
}

void App::preheatFinished(int64_t covered, std::chrono::nanoseconds elapsed) {
  preheat.running = false;
  saveTranslations();
  pushOut(fixedLine(Sprintf("✔ AI 预热完成：新增 %d 条译文，覆盖 %d 个包，耗时 %s", preheat.added, covered,
                            roundedSeconds(elapsed)),
                    task::OutSuccess));
  preheat = {};
}

}  // namespace kestrava::app
