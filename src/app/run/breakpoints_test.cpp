// Breakpoints: the operations over the map and what the session file keeps of them, the
// breakpoints page, and the decoration step's gutter marks and line backgrounds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/run/debug_session.h"
#include "app/shell/session.h"
#include "app/views/workbench_fixture.h"
#include "look/code_themes.h"

namespace kestrava::editor {
// These sit in the types' own namespace so that argument-dependent lookup finds them when vectors
// are compared inside the test library.
bool operator==(const GutterMark& a, const GutterMark& b) { return a.Line == b.Line && a.Color == b.Color; }
// Border is left out, so an expected band can be written as {7, 7, band} without its edge colour.
bool operator==(const LineBackground& a, const LineBackground& b) {
  return a.First == b.First && a.Last == b.Last && a.Color == b.Color;
}
}  // namespace kestrava::editor

namespace kestrava::app {
namespace {

using testing::Workbench;
using editor::GutterMark;
using editor::LineBackground;

// The members initialise in this order: the root needs the workbench, and the file's path needs
// the root.
struct Breakpoints : ::testing::Test {
  Workbench w;
  std::string root = w.openWorkspace();
  std::string file = root + "/main_test.go";

  void SetUp() override {
    std::ofstream out(file);
    out << "package main\n\nimport \"testing\"\n\n"     // lines 0-3
        << "func TestA(t *testing.T) {}\n\n"            // 4
        << "func TestB(t *testing.T) {\n}\n\n";         // 6
    // Ten filler lines, 0-based 9 to 18, so that breakpoints 10 and 12 fall on lines that exist
    // and hold no test.
    for (int i = 0; i < 10; i++) out << "// " << i << "\n";
  }
  // A failed load is recorded here and gives null, which callers must check: ASSERT cannot be used
  // in a function that returns a value.
  std::shared_ptr<Doc> open() {
    auto d = w->loadDoc(file);
    EXPECT_TRUE(d);
    return d ? *d : nullptr;
  }
  // Reads the session back through loadSession. nullopt means the session has no entry for the
  // file; a session that fails to load gives a row with line -1 instead, so it cannot pass for
  // that.
  std::optional<std::vector<bpJSON>> saved() {
    auto s = loadSession(root);
    if (!s) return std::vector<bpJSON>{{-1, "no session", false}};
    auto it = s->breakpoints.find(file);
    if (it == s->breakpoints.end()) return std::nullopt;
    return it->second;
  }
};

// The steps run in order on one workbench, each starting from the state the one before left.
TEST_F(Breakpoints, EachChangeReachesTheMapAndTheSessionFile) {
  auto d = open();
  ASSERT_TRUE(d);
  using lines = std::map<int, breakpoint>;
  struct Step {
    const char* what;
    std::function<void()> act;
    // nullopt expects no entry for the file at all, not an empty one.
    std::optional<lines> want;
  } steps[] = {
      {"gutter click", [&] { d->st.OnGutterClick(9); }, lines{{10, {"", true}}}},
      {"disable", [&] { w->setBreakpointEnabled(file, 10, false); }, lines{{10, {"", false}}}},
      {"condition", [&] { w->setBreakpointCond(file, 10, "i == 3"); }, lines{{10, {"i == 3", false}}}},
      {"blank condition", [&] {
         // Goes through the dialog because confirmCond does the trimming; setBreakpointCond would
         // store the three blanks as they are.
         w->openCondDialog(file, 10, "i == 3");
         w->bpDlg.cond = "   ";
         w->confirmCond();
       }, lines{{10, {"", false}}}},
      {"enable", [&] { w->setBreakpointEnabled(file, 10, true); }, lines{{10, {"", true}}}},
      {"no such line", [&] { w->setBreakpointCond(file, 11, "x"); }, lines{{10, {"", true}}}},
      {"second line", [&] { w->toggleBreakpoint(file, 3); }, lines{{3, {"", true}}, {10, {"", true}}}},
      {"delete", [&] { w->deleteBreakpoint(file, 3); }, lines{{10, {"", true}}}},
      {"gutter click again", [&] { d->st.OnGutterClick(9); }, std::nullopt},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    auto it = w->bps.find(file);
    if (!s.want) {
      EXPECT_EQ(it, w->bps.end());
      EXPECT_EQ(saved(), std::nullopt);
      continue;
    }
    ASSERT_NE(it, w->bps.end());
    EXPECT_EQ(it->second, *s.want);
    std::vector<bpJSON> want;
    // The map iterates by line, so the saved breakpoints are also expected in ascending line
    // order.
    for (const auto& [line, bp] : *s.want) want.push_back({line, bp.Cond, bp.Enabled});
    EXPECT_EQ(saved(), want);
  }
  // The blank condition step opened the dialog, and confirming must have closed it.
  EXPECT_FALSE(w->bpDlg.open);
}

TEST_F(Breakpoints, ThePageListsByPathAndLineAndItsButtonsAct) {
  // Written straight into the map and out of order, with 12 before 2, so the sorted rows come from
  // the map itself. "b.go" sorts before "main_test.go".
  w->bps[root + "/b.go"] = {{4, {"", true}}};
  w->bps[file] = {{12, {"n > 2", false}}, {2, {"", true}}};
  auto rows = w->allBreakpoints();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Path, root + "/b.go");
  EXPECT_EQ(rows[1].Line, 2);
  EXPECT_EQ(rows[2].Line, 12);
  w->panel = true;
  w->panelTab = 4;
  w.redraw();
  // A row is a list item named by its texts.
  std::vector<std::string> names;
  // Rows are read as a screen reader would get them, in the order they are listed: b.go 4, then
  // main_test.go 2 and 12.
  for (const auto& n : w.frames.window.accessibilityTree())
    if (n.role == kit::Role::ListItem) names.push_back(n.name);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_THAT(names[2], ::testing::HasSubstr("main_test.go"));
  EXPECT_THAT(names[2], ::testing::HasSubstr("12"));
  EXPECT_THAT(names[2], ::testing::HasSubstr("当 n > 2"));
  EXPECT_THAT(names[1], ::testing::Not(::testing::HasSubstr("当")));
  // The last row's condition button opens the dialog on that breakpoint.
  std::vector<kit::Point> cond;
  // Collects the centre of each condition button, one per row, as a point to click.
  for (const auto& n : w.frames.window.accessibilityTree())
    if (n.role == kit::Role::Button && n.name == "条件")
      cond.push_back({float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)});
  ASSERT_EQ(cond.size(), 3u);
  w.frames.click(cond[2]);
  w.redraw();
  EXPECT_TRUE(w->bpDlg.open);
  EXPECT_EQ(w->bpDlg.line, 12);
  EXPECT_EQ(w->bpDlg.cond, "n > 2");
  EXPECT_TRUE(w.shows("main_test.go 第 12 行"));
}

struct Decorate : Breakpoints {
  // A reference to the live theme, so an expectation sees a colour the test has changed.
  const kit::Theme& th() { return w->th; }
};

TEST_F(Decorate, BreakpointMarksFirstThenTestsWhereNoneIsAndTheBands) {
  auto d = open();
  ASSERT_TRUE(d);
  w->bps[file] = {{9, {"", false}}, {5, {"", true}}};  // line 5 holds TestA
  d->coverBG = {{0, 0, {1, 2, 3, 4}}, {5, 6, {5, 6, 7, 8}}};
  auto s = std::make_shared<debugSession>();
  // The "/./" makes the path differ in spelling from the document's, so the band appears only if
  // the paths are normalised before they are compared.
  s->loc = task::SourceLoc{root + "/./main_test.go", 8, 1};
  w->dbg = s;
  w->decorate(*d);
  EXPECT_EQ(d->st.GutterMarks, (std::vector<GutterMark>{{4, th().danger}, {8, th().textMuted}, {6, th().accent}}));
  const kit::Color band{63, 191, 174, 51};
  EXPECT_EQ(d->st.LineBackgrounds, (std::vector<LineBackground>{d->coverBG[0], d->coverBG[1], {7, 7, band}}));

  // An unchanged frame leaves the editor's lists alone.
  d->st.GutterMarks.push_back({99, {}});
  // These entries survive only if decorate does not assign the lists again.
  d->st.LineBackgrounds.push_back({99, 99, {}});
  w->decorate(*d);
  EXPECT_EQ(d->st.GutterMarks.back().Line, 99);
  EXPECT_EQ(d->st.LineBackgrounds.back().First, 99);

  // Each input changed alone rebuilds what it feeds, and only that.
  auto strip = [](auto& list) {
    // Removes the trailing entries with the default colour and tells whether there were any. True
    // means the list was left alone, since a rebuild would have dropped them.
    bool kept = false;
    while (!list.empty() && list.back().Color == kit::Color{}) {  // the test's own entries
      list.pop_back();
      kept = true;
    }
    return kept;
  };
  strip(d->st.GutterMarks);
  strip(d->st.LineBackgrounds);
  struct Change {
    const char* what;
    std::function<void()> act;
    // Which of the two lists this change must rebuild; the other must keep its extra entry.
    bool marks, backgrounds;  // rebuilt
  } changes[] = {
      {"breakpoint", [&] { w->bps[file][9].Enabled = true; }, true, false},
      {"edit", [&] { d->buf->Edit({{0, 0, "// moved\n"}}); }, true, false},
      {"coverage", [&] { d->coverBG[1].Color = {9, 9, 9, 9}; }, false, true},
      {"location", [&] { s->loc->Line = 2; }, false, true},
      {"letter case", [&] { s->loc->Path = root + "/MAIN_test.go"; }, false, true},
      {"session gone, no band before or after", [&] { w->dbg = nullptr; }, false, false},
      {"theme", [&] { w->th.danger = {1, 1, 1, 255}; }, true, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    d->st.GutterMarks.push_back({99, {}});
    d->st.LineBackgrounds.push_back({99, 99, {}});
    c.act();
    w->decorate(*d);
    EXPECT_EQ(!strip(d->st.GutterMarks), c.marks);
    EXPECT_EQ(!strip(d->st.LineBackgrounds), c.backgrounds);
  }
  // After the edit the tests moved a line down; the breakpoints stayed on their lines.
  const kit::Color red{1, 1, 1, 255};
  EXPECT_EQ(d->st.GutterMarks, (std::vector<GutterMark>{{4, red}, {8, red}, {5, th().accent}, {7, th().accent}}));
  EXPECT_EQ(d->st.LineBackgrounds, (std::vector<LineBackground>{d->coverBG[0], d->coverBG[1]}));
}

// Colour contrast as the web's accessibility guidelines measure it, of opaque colours.
double luminance(kit::Color c) {
  // Undoes the sRGB encoding of one channel, linear near black and a power curve above, because
  // luminance adds up in linear light.
  auto lin = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so black gives 0 and white 1.
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(kit::Color a, kit::Color b) {
  const double x = luminance(a), y = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. The ratio runs
  // from 1 for equal colours to 21 for black on white, 1.05 / 0.05.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
kit::Color over(kit::Color base, kit::Color c) {
  // Plain alpha blending on an opaque base. The band's alpha of 51 is 0.2, so its red of 63 over 0
  // gives 12.6, rounded to 13.
  auto mix = [&](uint8_t b, uint8_t v) { return uint8_t(std::lround(b + (v - b) * (c.a / 255.0))); };
  return {mix(base.r, c.r), mix(base.g, c.g), mix(base.b, c.b), 255};
}

// While stepping through covered and missed code, the current line's mark keeps 3:1 against
// every background a line can have there: none, covered or missed, under the band itself
// and under the active line's tint, in both themes.
TEST_F(Decorate, TheCurrentLineStandsOutOverTheCoverageColours) {
  for (bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    settings::settings s = w->applied;
    s.Light = light;
    // Applied before decorate, which picks the band's edge colour by the light flag.
    w->applyChrome(s);
    auto d = open();
    ASSERT_TRUE(d);
    w->cover.files[file].Blocks = {{.Start = 5, .End = 5, .Stmts = 1, .Count = 1},
                                   {.Start = 7, .End = 8, .Stmts = 1, .Count = 0}};
    d->coverBG = w->coverBackgrounds(*d);
    ASSERT_EQ(d->coverBG.size(), 3u);
    auto session = std::make_shared<debugSession>();
    session->loc = task::SourceLoc{file, 7, 1};
    w->dbg = session;
    w->decorate(*d);
    ASSERT_FALSE(d->st.LineBackgrounds.empty());
    const LineBackground band = d->st.LineBackgrounds.back();
    ASSERT_EQ(band.First, 6);
    const kit::Color page = w->th.surface, active = look::codeTheme(light).ActiveLine;
    // Three backgrounds, each bare, under the band, and under the band with the active line's tint
    // on top: nine comparisons per theme.
    for (kit::Color under : {page, over(page, d->coverBG[0].Color), over(page, d->coverBG[1].Color)})
      for (kit::Color shown : {under, over(under, band.Color), over(over(under, band.Color), active)})
        EXPECT_GE(contrast(band.Border, shown), 3.0)
            << "over " << int(shown.r) << "," << int(shown.g) << "," << int(shown.b) << ", the mark "
            << int(band.Border.r) << "," << int(band.Border.g) << "," << int(band.Border.b) << "," << int(band.Border.a);
    // The next theme's round starts without a debug session.
    w->dbg = nullptr;
  }
}

}  // namespace
}  // namespace kestrava::app
