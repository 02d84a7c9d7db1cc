/*
 * Checks the documentation pre-translation from the menu action to the summary line, against a
 * fake chat service and a Go root of small fixture packages. The fixture fills in the settings,
 * starts a run and drains the UI queue until the summary appears, because the work happens on
 * other threads and its results come back as posted closures. The tests then compare the output
 * lines, the requests the service received, the translation map and the set of texts in flight.
 * Some call the filter and answer steps directly, and one uses the installed Go tree.
 */
#include "app/lang/preheat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ai/testing.h"
#include "app/testing/headless_app.h"
#include "base/json.h"
#include "godoc/docs.h"
#include "i18n/doc_key.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using ai::testing::FakeChat;
using testing::HeadlessApp;

// Start of the line preheatFinished prints; its arrival is how the tests know that a run has
// ended.
constexpr std::string_view kSummary = "✔ AI 预热完成：";

// Sets each value that translateOn needs; IncompleteSettingsWarnAndStartNothing takes them away
// one at a time.
void useService(App& a, const std::string& url) {
  a.set.TranslateDocs = true;
  a.set.AIBaseURL = url;
  a.set.AIAPIKey = "sk-test";
  a.set.AIModel = "model-x";
}

// A Go root of fixture packages; every other listed package is missing from it.
class FixtureRoot {
 public:
  void add(const std::string& pkg, const std::string& src) {
    std::filesystem::create_directories(dir_ / ("src/" + pkg));
    sys::testing::WriteAll(dir_ / ("src/" + pkg + "/doc.go"), "package p\n\n" + src);
  }
  const std::string& path() const { return dir_.path(); }

 private:
  sys::testing::TempDir dir_;
};

// The member order matters: the root exists before GOROOT points at it, and GOROOT is set before
// the app is built. On the way out the app goes first, while the service and the folder are still
// there.
class Preheat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fake.port(), 0);
    useService(h.app(), fake.url());
  }

  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const task::OutLine& l : h->out) out.push_back(l.Text);
    return out;
  }
  int count(std::string_view prefix) {
    auto all = lines();
    return int(std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  // Presses the menu item and runs the UI thread until the summary line.
  void run() {
    // Counting first lets a second run in the same test wait for its own summary and not be
    // satisfied by the earlier one.
    const int before = count(kSummary);
    h->PreheatDocs();
    ASSERT_TRUE(h.drainUntil([&] { return count(kSummary) > before; }));
  }
  // Cuts the last output line before the elapsed time, which differs from run to run.
  std::string summary() {
    auto all = lines();
    return all.empty() ? "" : all.back().substr(0, all.back().rfind("，耗时"));
  }
  // The user messages the fake received, in arrival order.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) {
      auto body = json::Parse(r.body);
      // The second message of the request carries the documentation text.
      if (body) out.push_back((*body)["messages"][1]["content"].get<std::string>());
    }
    return out;
  }
  FakeChat fake;
  FixtureRoot root;
  sys::testing::ScopedEnv goroot{"GOROOT", root.path()};
  HeadlessApp h;
};

TEST_F(Preheat, IncompleteSettingsWarnAndStartNothing) {
  const std::vector<std::pair<std::string, std::function<void(App&)>>> cases = {
      {"translation off", [](App& a) { a.set.TranslateDocs = false; }},
      {"no address", [](App& a) { a.set.AIBaseURL.clear(); }},
      {"no key", [](App& a) { a.set.AIAPIKey.clear(); }},
      {"no model", [](App& a) { a.set.AIModel.clear(); }},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    // Restores complete settings, so that each case lacks exactly one value.
    useService(h.app(), fake.url());
    setup(h.app());
    h->panel = false;
    h->out.clear();
    h->PreheatDocs();
    // PreheatDocs only posts a closure; the warning appears once the queue has run.
    h.drain();
    ASSERT_EQ(lines(), std::vector<std::string>{"AI 预热：请先在设置里配好「文档翻译」接口"});
    EXPECT_EQ(h->out.back().Kind, task::OutWarning);
    EXPECT_TRUE(h->panel);
    EXPECT_EQ(h->panelTab, 0);
    EXPECT_FALSE(h->preheat.running);
  }
  // preheatTask is assigned only after the settings check and the check for a running one, so no
  // case may have started a thread.
  EXPECT_FALSE(h->preheatTask.joinable());
  EXPECT_EQ(fake.count(), 0u);
}

// Five documented names lead to three requests. The two spellings of the shared text have the same
// key, so the second package's copy is dropped, either as in flight or as already translated. The
// text marked with an empty value is dropped because preheatFilter asks whether the key is
// present, not what it holds.
TEST_F(Preheat, TextOfTwoPackagesIsSentOnceAndCachedTextsNotAtAll) {
  root.add("fmt", "// Shared doc.\nfunc A() {}\n// Only fmt.\nfunc B() {}\n");
  root.add("strings", "// Shared   doc.\nvar V = 1\n// Only strings.\nfunc C() {}\n// Failed before.\nfunc D() {}\n");
  h->trans[i18n::normDocKey("Failed before.")] = "";  // an empty value: failed earlier in this run
  run();
  auto sent = asked();
  // Several workers send at once, so the arrival order is not fixed.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"Only fmt.", "Only strings.", "Shared doc."}));
  EXPECT_EQ(h->trans["Shared doc."], "中文：Shared doc.");
  EXPECT_EQ(summary(), "✔ AI 预热完成：新增 3 条译文，覆盖 2 个包");
  EXPECT_EQ(h->out.back().Kind, task::OutSuccess);
  EXPECT_EQ(lines()[0], "AI 预热：开始翻译标准库文档（已缓存的自动跳过）");
  // All listed packages but the two fixtures are missing from the root, and each missing one gives
  // its own line.
  EXPECT_EQ(count("AI 预热：跳过 "), int(std::size(godoc::PreheatPackages)) - 2);
  EXPECT_EQ(count("AI 预热：跳过 strconv（open " + root.path() + "/src/strconv: "), 1);
  // Holds by the time of the summary because the producer joins the workers first, so their
  // answers were posted ahead of preheatFinished.
  EXPECT_TRUE(h->preheatInflight.empty());
  EXPECT_FALSE(h->preheat.running);

  // A second run finds everything cached.
  run();
  // The count runs over both runs: three requests from the first and none from the second.
  // Packages without new texts still count as covered.
  EXPECT_EQ(fake.count(), 3u);
  EXPECT_EQ(summary(), "✔ AI 预热完成：新增 0 条译文，覆盖 2 个包");
}

// Two presses are queued before the UI thread runs any, and a third comes during the run. The
// first closure sets the running flag, so the later ones return without a line or a request.
TEST_F(Preheat, SecondPressDuringARunDoesNothing) {
  root.add("fmt", "// One.\nfunc A() {}\n// Two.\nfunc B() {}\n");
  h->PreheatDocs();
  h->PreheatDocs();
  ASSERT_TRUE(h.window().runNext());  // the first press starts the run
  EXPECT_TRUE(h->preheat.running);
  h->PreheatDocs();
  ASSERT_TRUE(h.drainUntil([&] { return count(kSummary) > 0; }));
  // Runs what is still queued, so that a second start or summary would be seen by the counts
  // below.
  h.drain();
  EXPECT_EQ(count("AI 预热：开始"), 1);
  EXPECT_EQ(count(kSummary), 1);
  EXPECT_EQ(fake.count(), 2u);
}

// Each failed answer leaves the in-flight set without entering the map. The package still counts
// as covered, because that number follows the texts queued, not the translations gained.
TEST_F(Preheat, FailedTextsAreNotMarked) {
  root.add("fmt", "// One.\nfunc A() {}\n// Two.\nfunc B() {}\n");
  useService(h.app(), fake.url("fail"));
  run();
  EXPECT_EQ(fake.count(), 2u);
  EXPECT_TRUE(h->trans.empty());
  EXPECT_TRUE(h->preheatInflight.empty());
  EXPECT_EQ(summary(), "✔ AI 预热完成：新增 0 条译文，覆盖 1 个包");
}

// Drives preheatFilter and preheatAnswered by hand, without threads, to follow one key from queued
// to failed to free again.
TEST_F(Preheat, AFailedTextMayBeQueuedAgainByALaterPackage) {
  const std::string text = "Shared\n\tdoc.";
  // The filter returns the text as written, line break and tab included; only the in-flight set
  // holds the normalized key.
  EXPECT_EQ(h->preheatFilter({text, "Other."}), (std::vector<std::string>{text, "Other."}));
  EXPECT_EQ(h->preheatFilter({"Shared doc."}), std::vector<std::string>{}) << "queued: not again";
  h->preheatAnswered("Shared doc.", std::unexpected(Error("HTTP 500: upstream failed")));
  h->preheatAnswered("Other.", std::string("另一个。"));
  EXPECT_EQ(h->preheat.done, 2);
  EXPECT_EQ(h->preheat.added, 1);
  EXPECT_FALSE(h->trans.contains("Shared doc."));
  // The failed text is let through again, while the other one is held back by its stored
  // translation.
  EXPECT_EQ(h->preheatFilter({"Shared doc.", "Other."}), std::vector<std::string>{"Shared doc."});
}

// Saves fall on answers 40 and 80, and preheatFinished makes the third for the last five. All
// answers must succeed here, since a failed one returns before the check for a save.
TEST_F(Preheat, CacheFileIsWrittenEveryFortyAnswersAndAtTheEnd) {
  std::string src;
  for (int i = 0; i < 85; i++) src += "// F" + std::to_string(i) + " is documented.\nfunc F" + std::to_string(i) + "() {}\n";
  root.add("fmt", src);
  int writes = 0;
  // Stands in for the write of the cache file to count the saves, yet still writes the bytes, so
  // that the file can be parsed below.
  h->transFill = [&](int fd, std::string_view bytes) -> Result<void> {
    writes++;
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return Fail("short write");
    return Ok();
  };
  run();
  EXPECT_EQ(fake.count(), 85u);
  EXPECT_EQ(writes, 3);  // at the 40th and the 80th answer, and at the end
  auto saved = json::Parse(sys::testing::ReadAll(h.configDir() + "/translations.json"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->size(), 85u);
}

// Waits until the request has reached the service, so that quitting meets a translation under way
// and not an idle queue.
TEST_F(Preheat, RunStillGoingAtQuitIsStoppedWithoutSummary) {
  root.add("fmt", "// One.\nfunc A() {}\n");
  useService(h.app(), fake.url("sleep"));
  h->PreheatDocs();
  ASSERT_TRUE(h.drainUntil([&] { return fake.count() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  h->Close();
  h->preheatTask.join();
  // The limit lies below the 35 seconds a translation may take, so merely waiting for the timeout
  // would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the request is cancelled";
  // Runs closures posted before the stop; none of them may bring a summary.
  h.drain();
  EXPECT_EQ(count(kSummary), 0);
}

// The Go installation itself, found through the go tool when GOROOT is not set.
TEST(PreheatInstalled, EveryTextCachedSendsNothingAndCoversTheInstalledPackages) {
  if (!sys::LookPath("go")) GTEST_SKIP() << "go is not installed";
  FakeChat fake;
  ASSERT_GT(fake.port(), 0);
  // Without GOROOT in the environment the root has to come from the go tool.
  sys::testing::ScopedEnv unset("GOROOT", std::nullopt);
  HeadlessApp h;
  useService(h.app(), fake.url());
  const std::string goRoot = godoc::GoRoot();
  int installed = 0;
  for (std::string_view pkg : godoc::PreheatPackages) {
    auto texts = godoc::Docs(pkg, goRoot);
    if (!texts) continue;
    installed++;
    // Any value will do, because the filter looks only for the key. With every text known, the run
    // walks all installed packages and queues nothing.
    for (const std::string& t : *texts) h->trans[i18n::normDocKey(t)] = "已译";
  }
  h->PreheatDocs();
  ASSERT_TRUE(h.drainUntil([&] { return !h->out.empty() && h->out.back().Text.starts_with(kSummary); }));
  EXPECT_EQ(fake.count(), 0u);
  const std::string last = h->out.back().Text;
  EXPECT_EQ(last.substr(0, last.rfind("，耗时")), "✔ AI 预热完成：新增 0 条译文，覆盖 " + std::to_string(installed) + " 个包");
  EXPECT_GE(installed, 34);
}

TEST(PreheatTime, RoundedToWholeSecondsAsGoPrintsThem) {
  using namespace std::chrono;
  // Half a second is added before rounding down: 2500 ms becomes 3 s, where rounding to even would
  // give 2, and 499 ms stays 0. 59500 ms reaches 60 s and so prints as 1m0s. Hours are the largest
  // unit, so 26 hours stay 26h0m0s.
  const std::pair<nanoseconds, std::string> cases[] = {
      {0s, "0s"},       {499ms, "0s"},    {500ms, "1s"},       {2500ms, "3s"},          {45s, "45s"},
      {59500ms, "1m0s"}, {83s, "1m23s"}, {3600s, "1h0m0s"}, {3723s + 400ms, "1h2m3s"}, {26h, "26h0m0s"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(roundedSeconds(d), want) << d.count();
}

}  // namespace
}  // namespace kestrava::app
