/*
 * Covers the breadcrumb in two layers: crumbSegments alone, from a table of roots and paths, and
 * the drawn bar through the Tabs fixture. The drawn tests open documents, settle the window, then
 * look frames up by identifier or click their centres. A click is judged by the state it leaves in
 * the window: the open map of expanded folders, the selection with its anchor, and the sidebar
 * flag.
 */
#include "app/files/breadcrumb.h"

#include <gtest/gtest.h>

#include "app/views/tabs_fixture.h"
#include "kit/testing/fake_images.h"

namespace kestrava::app {
namespace {

using testing::Tabs;
using Segs = std::vector<crumbSegment>;

// The root must match whole path elements: /w/proj is a string prefix of /w/proj2/x.go, yet that
// file counts as outside and gives x.go alone. Both arguments are cleaned first, so
// /w/proj/cmd/../lib/x.go gives lib and x.go, with no trace of cmd.
TEST(Breadcrumb, Segments) {
  const struct {
    std::string root, path;
    Segs want;
  } cases[] = {
      {"/w/proj", "/w/proj/main.go", {{"main.go", "/w/proj/main.go"}}},
      {"/w/proj", "/w/proj/cmd/tool/main.go",
       {{"cmd", "/w/proj/cmd"}, {"tool", "/w/proj/cmd/tool"}, {"main.go", "/w/proj/cmd/tool/main.go"}}},
      {"/w/proj", "/w/other/x.go", {{"x.go", "/w/other/x.go"}}},
      {"/w/proj", "/w/proj2/x.go", {{"x.go", "/w/proj2/x.go"}}},
      {"", "/w/proj/a.go", {{"a.go", "/w/proj/a.go"}}},
      {"/w/proj", "/w/proj", {{"proj", "/w/proj"}}},
      {"/", "/a/b.go", {{"a", "/a"}, {"b.go", "/a/b.go"}}},
      {"/w/proj/", "/w/proj//cmd/./main.go", {{"cmd", "/w/proj/cmd"}, {"main.go", "/w/proj/cmd/main.go"}}},
      {"/w/proj", "/w/proj/cmd/../lib/x.go", {{"lib", "/w/proj/lib"}, {"x.go", "/w/proj/lib/x.go"}}},
      // Letter case counts here: /w/Proj and /w/proj are two folders.
      {"/w/Proj", "/w/proj/cmd/a.go", {{"a.go", "/w/proj/cmd/a.go"}}},
  };
  for (const auto& c : cases) {
    const Segs got = crumbSegments(c.root, c.path);
    // Fatal, because the loop below indexes want by got's size and would run past its end if got
    // were longer.
    ASSERT_EQ(got.size(), c.want.size()) << c.root << " " << c.path;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].name, c.want[i].name) << c.path;
      EXPECT_EQ(got[i].path, c.want[i].path) << c.path;
    }
  }
}

// A folder with no entry, an empty cell or a false cell counts as collapsed. Looking up with find
// keeps the check from adding an entry to the map.
bool expanded(Tabs& t, const std::string& dir) {
  auto it = t.w->open.find(dir);
  return it != t.w->open.end() && it->second && *it->second;
}

TEST(Breadcrumb, TheRootButtonOnlyAboveAFolder) {
  Tabs t({"main.go"});
  EXPECT_TRUE(t.w.frames.rect("breadcrumb").has_value());
  EXPECT_FALSE(t.w.frames.rect("crumbRoot").has_value()) << "a file at the root: one segment";
  t.open("cmd/tool/main.go");
  t.settle();
  EXPECT_TRUE(t.w.frames.rect("crumbRoot").has_value());
  EXPECT_TRUE(t.w.button("proj"));
  EXPECT_TRUE(t.w.button("cmd"));
  EXPECT_TRUE(t.w.button("tool"));
  EXPECT_FALSE(t.w.button("main.go")) << "the file name is plain text";
  EXPECT_TRUE(t.w.shows("main.go"));
}

TEST(Breadcrumb, AFolderClickRevealsItInTheTree) {
  Tabs t;
  t.open("cmd/tool/main.go");
  // Starts with the sidebar hidden and another entry selected, so the click has to change both.
  t.w->sidebarOn = false;
  t.w->selAnchor = t.path("cmd/tool/main.go");
  t.w->sel[t.path("cmd/tool/main.go")] = true;
  t.settle();
  t.w.frames.click(t.w.frames.center("crumb " + t.path("cmd")));
  t.settle();
  EXPECT_TRUE(expanded(t, t.path("cmd")));
  EXPECT_FALSE(expanded(t, t.root)) << "the root is never expanded";
  EXPECT_FALSE(expanded(t, t.path("cmd/tool")));
  EXPECT_EQ(t.w->sel, (std::map<std::string, bool>{{t.path("cmd"), true}}));
  EXPECT_EQ(t.w->selAnchor, t.path("cmd/tool/main.go")) << "the anchor stays";
  EXPECT_TRUE(t.w->sidebarOn);

  // Forgets the folders opened by the first click, so an expanded cell found below can only come
  // from the root button.
  t.w->open.clear();
  t.w.frames.click(t.w.frames.center("crumbRoot"));
  t.settle();
  EXPECT_EQ(t.w->sel, (std::map<std::string, bool>{{t.root, true}}));
  for (const auto& [dir, cell] : t.w->open) EXPECT_FALSE(cell && *cell) << dir;

  // Revealing a nested folder opens its parent as well, here cmd and then cmd/tool.
  t.w->revealDir(t.path("cmd/tool"));
  EXPECT_TRUE(expanded(t, t.path("cmd")));
  EXPECT_TRUE(expanded(t, t.path("cmd/tool")));
  t.w->revealDir("/elsewhere/x");
  EXPECT_FALSE(expanded(t, "/elsewhere/x")) << "outside the workspace nothing opens";
}

TEST(Breadcrumb, ThePreviewButtonForMarkdownAndSvgOnly) {
  // Declared before the fixture, so it is destroyed after it.
  kit::testing::FakeImageDecoder decoder;
  Tabs t({"a.go"});
  EXPECT_FALSE(t.w.frames.rect("crumbPreview").has_value());
  auto md = t.open("r.md", "# R\n");
  t.settle();
  ASSERT_TRUE(t.w.frames.rect("crumbPreview").has_value());
  t.w.frames.click(t.w.frames.center("crumbPreview"));
  t.settle();
  EXPECT_TRUE(md->preview);
  EXPECT_FALSE(t.w.frames.rect("breadcrumb").has_value()) << "the rendered form has the viewer bar instead";

  t.open("bad.svg", "<svg width=\"3\" height=\"3\">");  // does not parse: its source shows
  t.settle();
  EXPECT_TRUE(t.w.frames.rect("crumbPreview").has_value());
}

}  // namespace
}  // namespace kestrava::app
