// The completion list and the hover card as the workbench draws them in the dark theme,
// painted by Qt offscreen, against golden images (the rule of testing/ui_driver.py: mean
// channel difference at most 1, at most 0.5 % of the pixels off by more than 64).
// KESTRAVA_UPDATE_GOLDEN=1 writes the images instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/lang/completion_view.h"
#include "app/testing/headless_app.h"
#include "editor/core/assist.h"
#include "editor/element/element.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

// The tests find their positions by searching this text: "os." directly before a newline and
// "Open(" each occur once, so an edit here must keep them unique.
const char kText[] = "package main\n\nimport \"os\"\n\nfunc main() {\n\tf, err := os.Open(\"notes.txt\")\n"
                     "\tif err != nil {\n\t\tpanic(err)\n\t}\n\tdefer f.Close()\n\tos.\n}\n";

constexpr kit::Size kSize{720, 440};

// An empty text when the picture counts as equal to the golden, else what differs.
std::string differs(const kit::Raster& a, const kit::Raster& b) {
  // The loops below use the first raster's bounds for both, so unequal sizes must end here.
  if (a.width != b.width || a.height != b.height) return "the sizes differ";
  long long sum = 0, far = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      // The largest channel difference decides whether the pixel is far off, so a pixel counts
      // once however many channels differ.
      int worst = 0;
      for (int c = 0; c < 4; c++) {
        const int d = std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
        sum += d;
        worst = std::max(worst, d);
      }
      far += worst > 64;
    }
  // A raster of 720 by 440 has 316800 pixels and 1267200 channel values, so up to 1584 pixels may
  // be far off.
  const double n = double(a.width) * a.height;
  const double mean = double(sum) / (n * 4);
  // Each limit catches what the other misses. A shift of 2 in all channels gives mean 2 with no
  // far pixel, while 1600 pixels off by 255 in three channels give a mean of only 0.97 but exceed
  // 1584.
  if (mean > 1 || double(far) > n * 0.005)
    return "mean channel difference " + std::to_string(mean) + ", " + std::to_string(far) + " pixels far off";
  return {};
}

void checkGolden(const std::string& name, kit::Size size, const kit::ViewFn& view) {
  const std::string golden = std::string(KESTRAVA_TESTDATA) + "/" + name;
  const bool update = std::getenv("KESTRAVA_UPDATE_GOLDEN") != nullptr;
  // A comparing run writes to the temporary directory, so the golden stays untouched and the new
  // picture can be looked at after a failure.
  const std::string out = update ? golden : ::testing::TempDir() + "/" + name;
  ASSERT_TRUE(kit::qt::RenderViewPng(out, size, view));
  // An updating run ends as skipped, not passed, because nothing was compared.
  if (update) GTEST_SKIP() << "wrote " << golden;
  auto got = kit::qt::ReadPng(out);
  auto want = kit::qt::ReadPng(golden);
  // A golden that is absent or unreadable fails here, before the two results are dereferenced.
  ASSERT_TRUE(got && want) << golden;
  EXPECT_EQ(differs(*got, *want), "") << out << " against " << golden;
}

// An app with one open, active document and a view that draws only its editor, without the
// workbench around it.
struct editorOnly {
  testing::HeadlessApp h;
  std::shared_ptr<Doc> d;
  editorOnly() {
    d = h->newDoc(h.home() + "/main.go", editor::NewBuffer(kText));
    h->docs.push_back(d);
    h->active = d->path;
  }
  kit::ViewFn view() {
    // The view function holds this, so the struct must outlive whatever draws with it.
    return [this](kit::Frame& f) {
      f.setTheme(h->th);
      f.key("area")
          .box([&] { editor::View(f, d->st).grow(1).fillWidth(); })
          .size(kSize.w, kSize.h)
          .background(h->th.background);
    };
  }
};

TEST(AssistGolden, CompletionListOf250Items) {
  // Declared before the editor so that it is destroyed after it.
  kit::qt::OffscreenApp qt;
  editorOnly e;
  // Three bytes past the start of "os." puts the caret right after the dot.
  const int64_t caret = int64_t(std::string_view(kText).find("os.\n") + 3);
  e.d->st.GoTo(e.d->buf->Pos(caret));
  std::vector<editor::Completion> items;
  const char* details[] = {"func(name string) (*File, error)", "", "string", "int", "*os.File", ""};
  // Labels run from Name000 to Name249, padded to equal width. Kinds repeat after 11 items and
  // details after 6, so the visible rows mix many combinations, some without a detail.
  for (int i = 0; i < 250; i++) {
    editor::Completion c;
    c.Label = "Name" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
    c.Kind = editor::CompletionKind(i % 11);
    c.Detail = details[i % 6];
    c.Insert = c.Label;
    // Item 2 is the one selected after the two steps down from item 0, so its documentation is
    // what the list shows.
    if (i == 2) c.Documentation = "Name002 opens the named file for reading. If successful, methods on the returned "
                                  "file can be used for reading.";
    items.push_back(std::move(c));
  }
  e.d->st.ShowCompletions(caret, std::move(items));
  editor::stepCompletion(e.d->st.ed(), 1);
  editor::stepCompletion(e.d->st.ed(), 1);
  // Nothing is typed after the dot, so no item may be filtered out.
  ASSERT_EQ(e.d->st.ed().complete.filtered.size(), 250u);
  {
    // 200 rows of the 250, the selected one's documentation below them.
    kit::testing::Harness frames(e.view(), kSize);
    frames.frame();
    int rows = 0;
    bool doc = false;
    for (const kit::AccessibleNode& n : frames.window.accessibilityTree()) {
      rows += n.role == kit::Role::ListItem;
      doc = doc || n.name.starts_with("Name002 opens");
    }
    EXPECT_EQ(rows, 200);
    EXPECT_TRUE(doc);
  }
  checkGolden("completion_list.png", kSize, e.view());
}

TEST(AssistGolden, HoverCardWithDiagnosticsAndATranslation) {
  kit::qt::OffscreenApp qt;
  editorOnly e;
  // From here four bytes cover "Open", and starting three earlier covers "os.Open". Both
  // diagnostics therefore overlap the hovered word and belong on the card.
  const int64_t at = int64_t(std::string_view(kText).find("Open("));
  e.d->st.SetDiagnostics(e.d->buf->Version(),
                         {{at, at + 4, editor::SeverityError, "undefined: os.Opne", "compiler"},
                          {at - 3, at + 4, editor::SeverityWarning, "result of os.Open call not checked", ""}});
  // Only the text that begins with "Open opens" gets a translation; the callback returns other
  // strings unchanged, so the card is drawn with both sorts.
  e.d->st.RenderHover = [](kit::Frame& f, kit::Element& box, editor::HoverCard* h) {
    hoverCard(f, box, *h, [](const std::string& s) {
      return s.starts_with("Open opens") ? std::string("Open 打开指定的文件用于读取。出错时错误的类型为 *PathError。") : s;
    });
  };
  e.d->st.ShowHover(at, at + 4,
                    "func os.Open(name string) (*os.File, error)\n\nOpen opens the named file for reading.\n"
                    "If there is an error, it will be of type *PathError.",
                    {});
  checkGolden("hover_card.png", kSize, e.view());
}

}  // namespace
}  // namespace kestrava::app
