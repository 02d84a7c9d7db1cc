/*
 * Tests the language switch and the key lookup through the public functions of the catalogue. The
 * fixture puts the process-wide language back to Chinese around each test, and a test that needs
 * English sets it itself. The last test runs lookups on several threads while the language
 * changes.
 */
#include "i18n/catalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"

namespace kestrava::i18n {
namespace {

// The language is process-wide; every test starts from the start value.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetLang("zh-CN")); }
  void TearDown() override { SetLang("zh-CN"); }
};

TEST_F(Catalog, StartsInChinese) {
  EXPECT_EQ(Lang(), "zh-CN");
  EXPECT_TRUE(IsChinese());
}

TEST_F(Catalog, SetLangAcceptsExactlyTheTwoCodes) {
  EXPECT_TRUE(SetLang("en"));
  EXPECT_EQ(Lang(), "en");
  EXPECT_FALSE(IsChinese());
  for (const char* bad : {"zh-cn", "zh", "", "EN", "en-US", "zh-CN "}) {
    EXPECT_FALSE(SetLang(bad)) << bad;
    EXPECT_EQ(Lang(), "en") << bad;
  }
  EXPECT_TRUE(SetLang("zh-CN"));
  // Repeated with Chinese current, to show that a refused code leaves either language in place.
  for (const char* bad : {"zh-cn", "zh", ""}) {
    EXPECT_FALSE(SetLang(bad)) << bad;
    EXPECT_EQ(Lang(), "zh-CN") << bad;
  }
}

TEST_F(Catalog, TablesOnlyForTheTwoCodes) {
  EXPECT_NE(uiCatalog("en"), nullptr);
  EXPECT_NE(uiCatalog("zh-CN"), nullptr);
  EXPECT_NE(uiCatalog("en"), uiCatalog("zh-CN"));
  for (const char* bad : {"zh", "zh-cn", "", "fr"}) EXPECT_EQ(uiCatalog(bad), nullptr) << bad;
  EXPECT_EQ(uiCatalog("en")->Find("no.such.key"), std::nullopt);
  EXPECT_EQ(uiCatalog("en")->Find(""), std::nullopt);
  EXPECT_EQ(uiCatalog("en")->Find("menu"), std::nullopt);  // a key's prefix is not a key
}

TEST_F(Catalog, LookupAndFallback) {
  struct Case {
    const char* lang;
    std::string key;
    const char* want;
  };
  const Case cases[] = {
      {"en", "menu.file", "File"},
      {"zh-CN", "menu.file", "文件"},
      {"en", "panel.noBreakpoints", "No breakpoints"},
      {"zh-CN", "panel.noBreakpoints", "没有断点"},
      {"en", "no.such.key", "no.such.key"},  // in neither table: the key itself
      {"zh-CN", "no.such.key", "no.such.key"},
      {"en", "", ""},
      {"zh-CN", "Menu.File", "Menu.File"},  // keys are case-sensitive
      {"en", "menu.file ", "menu.file "},
  };
  for (const auto& c : cases) {
    // Set for each case, because the rows mix both languages.
    ASSERT_TRUE(SetLang(c.lang));
    // The key is a named string, so the string_view overload is chosen; the overload for
    // temporaries is deleted.
    EXPECT_EQ(T(c.key), c.want) << c.lang << " " << c.key;
  }
}

TEST_F(Catalog, MissReturnsTheCallersKey) {
  std::string key = "workbench.unknown";
  // Compares addresses, not characters: a miss must return a view of the caller's own buffer, not
  // a copy.
  EXPECT_EQ(T(key).data(), key.data());
}

TEST_F(Catalog, TextsComeBackUnformatted) {
  ASSERT_TRUE(SetLang("en"));
  EXPECT_EQ(T("commit.summary"), "%s · %d of %d selected");
  EXPECT_EQ(Sprintf(T("commit.summary"), "main", 2, 5), "main · 2 of 5 selected");
  ASSERT_TRUE(SetLang("zh-CN"));
  EXPECT_EQ(Sprintf(T("view.status.pos"), 3, 14), "行 3，列 14");
}

TEST_F(Catalog, LookupsWhileTheLanguageFlips) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::string_view file = T("menu.file");
        std::string_view miss = T("no.such.key");
        std::string_view lang = Lang();
        // The values are not checked against each other. T and Lang read the flag separately, so
        // "File" next to "zh-CN" is a valid outcome when a switch falls between them.
        if ((file != "File" && file != "文件") || miss != "no.such.key" || (lang != "en" && lang != "zh-CN"))
          bad.fetch_add(1);
      }
    });
  }
  // Even steps set English and odd ones Chinese, so the last step, 19999, ends on Chinese.
  for (int i = 0; i < 20000; ++i) SetLang(i % 2 ? "zh-CN" : "en");
  stop.store(true);
  // The readers use the locals by reference, so they must end before bad is judged and the locals
  // go away.
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kestrava::i18n
