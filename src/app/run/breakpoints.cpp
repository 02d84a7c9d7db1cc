// Breakpoints and the editor's decoration step, which the editor area runs for the active
// text document on every frame, before the editor is built.
#include <cstring>
#include <type_traits>

#include "app/app.h"
#include "app/run/debug_session.h"
#include "app/run/test_marks.h"
#include "app/shell/paths.h"
#include "app/views/dialog.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "task/run_config.h"
#include "task/test_funcs.h"
#include "task/trim.h"

namespace kestrava::app {

// What the document's decorations were last built from; an unchanged frame rebuilds nothing.
struct decorMemo {
  // False until the first decorate ends, which forces both lists to be built then even if the
  // inputs happen to equal these defaults.
  bool built = false;
  // nullopt means that the App's map has no entry for the file.
  std::optional<std::map<int, breakpoint>> bps;  // the file's breakpoints
  uint64_t version = 0;
  kit::Color danger, muted, accent;
  // The coverage backgrounds alone, without the band. Were the band kept here too, the comparison
  // with coverBG would differ on each frame of a paused session.
  std::vector<editor::LineBackground> cover;
  std::optional<task::SourceLoc> loc;  // the debug location
  std::string path;                    // the document's path the band was judged for
  int band = -1;                       // the current line's 0-based number, -1 for none
  kit::Color bandEdge;                 // the band's rules, by the theme
};

namespace {

using editor::LineBackground;

// The current-line band: a translucent teal, too faint alone over the coverage colours, so
// ruled above and below in a teal that keeps 3:1 against every line background of the theme.
constexpr kit::Color kBand{63, 191, 174, 51};
// Opaque, so the ruled lines show the same colour whatever background lies beneath them.
constexpr kit::Color kBandEdgeDark{86, 212, 194, 255}, kBandEdgeLight{0, 107, 95, 255};

// Padding bytes have no fixed value, so equal entries could compare unequal. The size check stops
// the build if a new field or padding changes the layout.
static_assert(std::is_trivially_copyable_v<LineBackground> && sizeof(LineBackground) == 16,
              "compared as bytes");

// The empty check keeps memcmp from being handed the null data() of an empty vector.
bool sameCover(const std::vector<LineBackground>& a, const std::vector<LineBackground>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(LineBackground)) == 0);
}

// A null pointer, meaning no entry in the map, matches only a kept nullopt; otherwise the two maps
// are compared by value.
bool sameBps(const std::optional<std::map<int, breakpoint>>& kept, const std::map<int, breakpoint>* now) {
  if (!now) return !kept;
  return kept && *kept == *now;
}

}  // namespace

// Compares the keys rather than the spellings, so "/w/./a.go" and "/w/a.go" count as one file.
bool samePath(std::string_view a, std::string_view b) { return samePathKey(a) == samePathKey(b); }

// Takes the editor's 0-based line, while the map counts from 1: a gutter click on 9 toggles
// breakpoint 10.
void App::ToggleBreakpoint(const std::string& path, int line) { toggleBreakpoint(path, line + 1); }

// The line is 1-based. Toggling a breakpoint off drops its condition, and toggling it on again
// starts enabled with an empty one.
void App::toggleBreakpoint(const std::string& path, int line) {
  auto& lines = bps[path];
  // erase returns how many entries it removed, so 0 means there was none on this line and one is
  // added.
  if (!lines.erase(line)) lines[line] = {"", true};
  // A file's entry goes with its last breakpoint, so the map holds no empty inner maps from here.
  // The reference lines dangles after this erase.
  if (lines.empty()) bps.erase(path);
  afterBreakpointChange(path);
}

// Changes an existing breakpoint only: an unknown path or line returns before anything is created,
// saved or redrawn.
void App::setBreakpointCond(const std::string& path, int line, const std::string& cond) {
  auto f = bps.find(path);
  if (f == bps.end()) return;
  auto it = f->second.find(line);
  if (it == f->second.end()) return;
  it->second.Cond = cond;
  afterBreakpointChange(path);
}

// A disabled breakpoint stays in the map with its condition; decorate draws its mark in the muted
// colour.
void App::setBreakpointEnabled(const std::string& path, int line, bool on) {
  auto f = bps.find(path);
  if (f == bps.end()) return;
  auto it = f->second.find(line);
  if (it == f->second.end()) return;
  it->second.Enabled = on;
  afterBreakpointChange(path);
}

// Unlike a toggle, this cannot add a breakpoint when the line has none.
void App::deleteBreakpoint(const std::string& path, int line) {
  auto f = bps.find(path);
  if (f == bps.end()) return;
  f->second.erase(line);
  if (f->second.empty()) bps.erase(f);
  afterBreakpointChange(path);
}

// The common end of the breakpoint edits, run once the map holds its new state, since decorate
// reads the map. A file that is not open has no marks to update, and without a window there is
// nothing to redraw.
void App::afterBreakpointChange(const std::string& path) {
  if (auto d = find(path)) decorate(*d);
  pushBreakpoints(path);
  saveSession();
  if (win) refresh();
}

// Returns copies, so the result stays valid when the map is edited afterwards.
std::vector<bpRef> App::allBreakpoints() {
  std::vector<bpRef> out;
  for (const auto& [path, lines] : bps)  // the map's order: path bytes, then line
    for (const auto& [line, bp] : lines) out.push_back({path, line, bp});
  return out;
}

// With no workspace open there is nothing to be relative to, and the path is given whole.
std::string App::shortPath(const std::string& path) {
  if (root.empty()) return path;
  return task::relPath(root, path);
}

// The dialog edits its own copy of the condition in bpDlg; the map changes only in confirmCond.
void App::openCondDialog(const std::string& path, int line, const std::string& cond) {
  bpDlg.open = true;
  bpDlg.dlg = true;
  bpDlg.path = path;
  bpDlg.line = line;
  bpDlg.cond = cond;
  refresh();
}

// Trimming turns a condition of blanks into an empty one, which clears it. If the breakpoint was
// deleted meanwhile, setBreakpointCond does nothing and the dialog still closes.
void App::confirmCond() {
  setBreakpointCond(bpDlg.path, bpDlg.line, std::string(task::trimSpace(bpDlg.cond)));
  bpDlg.open = false;
  refresh();
}

// Fills two lists of the editor's state, the gutter marks and the line backgrounds, each from its
// own inputs. Each is assigned only when one of those inputs differs from the memo, so this is
// cheap to call on every frame.
void App::decorate(Doc& d) {
  if (!d.decor) d.decor = std::make_shared<decorMemo>();
  decorMemo& m = *d.decor;
  auto file = bps.find(d.path);
  const std::map<int, breakpoint>* lines = file == bps.end() ? nullptr : &file->second;
  const uint64_t version = d.buf ? d.buf->Version() : 0;
  // The theme's colours count as inputs because the marks store the colours themselves.
  if (!m.built || version != m.version || !sameBps(m.bps, lines) || m.danger != th.danger ||
      m.muted != th.textMuted || m.accent != th.accent) {
    m.version = version;
    m.bps = lines ? std::optional(*lines) : std::nullopt;
    m.danger = th.danger;
    m.muted = th.textMuted;
    m.accent = th.accent;
    std::vector<editor::GutterMark> marks;
    if (lines)
      for (const auto& [line, bp] : *lines) marks.push_back({line - 1, bp.Enabled ? th.danger : th.textMuted});
    // The test table depends on the text alone, so a breakpoint or theme change reuses it and only
    // rebuilds the marks.
    if (!d.testFuncs || d.testVer != version) {
      // From the change log since the table's version: a keystroke rescans its own lines.
      if (!d.buf) {
        // An empty table rather than nullopt, because the loop below dereferences it.
        d.testFuncs = testFuncTable{};
        d.testVer = version;
      } else if (!d.testFuncs) {
        // Text and version come from one snapshot, so the recorded version is that of the text
        // scanned.
        const editor::Snapshot s = d.buf->Snapshot();
        d.testFuncs = scanTestTable(s.Text());
        d.testVer = s.Version();
      } else {
        // The table moves on to the version the log reached, which is where the next update
        // starts.
        const auto log = d.buf->changesTo(d.testVer);
        d.testFuncs = updateTestTable(std::move(*d.testFuncs), log);
        d.testVer = log.version;
      }
    }
    // The table's lines are 0-based. A test on a line with a breakpoint, even a disabled one, gets
    // no mark of its own.
    for (const auto& [line, name] : *d.testFuncs)
      if (!lines || !lines->contains(line + 1)) marks.push_back({line, th.accent});
    d.st.GutterMarks = std::move(marks);
  }
  // Null when there is no session or it has no current location.
  const task::SourceLoc* loc = dbg && dbg->loc ? &*dbg->loc : nullptr;
  bool bandMoved = false;
  // Normalising paths is left to the frames where the location or the document's path changed.
  // With a location, a missing or different kept one counts as a change; without one, a kept one
  // does.
  if (!m.built || m.path != d.path || (loc ? !m.loc || *m.loc != *loc : m.loc.has_value())) {
    m.loc = loc ? std::optional(*loc) : std::nullopt;
    m.path = d.path;
    const int band = loc && samePath(loc->Path, d.path) ? loc->Line - 1 : -1;
    // Stepping through another file changes the location but leaves the band at -1, so this
    // document's backgrounds are not rebuilt.
    bandMoved = band != m.band;
    m.band = band;
  }
  const kit::Color edge = light ? kBandEdgeLight : kBandEdgeDark;
  if (!m.built || bandMoved || !sameCover(m.cover, d.coverBG) || m.bandEdge != edge) {
    m.cover = d.coverBG;
    m.bandEdge = edge;
    std::vector<LineBackground> bg = d.coverBG;
    // The band goes in after the coverage entries, as a range of one line.
    if (m.band >= 0) bg.push_back({m.band, m.band, kBand, edge});
    d.st.LineBackgrounds = std::move(bg);
  }
  // Set last, because the tests of built above must all see the first call as the first.
  m.built = true;
}

void App::breakpointView(kit::Frame& f) {
  // A copy, because a row's checkbox or delete button changes the map while this loop is still
  // running.
  const std::vector<bpRef> rows = allBreakpoints();
  f.key("breakpoints")
      .scroll(kit::Axis::Vertical, [&] {
        f.column([&] {
           for (const bpRef& r : rows) {
             // Keyed by path and line, not by position, so a row keeps its identity when one above
             // it is deleted.
             f.key(r.Path + ":" + std::to_string(r.Line));
             breakpointRow(f, r.Path, r.Line, r.BP.Cond, r.BP.Enabled);
           }
         })
            .fillWidth()
            .gap(1)
            .padding(4, 0);
      })
      .fillWidth()
      .grow()
      .minHeight(0);
}

void App::breakpointRow(kit::Frame& f, const std::string& path, int line, const std::string& cond, bool on) {
  f.element([&](kit::Element row) {
     // The checkbox writes to this local; the map changes through the setter, so the save and the
     // new marks follow.
     bool enabled = on;
     if (f.key("on").checkBox(enabled).changed()) setBreakpointEnabled(path, line, enabled);
     f.text(shortPath(path)).fontSize(look::uiText(12)).textColor(th.text).singleLine();
     f.text(Sprintf("%d", line)).fontSize(look::uiText(11)).textColor(th.textMuted).noShrink();
     if (!cond.empty()) f.text("当 " + cond).fontSize(look::uiText(11)).textColor(th.warning).singleLine();
     f.box().grow();
     if (f.key("cond").plainButton("条件").clicked()) openCondDialog(path, line, cond);
     if (f.key("delete").plainButton("删除").clicked()) deleteBreakpoint(path, line);
     row.background(row.hovered() ? th.hoveredSurface : kit::Color{});
     // The lambda copies path and line: the reference points into breakpointView's list, which
     // does not outlive the pass.
     if (row.clicked()) post([this, path, line] { openAtLine(path, line); });
   })
      .direction(kit::Axis::Horizontal)
      .fillWidth()
      .padding(2, 6)
      .gap(8)
      .radius(3)
      .justify(kit::Justify::Start)
      .alignItems(kit::Align::Center)
      .cursor(kit::CursorShape::PointingHand)
      .role(kit::Role::ListItem);
}

void App::breakpointCondDialog(kit::Frame& f) {
  const bool wasOpen = bpDlg.open;
  if (!wasOpen) return;
  // Cancelling only clears the flag, so the typed condition never reaches the map.
  auto close = [this] { bpDlg.open = false; };
  dialogSpec d;
  d.title = i18n::T("dialog.bpCondition");
  d.subtitle = Sprintf(i18n::T("bp.location"), shortPath(bpDlg.path), int64_t(bpDlg.line));
  d.width = 480;
  d.body = [&] {
    f.key("bpCond").element([&](kit::Element box) {
      // The field takes the keyboard in the first pass that builds it, each time the dialog opens.
      bool& built = box.state<bool>();
      kit::TextFieldOptions o;
      o.focus = !built;
      auto field = f.key("bpCondField")
                       .textField(bpDlg.cond, o)
                       .fillWidth()
                       .fontSize(look::uiText(13))
                       .padding(5, 8)
                       .radius(6)
                       .border(1, th.border)
                       .background(th.background)
                       .accessibleName(i18n::T("dialog.bpCondition"));
      built = true;
      if (field.submitted()) confirmCond();
      f.text(i18n::T("bp.hint")).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine();
    })
        .fillWidth()
        .gap(6);
  };
  d.buttons = {{.label = std::string(i18n::T("dialog.ok")), .primary = true, .disabled = false,
                .click = [this] { confirmCond(); }},
               {.label = std::string(i18n::T("dialog.cancel")), .primary = false, .disabled = false, .click = close}};
  d.onClose = close;
  showDialog(f, bpDlg.open, bpDlg.dlg, d);
  // The dialog was open on entry, so a closed one here was closed during this pass, whether
  // confirmed, cancelled or dismissed, and the editor takes the keyboard back.
  if (!bpDlg.open) focusEditorSoon();
}

}  // namespace kestrava::app
