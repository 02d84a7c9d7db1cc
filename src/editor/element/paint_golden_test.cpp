// A Go file painted by the Qt painter and shaper equals the committed image within a small
// tolerance: highlighting, line numbers, a caret, a selection, a squiggle, a folded line with
// its chevron, find matches and indent guides. Runs offscreen and, as a second ctest entry,
// under Xvfb with xcb. KESTRAVA_UPDATE_GOLDEN=1 writes the image instead of comparing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "editor/core/editor.h"
#include "editor/element/paint_pass.h"
#include "editor/syntax/language.h"
#include "kit/qt/offscreen.h"
#include "kit/theme.h"
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

using namespace std::chrono_literals;

// The same path is read for the comparison and written in update mode.
const std::string kGolden = KESTRAVA_TESTDATA + "/editor_go_sample.png";

// The test finds its offsets by searching this text for the first occurrence of a phrase, and its
// fold uses fixed line numbers. Inserting lines or repeating a phrase earlier moves the marks, and
// the image changes with them.
const char kSample[] = R"(package main

import (
	"fmt"
	"os"
	"strings"
)

// Greeter says hello to a list of names.
type Greeter struct {
	Prefix string
	Count  int
}

func (g *Greeter) Greet(name string) string {
	g.Count++
	return fmt.Sprintf("%s, %s!", g.Prefix, name)
}

func upper(names []string) []string {
	out := make([]string, 0, len(names))
	for _, n := range names {
		out = append(out, strings.ToUpper(n))
	}
	return out
}

func main() {
	g := &Greeter{Prefix: "Hello"}
	names := upper(os.Args[1:])
	if len(names) == 0 {
		fmt.Println("nobody to greet")
		return
	}
	for i, n := range names {
		fmt.Printf("%d: %s\n", i, g.Greet(n))
	}
	undefinedCall(g.Count)
})";

struct Diff {
  double mean = 0;      // mean absolute channel difference
  double badShare = 0;  // share of pixels with a channel off by more than 64
};

// Reads b at a's coordinates and divides by a's pixel count, so both images must have the same
// size and must not be empty; the test asserts the sizes first.
Diff compare(const kit::Raster& a, const kit::Raster& b) {
  long long sum = 0, bad = 0;
  for (int y = 0; y < a.height; y++) {
    for (int x = 0; x < a.width; x++) {
      const uint8_t* p = a.pixel(x, y);
      const uint8_t* q = b.pixel(x, y);
      int worst = 0;
      for (int c = 0; c < 4; c++) {
        const int d = std::abs(int(p[c]) - int(q[c]));
        sum += d;
        worst = std::max(worst, d);
      }
      // A pixel counts once, by its worst channel: one channel off by 65 makes it bad, four
      // channels off by 64 do not.
      if (worst > 64) bad++;
    }
  }
  const double n = double(a.width) * a.height;
  return {double(sum) / (4 * n), double(bad) / n};
}

TEST(PaintGolden, AGoFileAsTheCommittedImage) {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  const kit::Theme ui = kit::DarkTheme();
  auto buf = NewBuffer(kSample);
  buf->SetLanguage(syntax::LanguageFor("main.go"));
  Editor e;
  e.view.sys = shaper.get();
  options o;
  o.font.family = "DejaVu Sans Mono";
  o.font.size = 13;
  o.folding = true;
  o.indentGuides = true;
  o.activeLine = true;
  o.whitespace = WhitespaceSelection;
  e.init(buf, &ui, o);
  e.view.followHighlighter();
  // The sample has 39 lines, so a limit of 40 covers it. The one-second budget is far above the
  // few milliseconds a paint allows itself, which keeps the colours from depending on the speed of
  // the machine.
  e.view.advanceSyntax(40, 1s);

  const std::string text = kSample;
  auto at = [&](std::string_view s) { return int64_t(text.find(s)); };
  const int64_t name = at("name string");
  e.setSels({e.newSel(name, name + 4), e.newSel(at("len(names) == 0") + 4, at("len(names) == 0") + 4)}, 0);
  e.folds = {{19, 25}};  // upper's body
  e.diags = {{.Start = at("os.Args"), .End = at("os.Args") + 7, .Message = "undefined: os.Args"}};
  e.find.open = true;
  e.find.query = "names";
  e.focused = true;
  const TimePoint now = TimePoint(std::chrono::hours(2));
  // Zero time has passed since the blink began, so the caret is in its visible phase.
  e.blinkStart = now;
  // Equal to the painted height, so paint sees no height change and asks for no rebuild.
  e.builtViewH = 520;
  e.hoverLine = -1;

  const kit::Raster got = kit::qt::RenderDrawing(
      {640, 520}, 1, *shaper, [&](kit::Painter& p, kit::Rect r) { paint(e, p, r); }, now);
  ASSERT_EQ(got.width, 640);
  ASSERT_EQ(got.height, 520);
  // The variable's presence decides, whatever its value. A failed write fails the test, and a
  // successful one is reported as skipped, since nothing was compared.
  if (std::getenv("KESTRAVA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(kit::qt::RenderPng(
        kGolden, {640, 520}, 1, *shaper, [&](kit::Painter& p, kit::Rect r) { paint(e, p, r); }, now));
    GTEST_SKIP() << "wrote " << kGolden;
  }
  Result<kit::Raster> want = kit::qt::ReadPng(kGolden);
  ASSERT_TRUE(want) << "missing " << kGolden << " (run with KESTRAVA_UPDATE_GOLDEN=1)";
  ASSERT_EQ(want->width, got.width);
  ASSERT_EQ(want->height, got.height);
  const Diff d = compare(got, *want);
  // At 640 by 520 there are 332,800 pixels, so about 1,664 of them may be bad before the second
  // limit trips.
  if (d.mean > 1 || d.badShare > 0.005) {
    const std::string out = ::testing::TempDir() + "editor_go_sample-actual.png";
    (void)kit::qt::RenderPng(
        out, {640, 520}, 1, *shaper, [&](kit::Painter& p, kit::Rect r) { paint(e, p, r); }, now);
    ADD_FAILURE() << "rendering differs: mean " << d.mean << ", share of bad pixels " << d.badShare
                  << "; actual image in " << out;
  }
}

}  // namespace
}  // namespace kestrava::editor
