/*
 * Uses the fake shaper's call count to tell which lookups the cache answered and which were shaped
 * again, across frames, styles and a repeated bind.
 */
#include "editor/view/shape_cache.h"

#include <gtest/gtest.h>

#include "kit/testing/fake_shaper.h"

namespace kestrava::editor {
namespace {

using kit::testing::FakeShaper;

TEST(ShapeCache, TwoGenerations) {
  FakeShaper fake;
  shapeCache c;
  c.bind(&fake);
  // frame 1
  kit::LayoutPtr a = c.get("alpha");
  c.get("beta");
  EXPECT_EQ(c.get("alpha"), a);
  EXPECT_EQ(fake.shapeCalls(), 2);
  c.endFrame();
  // frame 2 uses only alpha
  EXPECT_EQ(c.get("alpha"), a);
  EXPECT_EQ(fake.shapeCalls(), 2);
  c.endFrame();
  // frame 3: alpha was kept by frame 2, beta was not
  EXPECT_EQ(c.get("alpha"), a);
  c.get("beta");
  // Alpha was shaped once and beta twice, as beta went unused in frame 2 and was dropped at its
  // end.
  EXPECT_EQ(fake.shapeCalls(), 3);
}

TEST(ShapeCache, KeysAndStyles) {
  FakeShaper fake;
  shapeCache c;
  c.bind(&fake);
  kit::TextStyle mono, bold;
  mono.family = bold.family = "monospace";
  bold.weight = 700;
  const std::vector<kit::StyleSpan> spans{{.start = 0, .end = 2, .weight = 700}};
  const std::string enc = kit::Shaper::EncodeSpans(spans);
  kit::LayoutPtr plain = c.getSpans("x := 1", {}, {}, mono);
  kit::LayoutPtr styled = c.getSpans("x := 1", enc, spans, mono);
  EXPECT_NE(plain, styled) << "the spans are part of the key";
  EXPECT_EQ(c.getSpans("x := 1", enc, spans, mono), styled);
  EXPECT_EQ(fake.shapeCalls(), 2);
  c.endFrame();
  c.getSpans("x := 1", {}, {}, bold);  // another style drops both generations
  c.getSpans("x := 1", {}, {}, mono);
  c.endFrame();
  c.getSpans("x := 1", {}, {}, mono);
  // Two calls came from the plain and the styled text, the third from bold, and the fourth from
  // mono, whose layouts bold had dropped. The lookup after endFrame is answered by the previous
  // generation.
  EXPECT_EQ(fake.shapeCalls(), 4);
  c.bind(&fake);
  c.getSpans("x := 1", {}, {}, mono);
  EXPECT_EQ(fake.shapeCalls(), 4) << "binding the same shaper keeps the layouts";
}

}  // namespace
}  // namespace kestrava::editor
