/*
 * Opens files of different kinds in a test window and checks which view they get: a zoomable
 * picture, rendered Markdown or SVG, or an information view with a hex dump. A test opens bytes
 * through Tabs, settles so that loading and drawing are done, then reads the painter's operations,
 * the accessibility tree and the Doc. The helpers see what was last drawn, so after a change to a
 * document a test must settle or redraw before asking them. Tests that compare translated labels
 * as literal English keep an English object alive; the others look the label up through i18n::T.
 */
#include <gtest/gtest.h>

#include "app/views/tabs_fixture.h"
#include "files/viewer_text.h"
#include "kit/testing/fake_images.h"

namespace kestrava::app {
namespace {

using testing::English;
using testing::Tabs;
using K = kit::testing::PaintOp::Kind;
using Texts = std::vector<std::string>;

// At namespace scope it is built before the first test opens an image and outlives the Tabs
// objects, which are locals of the tests.
kit::testing::FakeImageDecoder decoder;

// The 40 by 30 size comes back in the tests as the bar text "40 × 30" and as the width kept after
// a failed parse.
constexpr std::string_view kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"></svg>\n";

// The texts of the viewer bar, in order.
Texts barTexts(Tabs& t) {
  // With no bar in the frame the result is empty, so a caller that indexes it should assert the
  // size first.
  const auto bar = t.w.frames.rect("viewerBar");
  Texts out;
  if (!bar) return out;
  for (const auto& n : t.w.frames.window.accessibilityTree()) {
    const kit::Rect r{float(n.bounds.x), float(n.bounds.y), float(n.bounds.w), float(n.bounds.h)};
    // Only the vertical extent is compared, and the text must lie wholly inside. In a bar from y
    // 40 to 70, a text at 45 of height 20 counts and one at 60 of height 20 does not.
    if (n.role == kit::Role::Text && r.y >= bar->y && r.y + r.h <= bar->y + bar->h) out.push_back(n.name);
  }
  return out;
}

Texts buttons(Tabs& t) {
  Texts out;
  for (const auto& n : t.w.frames.window.accessibilityTree())
    if (n.role == kit::Role::Button) out.push_back(n.name);
  return out;
}

// Where the document's picture was painted.
std::vector<kit::Rect> pictures(Tabs& t, const Doc& d) {
  std::vector<kit::Rect> out;
  // Images are told apart by the address of their pixels, so the document must still hold the
  // buffer it was painted from.
  for (const auto& op : t.w.frames.painter.ops)
    if (op.kind == K::Image && op.image == d.img.data()) out.push_back(op.rect);
  return out;
}

bool has(const Texts& all, std::string_view s) { return std::find(all.begin(), all.end(), s) != all.end(); }

// The key must have been drawn, since the click goes to its centre. The redraw comes last so that
// the rectangles and paint operations read afterwards include what the click and the drained work
// changed.
void click(Tabs& t, std::string_view key) {
  t.w.frames.click(t.w.frames.center(key));
  t.w.frames.settle();
  t.w.h.drain();
  t.w.redraw();
}

// Whether the button with this key has the hover colour behind it without being hovered.
bool marked(Tabs& t, std::string_view key) {
  const auto r = t.w.frames.rect(key);
  if (!r) return false;
  // A pointer resting on the button could paint the same fill, so the tests ask this about a
  // button other than the one clicked last.
  for (const auto& op : t.w.frames.painter.ops)
    if (op.kind == K::FillRect && op.rect == *r && op.color == t.w->th.hoveredSurface) return true;
  return false;
}

TEST(Viewers, ZoomStepsOutToTheirFloorAndInPastSixteen) {
  Tabs t;
  auto d = t.open("p.png", kit::testing::FakePngHeader(800, 600));
  t.settle();
  ASSERT_EQ(d->kind, files::fileKind::Image);
  ASSERT_FALSE(d->img.empty());
  EXPECT_TRUE(marked(t, i18n::T("viewer.fit")));
  EXPECT_FALSE(marked(t, "1:1"));

  // The first step out of the fitted state lands on 0.75, and each later one multiplies by 0.8:
  // 0.75, 0.6, 0.48 and so on. The last value stands twice because a click at 0.196608 no longer
  // changes the zoom.
  const float out[] = {0.75f, 0.6f, 0.48f, 0.384f, 0.3072f, 0.24576f, 0.196608f, 0.196608f};
  for (float want : out) {
    click(t, "\u2212");
    EXPECT_FLOAT_EQ(d->zoom, want);
  }
  EXPECT_FALSE(marked(t, i18n::T("viewer.fit")));

  // Going back to the fitted state, stored as zoom 0, makes the steps inwards start at 1 instead
  // of at the smallest factor.
  click(t, i18n::T("viewer.fit"));
  EXPECT_EQ(d->zoom, 0);
  float want = 1;
  // Click i gives 1.25 to the power i. After 13 clicks that is 14.55, still under 16, so the 14th
  // goes on to 18.19; the click after the loop must leave it there.
  for (int i = 0; i < 14; i++) {
    click(t, "+");
    EXPECT_FLOAT_EQ(d->zoom, want) << i;
    // The first step in from the fitted state is exactly 1, so the 1:1 button is marked although
    // it was not the one clicked.
    if (i == 0) {
      EXPECT_TRUE(marked(t, "1:1"));
    }
    want *= 1.25f;
  }
  EXPECT_NEAR(d->zoom, 18.19, 0.01) << "the first factor of 16 or more";
  click(t, "+");
  EXPECT_NEAR(d->zoom, 18.19, 0.01);

  // At 1:1 the picture is its own size inside the 12-pixel margin.
  click(t, "1:1");
  const auto images = pictures(t, *d);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].w, 800);
  EXPECT_EQ(images[0].h, 600);
  EXPECT_EQ(images[0].x, t.w.frames.rect("picture")->x + 12);
}

TEST(Viewers, TheFittedPictureKeepsItsProportions) {
  Tabs t;
  // 2000 by 500 is a ratio of 4, which scaling width and height separately to the view would lose.
  auto d = t.open("wide.png", kit::testing::FakePngHeader(2000, 500));
  t.settle();
  const auto images = pictures(t, *d);
  ASSERT_EQ(images.size(), 1u);
  const kit::Rect r = images[0];
  EXPECT_NEAR(r.w / r.h, 4, 0.01);
  // The right edge must stay 12 pixels inside the picture area; half a pixel is allowed for
  // rounding.
  EXPECT_LE(r.x + r.w, t.w.frames.rect("picture")->x + t.w.frames.rect("picture")->w - 12 + 0.5f);
}

TEST(Viewers, TheBarPerKind) {
  Tabs t;
  English en;
  t.open("p.png", kit::testing::FakePngHeader(800, 600));
  t.settle();
  Texts bar = barTexts(t);
  // The texts are the format, a dot, the file size, another entry and the picture size, so index 4
  // needs at least five of them. The assertion stops the test before the indexing below.
  ASSERT_GE(bar.size(), 5u) << ::testing::PrintToString(bar);
  EXPECT_EQ(bar[0], "PNG image");
  EXPECT_EQ(bar[1], "·");
  EXPECT_EQ(bar[2], files::humanSize(int64_t(kit::testing::FakePngHeader(800, 600).size())));
  EXPECT_EQ(bar[4], "800 × 600");
  for (std::string_view b : {"Fit to window", "1:1", "\u2212", "+", "Open with default app"})
    EXPECT_TRUE(has(buttons(t), b)) << b;
  EXPECT_FALSE(has(buttons(t), "Back to editor"));

  auto md = t.open("说明.md", "# Title\n");
  // Markdown opens in the editor, so the preview is switched on by hand to get the viewer bar.
  md->preview = true;
  t.settle();
  bar = barTexts(t);
  EXPECT_EQ(bar.size(), 3u) << "no picture size: " << ::testing::PrintToString(bar);
  EXPECT_TRUE(has(buttons(t), "Back to editor"));
  EXPECT_FALSE(has(buttons(t), "1:1"));
  click(t, "Back to editor");
  EXPECT_FALSE(md->preview);

  // An SVG has both sets of controls: the picture size and zoom of an image, and the way back to
  // the text that Markdown has too.
  auto svg = t.open("s.svg", kSvg);
  t.settle();
  ASSERT_TRUE(svg->preview) << "an SVG that parses opens rendered";
  EXPECT_TRUE(has(barTexts(t), "40 × 30"));
  EXPECT_TRUE(has(buttons(t), "View source"));
  EXPECT_TRUE(has(buttons(t), "1:1"));
  click(t, "View source");
  EXPECT_FALSE(svg->preview);

  t.open("a.pdf", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
  t.settle();
  // A PDF gets the format, the dot and the file size only, with no picture size and no zoom
  // buttons.
  bar = barTexts(t);
  EXPECT_EQ(bar.size(), 3u) << ::testing::PrintToString(bar);
  EXPECT_TRUE(has(buttons(t), "Open with default app"));
  EXPECT_FALSE(has(buttons(t), "Fit to window"));
}

TEST(Viewers, TogglePreviewSwitchesOnlyMarkdownAndSvg) {
  Tabs t;
  auto md = t.open("a.md", "# A\n");
  t.w->TogglePreview();
  EXPECT_TRUE(md->preview);
  // The edit inserts at offset 0 while the preview is on; leaving the preview must still work with
  // a changed buffer.
  md->buf->Edit({editor::Edit{0, 0, "changed "}});
  t.w->TogglePreview();
  EXPECT_FALSE(md->preview);

  auto svg = t.open("s.svg", kSvg);
  ASSERT_TRUE(svg->preview);
  t.w->TogglePreview();
  EXPECT_FALSE(svg->preview);
  // An edit that breaks the picture: the switch shows why and the source stays.
  svg->buf->Edit({editor::Edit{0, svg->buf->Len(), "<svg width=\"5\" height=\"5\">"}});
  t.w->TogglePreview();
  EXPECT_FALSE(svg->preview);
  t.w.h.drain();
  auto msgs = t.w.h.window().record().messages;
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].title, i18n::T("viewer.badSvg"));
  EXPECT_EQ(msgs[0].message, "SVG: the svg element is not closed");
  // The broken text says width 5, so 40 can only come from the picture parsed before the edit.
  EXPECT_EQ(svg->svg.size().w, 40) << "the last good picture is kept";
  // Mended, the switch parses the current text.
  svg->buf->Edit({editor::Edit{0, svg->buf->Len(), "<svg width=\"5\" height=\"7\"/>"}});
  t.w->TogglePreview();
  EXPECT_TRUE(svg->preview);
  // Height 7 is in the new text alone; the kept picture was 30 high.
  EXPECT_EQ(svg->svg.size().h, 7);

  // The first element names the pair type because the list's element type is deduced from it; the
  // braced ones after it deduce nothing. The explicit length 3 keeps the leading zero byte, at
  // which a plain literal would end.
  for (auto [name, bytes] : {std::pair<std::string, std::string>{"p.png", kit::testing::FakePngHeader(4, 4)},
                             {"b.bin", std::string("\x00\x01\x02", 3)}, {"c.go", "package c\n"}}) {
    auto d = t.open(name, bytes);
    t.w->TogglePreview();
    EXPECT_FALSE(d->preview) << name;
  }
  // The one message is still the SVG error, so toggling these kinds does nothing and says nothing.
  EXPECT_EQ(t.w.h.window().record().messages.size(), 1u);
}

TEST(Viewers, MarkdownShowsTheBufferAsItIsNow) {
  Tabs t;
  auto md = t.open("r.md", "# Title\n\nfirst\n");
  t.w->TogglePreview();
  t.settle();
  auto lines = [&] { return t.w.frames.painter.of(K::DrawLine).size(); };
  const size_t before = lines();
  EXPECT_GE(before, 2u);
  t.w->TogglePreview();
  // Appends at the end of the buffer. The leading newline makes a blank line after "first";
  // without it "second" would continue that paragraph instead of starting its own.
  md->buf->Edit({editor::Edit{md->buf->Len(), md->buf->Len(), "\nsecond\n\n- third\n"}});
  t.w->TogglePreview();
  t.settle();
  EXPECT_EQ(lines(), before + 3) << "a paragraph, an item and its marker more";
}

TEST(Viewers, TheInformationViewPerKind) {
  Tabs t;
  English en;
  std::string big(10000, '\0');
  // The multiples of 7, cut to a byte, run through all 256 values, so the dump also has to show
  // unprintable ones. At 10000 bytes the content is longer than the 512 that are dumped.
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7);
  big[0] = '\x7f';  // no signature: a binary file
  // The archive and Office rows share their first six bytes and differ in the seventh and in the
  // file name. The explicit lengths keep the zero bytes in the strings.
  const struct {
    std::string name, bytes, notice;
  } cases[] = {
      {"a.pdf", "%PDF-1.4\n\xe2\xe3", "notice.pdf"},
      {"a.zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8), "notice.archive"},
      {"a.docx", std::string("PK\x03\x04\x14\x00\x06\x00", 8), "notice.office"},
      {"a.ogg", std::string("OggS\x00\x02\x00\x00", 8), "notice.media"},
      {"a.dat", big, "notice.binary"},
  };
  for (const auto& c : cases) {
    auto d = t.open(c.name, c.bytes);
    t.settle();
    const Texts texts = t.w.texts();
    EXPECT_TRUE(has(texts, i18n::T(c.notice))) << c.name;
    EXPECT_TRUE(has(texts, d->path)) << c.name;
    EXPECT_TRUE(has(texts, "Size " + files::humanSize(int64_t(c.bytes.size())))) << c.name;
    EXPECT_TRUE(has(texts, "File header (first 512 bytes)")) << c.name;
    EXPECT_EQ(barTexts(t)[0], files::formatLabel(d->fmtKey, d->kind)) << c.name;
    const auto dump = files::hexDump(c.bytes, 512);
    int shown = 0;
    // Counts the dump lines found among the window's texts; the comparison below demands all of
    // them.
    for (const auto& line : dump) shown += has(texts, line);
    EXPECT_EQ(shown, int(dump.size())) << c.name;
    // 512 bytes at 16 to a line make 32 lines; the other cases are too short to reach the cap.
    if (c.bytes.size() == 10000) {
      EXPECT_EQ(shown, 32);
    }
  }
}

TEST(Viewers, AnImageThatDoesNotDecodeShowsItsInformation) {
  Tabs t;
  English en;
  // The eight-byte PNG signature and two zero bytes: enough to be recognised as an image, too
  // little to decode.
  auto d = t.open("broken.png", std::string("\x89PNG\r\n\x1a\n\x00\x00", 10));
  t.settle();
  EXPECT_EQ(d->kind, files::fileKind::Image);
  EXPECT_TRUE(d->img.empty());
  // The kind stays Image, yet the view falls back to the binary notice because there are no
  // pixels.
  EXPECT_TRUE(t.w.shows(i18n::T("notice.binary")));
  EXPECT_FALSE(t.w.frames.rect("picture").has_value());
}

TEST(Viewers, TheStatusBarSegments) {
  Tabs t;
  English en;
  // The branch as a finished git refresh leaves it (the workspace is no repository).
  auto onBranch = [&](bool ok) {
    t.settle();
    t.w->gst.info.OK = ok;
    t.w->gst.info.Branch = "main";
    t.w.redraw();
  };
  auto seg = [&] {
    Texts out;
    const auto bar = t.w.frames.rect("viewerStatusBar");
    if (!bar) return out;
    for (const auto& n : t.w.frames.window.accessibilityTree())
      if (n.role == kit::Role::Text && float(n.bounds.y) >= bar->y && float(n.bounds.y) < bar->y + bar->h)
        out.push_back(n.name);
    return out;
  };
  // Nine bytes with the newline, hence "9 B" below.
  t.open("a.pdf", "%PDF-1.4\n");
  onBranch(true);
  Texts s = seg();
  ASSERT_GE(s.size(), 4u) << ::testing::PrintToString(s);
  EXPECT_EQ(s[0], "PDF document");
  EXPECT_EQ(s[1], "9 B");
  EXPECT_EQ(s[2], "Read-only");
  EXPECT_EQ(s[3], "⎇ main");

  auto md = t.open("r.md", "x\n");
  md->preview = true;
  onBranch(true);
  s = seg();
  ASSERT_GE(s.size(), 3u) << ::testing::PrintToString(s);
  EXPECT_EQ(s[0], "Markdown");
  EXPECT_EQ(s[1], "2 B");
  EXPECT_EQ(s[2], "⎇ main") << "a rendered text document is not read-only";
  // Branch is still set to "main" here; OK being false is enough to hide the segment.
  onBranch(false);
  EXPECT_FALSE(has(seg(), "⎇ main"));
}

TEST(Viewers, AFileOverTheLimitShowsItsWholeSize) {
  Tabs t;
  English en;
  // 33 MiB is one more than the 32 MiB kept in raw. The size shown must come from the file, since
  // the loaded bytes would give 32.0 MB.
  const int64_t size = int64_t(33) << 20;
  std::string bytes(size_t(size), '\x01');
  auto d = t.open("huge.bin", bytes);
  t.settle();
  EXPECT_TRUE(d->truncated);
  EXPECT_EQ(d->raw.size(), size_t(32) << 20);
  EXPECT_TRUE(t.w.shows("Size 33.0 MB"));
  EXPECT_EQ(barTexts(t)[2], "33.0 MB");
}

}  // namespace
}  // namespace kestrava::app
