// The SVG switch with Qt's own parser: its error names the line of the broken XML.
#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"
#include "kit/qt/offscreen.h"

namespace kestrava::app {
namespace {

TEST(ViewersSvg, ABrokenEditShowsTheParsersLineAndKeepsTheSource) {
  kit::qt::OffscreenApp qt;
  testing::HeadlessApp h;
  const std::string path = h.home() + "/logo.svg";
  testing::writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"32\">\n"
                           "  <rect width=\"10\" height=\"10\"/>\n</svg>\n");
  auto d = h->loadDoc(path);
  ASSERT_TRUE(d);
  ASSERT_TRUE((*d)->preview);
  EXPECT_EQ((*d)->svg.size().w, 64);
  h->TogglePreview();
  ASSERT_FALSE((*d)->preview);
  // The rect's tag is left open on the second line.
  (*d)->buf->Edit({editor::Edit{0, (*d)->buf->Len(),
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">\n"
                                "  <rect width=\"10\" height=\"10\">\n</svg>\n"}});
  h->TogglePreview();
  h.drain();
  EXPECT_FALSE((*d)->preview);
  const auto msgs = h.window().record().messages;
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].title, i18n::T("viewer.badSvg"));
  EXPECT_NE(msgs[0].message.find("line 3"), std::string::npos) << msgs[0].message;
  EXPECT_EQ((*d)->svg.size().w, 64) << "the last good picture stays";
}

}  // namespace
}  // namespace kestrava::app
