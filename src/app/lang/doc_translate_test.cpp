/*
 * Checks how App::docTranslation picks its answer: the built-in table, the cached translations, or
 * a request to a chat service, which a fake stands in for. A call that starts a request returns
 * the English text, so the tests settle the app before they look at the request count, the cache
 * or the translated text. The later tests write translations.json themselves and check what
 * loading accepts, what saving leaves out and what a failed write leaves behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ai/testing.h"
#include "app/testing/headless_app.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "i18n/doc_table.h"
#include "sys/files.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using ai::testing::FakeChat;
using testing::HeadlessApp;

const std::string kDoc = "Frobnicate turns the knob\n\tuntil it stops.";
// kDoc with its run of white space, "\n\t", made one space: the form under which a translation is
// stored.
const std::string kKey = "Frobnicate turns the knob until it stops.";

void useService(App& a, const std::string& url) {
  a.set.TranslateDocs = true;
  a.set.AIBaseURL = url;
  a.set.AIAPIKey = "sk-secret-42";
  a.set.AIModel = "model-x";
}

class DocTranslate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fake.port(), 0);
    i18n::SetLang("zh-CN");
    useService(h.app(), fake.url());
  }
  // The language is process-wide and one case below switches it to English, so it is put back for
  // the tests that follow.
  void TearDown() override { i18n::SetLang("zh-CN"); }
  std::string cachePath() { return h.configDir() + "/translations.json"; }

  // Declared before h, so it is destroyed after the app that sends requests to it.
  FakeChat fake;
  HeadlessApp h;
};

std::pair<std::string, std::string> tableEntry() {
  auto t = i18n::parseDocTable(i18n::builtinDocsJSON());
  if (!t || t->empty()) return {};
  return *t->begin();
}

TEST_F(DocTranslate, CasesThatAskNoService) {
  const auto [tableKey, tableValue] = tableEntry();
  ASSERT_FALSE(tableKey.empty());
  struct noRequest {
    std::string name;
    std::function<void(App&)> setup;
    std::string text, want;
  };
  const std::vector<noRequest> cases = {
      {"English UI", [](App&) { i18n::SetLang("en"); }, kDoc, kDoc},
      {"translation off", [](App& a) { a.set.TranslateDocs = false; }, kDoc, kDoc},
      {"no model", [](App& a) { a.set.AIModel.clear(); }, kDoc, kDoc},
      {"text of the built-in table", [](App&) {}, "  " + tableKey + "\n", tableValue},
      {"built-in table whatever the settings", [](App& a) { a.set.AIAPIKey.clear(); }, tableKey, tableValue},
      {"white space only", [](App&) {}, " \n\t", " \n\t"},
  };
  for (const noRequest& c : cases) {
    SCOPED_TRACE(c.name);
    // One app serves all the cases, so what the previous setup changed is put back first.
    useService(h.app(), fake.url());
    i18n::SetLang("zh-CN");
    c.setup(h.app());
    EXPECT_EQ(h->docTranslation(c.text), c.want);
    // Without settling, a request still on its way would escape the count.
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(fake.count(), 0u);
  }
}

TEST_F(DocTranslate, OneRequestForATextAskedOnManyFramesThenTheCache) {
  // The first call puts the key into transInflight and starts the request; the other four find it
  // there and only return the English text.
  for (int frame = 0; frame < 5; frame++) EXPECT_EQ(h->docTranslation(kDoc), kDoc);
  ASSERT_TRUE(h.settle());
  ASSERT_EQ(fake.count(), 1u);
  auto body = json::Parse(fake.requests()[0].body);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ((*body)["messages"][1]["content"], kDoc) << "the text goes as given";

  const std::string zh = "中文：" + kDoc;
  EXPECT_EQ(h->docTranslation(kDoc), zh);
  EXPECT_EQ(h->docTranslation("  Frobnicate turns\nthe knob until\n   it stops."), zh);
  EXPECT_TRUE(h->transInflight.empty());
  EXPECT_EQ(sys::testing::ReadAll(cachePath()), "{\n  \"" + kKey + "\": \"中文：Frobnicate turns the knob\\n\\tuntil it stops.\"\n}");
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(fake.count(), 1u);
}

TEST_F(DocTranslate, CachedTextIsFoundWithOtherBreaksAndIndentation) {
  std::filesystem::create_directories(h.configDir());
  // The stored key has a break and two spaces, the text asked for below breaks elsewhere. Both
  // match because loading and lookup normalize alike.
  sys::testing::WriteAll(cachePath(), "{\"Frobnicate turns the knob\\n  until it stops.\": \"转动旋钮直到停住。\"}");
  h->loadTranslations();
  EXPECT_EQ(h->docTranslation("Frobnicate turns\n\tthe knob until it stops."), "转动旋钮直到停住。");
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(fake.count(), 0u);
}

TEST_F(DocTranslate, FailureKeepsTheEnglishForTheRunAndIsLoggedOnceWithoutTheKey) {
  useService(h.app(), fake.url("echo-key"));
  LogCapture log;
  // Each round settles, so transInflight no longer holds the key. Only the empty entry left in
  // trans keeps rounds two and three from asking again.
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(h->docTranslation(kDoc), kDoc);
    ASSERT_TRUE(h.settle());
  }
  EXPECT_EQ(fake.count(), 1u);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"翻译失败: HTTP 401: rejected credentials: Bearer ***"});
  EXPECT_FALSE(std::filesystem::exists(cachePath()));

  // A new workbench asks again.
  auto win = std::make_shared<testing::RecordingWindow>();
  auto again = App::New();
  again->win = win;
  useService(*again, fake.url("ok"));
  EXPECT_EQ(again->docTranslation(kDoc), kDoc);
  // Both conditions are needed: the worker may be done while its posted answer, which clears
  // transInflight, still waits for the UI thread.
  ASSERT_TRUE(win->drainUntil([&] { return App::tasksRunning() == 0 && again->transInflight.empty(); }));
  EXPECT_EQ(fake.count(), 2u);
  EXPECT_EQ(again->docTranslation(kDoc), "中文：" + kDoc);
}

TEST_F(DocTranslate, EmptyValuesAreNeitherLoadedNorSaved) {
  std::filesystem::create_directories(h.configDir());
  // Of the four entries only the third survives, under the key "Kept text."; an empty value, an
  // empty key and a null are skipped one by one.
  sys::testing::WriteAll(cachePath(), R"({"Failed  before.": "", "": "空", "Kept\n text.": "保留。", "Null.": null})");
  h->loadTranslations();
  EXPECT_EQ(h->trans, (std::map<std::string, std::string>{{"Kept text.", "保留。"}}));
  // An empty value marks a failure for this run. It must stay out of the file, or a later run
  // could not tell it from an answer.
  h->trans["Failed now."] = "";
  h->saveTranslations();
  EXPECT_EQ(sys::testing::ReadAll(cachePath()), "{\n  \"Kept text.\": \"保留。\"\n}");
}

TEST_F(DocTranslate, UnreadableCacheLoadsNothing) {
  std::filesystem::create_directories(h.configDir());
  // Broken JSON, a value that is no object, and a number after a valid entry: the last shows that
  // "A." is not kept from a file refused later on.
  for (const char* bad : {"{", "[]", R"({"A.": "甲", "B.": 2})"}) {
    h->trans.clear();
    sys::testing::WriteAll(cachePath(), bad);
    h->loadTranslations();
    EXPECT_TRUE(h->trans.empty()) << bad;
  }
}

TEST_F(DocTranslate, FailedWriteLeavesTheOldCacheAsItWas) {
  std::filesystem::create_directories(h.configDir());
  const std::string old = "{\n  \"Old.\": \"旧。\"\n}";
  sys::testing::WriteAll(cachePath(), old);
  h->loadTranslations();
  h->trans["New."] = "新。";
  // Writes half the bytes and then fails, as a full disk would, so the old file survives only if
  // the new one is built apart from it.
  h->transFill = [](int fd, std::string_view bytes) -> Result<void> {
    (void)sys::WriteAll(fd, bytes.substr(0, bytes.size() / 2));
    return Fail("disk full");
  };
  h->saveTranslations();
  EXPECT_EQ(sys::testing::ReadAll(cachePath()), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.configDir()), {}), 1) << "no temporary file left";
}

}  // namespace
}  // namespace kestrava::app
