/*
 * Keeps one editor's view state valid while its buffer changes. init copies the frame's options,
 * attaches the buffer, and resets per-buffer state when the buffer is a different one. sync then
 * brings the view to the buffer's version and hands the change list to mapThrough, which moves
 * selections, their history, folds, diagnostics and the scroll anchor. setSels replaces the
 * selections and may leave a reveal request, which doReveal carries out once the view has a
 * height. Folds, collapsed diff lines and replaced lines are combined into one hidden list for the
 * geometry that the pixel and scroll methods read. Code that edits goes through retry, which syncs
 * before each attempt.
 */
#include "editor/core/editor.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"
#include "editor/view/replacements.h"

namespace kestrava::editor {

namespace {

// Limits selUndo; setSels drops the oldest lists first when it is exceeded.
constexpr size_t maxSelLists = 1024;
// Besides the list count, the history holds at most this many selections in all, so that
// many lists of many carets neither fill the memory nor slow every sync.
constexpr size_t maxStoredSels = 1000000;
constexpr int maxAttempts = 8;

// Counts decimal digits by repeated division: 1200 passes through 120, 12 and 1, giving 4. Zero
// and negative input skip the loop and give 1.
int digits(int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

}  // namespace

int mapLine(int line, const changeList& changes) {
  int64_t delta = 0;
  for (const change& c : changes) {
    if (line < c.oldLine) break;
    if (line == c.oldLine) return int(c.newLine);
    if (line <= c.oldEndLine) return int(std::min(c.newEndLine, c.newLine + (line - c.oldLine)));
    // Assigned rather than added: both ends are absolute line numbers in their own text, so the
    // last change passed already carries the shift of those before it.
    delta = c.newEndLine - c.oldEndLine;
  }
  return int(line + delta);
}

// The catalog is built on the first call and kept for the rest of the process, so the returned
// reference stays valid.
const MessageCatalog& editorMessages() {
  static const MessageCatalog catalog = [] {
    MessageCatalog c;
    c.Add("en", "codeEditor", "Code editor");
    c.Add("zh-CN", "codeEditor", "代码编辑器");
    c.Add("en", "invalid", "Invalid");
    c.Add("zh-CN", "invalid", "无效");
    c.Add("en", "noResults", "No results");
    c.Add("zh-CN", "noResults", "没有结果");
    c.Add("en", "matches", "{current} of {total}");
    c.Add("zh-CN", "matches", "第 {current} 项，共 {total} 项");
    c.Add("en", "matchesMore", "{current} of {total}+");
    c.Add("zh-CN", "matchesMore", "第 {current} 项，共 {total} 项以上");
    // The rest: the context menu, the diff view, the accessible line names, the bars and the
    // completion list; {key, English, Chinese}.
    static const char* const more[][3] = {
        {"cut", "Cut", "剪切"},
        {"copy", "Copy", "复制"},
        {"paste", "Paste", "粘贴"},
        {"selectAll", "Select All", "全选"},
        {"find", "Find", "查找"},
        {"goToDefinition", "Go to Definition", "转到定义"},
        {"toggleComment", "Toggle Comment", "切换注释"},
        {"selection", "Selection", "选择"},
        {"transform", "Transform", "转换"},
        {"folding", "Folding", "折叠"},
        {"selectNextOccurrence", "Select Next Occurrence", "选择下一处匹配"},
        {"selectAllOccurrences", "Select All Occurrences", "选择所有匹配"},
        {"expandSelection", "Expand Selection", "扩大选择范围"},
        {"splitIntoLines", "Split into Lines", "拆分为多行"},
        {"upperCase", "Upper Case", "转为大写"},
        {"lowerCase", "Lower Case", "转为小写"},
        {"titleCase", "Title Case", "转为词首大写"},
        {"snakeCase", "Snake Case", "转为蛇形命名"},
        {"kebabCase", "Kebab Case", "转为短横线命名"},
        {"camelCase", "Camel Case", "转为小驼峰命名"},
        {"pascalCase", "Pascal Case", "转为大驼峰命名"},
        {"sortLines", "Sort Lines", "排序行"},
        {"reverseLines", "Reverse Lines", "反转行序"},
        {"uniqueLines", "Unique Lines", "去除重复行"},
        {"joinLines", "Join Lines", "合并行"},
        {"trimTrailingWhitespace", "Trim Trailing Whitespace", "删除行尾空白"},
        {"fold", "Fold", "折叠"},
        {"unfold", "Unfold", "展开"},
        {"foldAll", "Fold All", "全部折叠"},
        {"unfoldAll", "Unfold All", "全部展开"},
        {"expandUp", "Expand up", "向上展开"},
        {"expandDown", "Expand down", "向下展开"},
        {"expandAll", "Expand all", "全部展开"},
        {"expand", "Expand {what}", "展开 {what}"},
        {"unmodifiedLines", "{n, plural, one {# unmodified line} other {# unmodified lines}}",
         "{n, plural, other {# 行未修改}}"},
        {"unmodifiedLineNumbers", "Lines {from, number, ::group-off} to {to, number, ::group-off}",
         "第 {from, number, ::group-off} 到 {to, number, ::group-off} 行"},
        {"unmodifiedLineNumbersOldNew",
         "Old lines {oldFrom, number, ::group-off} to {oldTo, number, ::group-off}, new lines "
         "{newFrom, number, ::group-off} to {newTo, number, ::group-off}",
         "旧文本第 {oldFrom, number, ::group-off} 到 {oldTo, number, ::group-off} 行，新文本第 "
         "{newFrom, number, ::group-off} 到 {newTo, number, ::group-off} 行"},
        {"noNewlineAtEnd", "No newline at end of file", "文件末尾没有换行符"},
        {"divider", "Divider", "分隔条"},
        {"revert", "Revert", "还原"},
        {"keep", "Keep", "保留"},
        {"hunkAction", "{action} change", "{action}更改"},
        {"line", "Line {n, number, ::group-off}", "第 {n, number, ::group-off} 行"},
        {"oldLine", "Old line {n, number, ::group-off}", "旧文本第 {n, number, ::group-off} 行"},
        {"newText", "New text", "新文本"},
        {"oldText", "Old text", "旧文本"},
        {"matchCase", "Match case", "区分大小写"},
        {"matchWholeWord", "Match whole word", "匹配整个单词"},
        {"useRegularExpression", "Use regular expression", "使用正则表达式"},
        {"findInSelection", "Find in selection", "在选中范围内查找"},
        {"previousMatch", "Previous match", "上一处匹配"},
        {"nextMatch", "Next match", "下一处匹配"},
        {"replace", "Replace", "替换"},
        {"replaceAll", "Replace All", "全部替换"},
        {"close", "Close", "关闭"},
        {"goToLine", "Go to line", "转到行"},
        {"lineRange", "Line 1 to {lines, number, ::group-off}, then :column",
         "第 1 到 {lines, number, ::group-off} 行，可加 :列"},
        {"currentLine",
         "Current line {line, number, ::group-off} of {lines, number, ::group-off}, column "
         "{column, number, ::group-off}",
         "第 {line, number, ::group-off} 行，共 {lines, number, ::group-off} 行，第 {column, number, "
         "::group-off} 列"},
        {"completions", "Completions", "补全"},
    };
    // Each row is registered in both languages under one key, so a key added to the table needs
    // both texts.
    for (const auto& [key, en, zh] : more) {
      c.Add("en", key, en);
      c.Add("zh-CN", key, zh);
    }
    return c;
  }();
  return catalog;
}

// ---- sharedScroll ----

void sharedScroll::set(double to) {
  // The longest member decides the range: with scroll maxima of 300 and 500, a request for 450
  // gives 450 to both, and 600 gives 500. An empty group ends up at 0.
  double m = 0;
  for (Editor* e : eds) m = std::max(m, e->scrollMax());
  y = std::clamp(to, 0.0, m);
  for (Editor* e : eds) e->scrollY = y;
}

// Joining twice has no further effect. The group stores plain pointers and does not own its
// editors.
void sharedScroll::join(Editor* e) {
  if (std::find(eds.begin(), eds.end(), e) == eds.end()) eds.push_back(e);
}

// Does nothing for an editor that is not a member.
void sharedScroll::leave(Editor* e) { std::erase(eds, e); }

// ---- Editor: setting up ----

Editor::Editor() = default;

// The group must outlive its members, because it is called here through the pointer saved by init.
Editor::~Editor() {
  if (joined_) joined_->leave(this);
}

// The options are copied first because the steps below, tabSize included, read them from o. The
// joined group is remembered in joined_ apart from the options, so that when a frame names another
// group, or none, the old one can still be left.
void Editor::init(const std::shared_ptr<Buffer>& buffer, const kit::Theme* ui, const editor::options& opts) {
  o = opts;
  if (joined_ != o.sharedScroll) {
    if (joined_) joined_->leave(this);
    joined_ = o.sharedScroll;
    if (joined_) joined_->join(this);
  }
  static const kit::Theme light = kit::LightTheme();
  const kit::Theme& record = ui ? *ui : light;
  resolveScrollbar(record, ui != nullptr);
  if (o.hideScrollbars) scrollbar.active = false;  // no bar left to drag
  theme = resolve(o.theme, record);
  view.setTheme(theme);
  view.readOnly = o.readOnly;
  // Only another buffer resets and re-attaches; sync follows the same buffer's edits.
  if (view.buf && view.buf != buffer) resetForBuffer();
  view.setBuffer(buffer);
  // The first init creates the one caret that other code relies on: primary and doReveal index
  // into sels without checking for an empty list.
  if (sels.empty()) {
    sels = {{0, 0, -1, 0}};
    nextID = 1;
    blinkStart = frameNow;
    hover.asked = -1;
    hoverLine = -1;
  }
  // Gives the view usable metrics before anything measures with it; once a line height is set,
  // init leaves the style alone.
  if (view.lineHeight == 0) view.setStyle(tabSize(), o.lineHeight, 1, o.font);
}

// Fills in what the options left unset, where a zero size or an invisible colour means unset. The
// track width differs from the other sizes: the theme's value counts only if a theme was passed
// and it sets a width itself, otherwise the track is 10 wide.
void Editor::resolveScrollbar(const kit::Theme& ui, bool given) {
  kit::ScrollbarStyle s = o.scrollbar;
  kit::ScrollbarStyle from = ui.resolvedScrollbar();
  if (s.trackWidth == 0) s.trackWidth = given && ui.scrollbarStyle.trackWidth > 0 ? from.trackWidth : 10;
  if (s.thumbWidth == 0) s.thumbWidth = from.thumbWidth;
  if (s.radius == 0) s.radius = from.radius;
  if (s.minThumb == 0) s.minThumb = from.minThumb;
  // The pairs hold pointers into s, so the assignment in the loop changes s itself.
  for (auto [mine, theirs] : {std::pair{&s.track, from.track},
                              {&s.thumb, from.thumb},
                              {&s.thumbHovered, from.thumbHovered},
                              {&s.thumbActive, from.thumbActive}}) {
    if (!mine->visible()) *mine = theirs;
  }
  barStyle = s;
}

// Positions, folds and matches of the old text mean nothing in another buffer, so they are dropped
// rather than mapped. The find query and its options stay, and the stale mark makes the next
// search start afresh.
void Editor::resetForBuffer() {
  snippet.reset();
  // Replaced by a single caret instead of cleared, since the list must not be empty. Raising
  // nextID afterwards keeps later ids larger than this one.
  sels = {{0, 0, -1, nextID}};
  ++nextID;
  selUndo.clear();
  selRedo.clear();
  folds.clear();
  autoclosed.clear();
  marked.clear();
  diags.clear();
  view.inlays.clear();
  view.repls.clear();
  view.replCross.clear();
  view.replHidden.clear();
  view.replHiddenOK = false;
  view.contents = 0;
  placed.clear();
  view.lineStyles.clear();
  view.stylesDirty = true;
  suggestion.clear();
  complete.close();
  hover.close();
  hover.restOff = -1;
  hover.over = false;
  find.scope.clear();
  find.lower.clear();
  find.flat.clear();
  find.flatOf = {};
  find.stale = true;
  goTo.open = false;
  gesture = {};
  brackets = {};
  scrollY = scrollX = 0;
  anchorLine = 0;
  anchorOff = 0;
}

// A positive option wins, then the language's size, then 4. The result is held within 1 to 16, so
// an option of 40 gives 16.
int Editor::tabSize() const {
  int t = o.tabSize;
  if (t <= 0) {
    const syntax::Language* lang = view.buf ? view.buf->Language() : nullptr;
    t = lang && lang->TabSize > 0 ? lang->TabSize : 4;
  }
  return std::clamp(t, 1, 16);
}

// An explicit choice overrides the language; without either, indentation uses spaces.
bool Editor::hardTabs() const {
  if (o.indent == IndentSpaces) return false;
  if (o.indent == IndentTabs) return true;
  const syntax::Language* lang = view.buf ? view.buf->Language() : nullptr;
  return lang && lang->HardTabs;
}

std::string Editor::wordChars() const {
  const syntax::Language* lang = view.buf ? view.buf->Language() : nullptr;
  return lang ? lang->WordChars : std::string();
}

// ---- Editor: following the buffer ----

void Editor::sync() {
  // Taken before view.sync, because that moves view.version on and the comparison would then no
  // longer tell whether the matches belonged to the text before the changes.
  const bool findCurrent = !find.stale && find.version == view.version;
  bool changed = false;
  view.sync([&](const changeList& changes) {
    changed = true;
    mapThrough(changes, findCurrent);
  });
  // Checked again because mapping may have marked the matches stale; they take the new version
  // only if they survived.
  if (findCurrent && !find.stale) find.version = view.version;
  // The list is kept merged, so only mapping can make selections meet.
  if (changed) sels = mergeSels(std::move(sels));
}

// Moves the stored positions from the old text to the new one. A new kind of stored position must
// be added here, or it will point at the wrong text after an edit.
void Editor::mapThrough(const changeList& changes, bool findCurrent) {
  if (snippet && !snippet->moved(changes)) snippet.reset();
  // Every list is sorted, so a mapper walks the changes once per list.
  auto mapAll = [&](std::vector<sel>& list) {
    // A mapper moves forward through the changes, so each list needs a new one starting at the
    // first change.
    offsetMapper m(changes);
    for (sel& s : list) s = mapSel(s, m);
  };
  mapAll(sels);
  for (auto& list : selUndo) mapAll(list);
  for (auto& list : selRedo) mapAll(list);
  mapAll(find.scope);
  mapAll(larged);  // selectSmaller puts these back, possibly after edits
  for (fold& f : folds) {
    f.start = mapLine(f.start, changes);
    f.end = mapLine(f.end, changes);
  }
  // An edit that joins a fold's lines leaves start equal to end, with nothing left to hide.
  std::erase_if(folds, [](const fold& f) { return f.start >= f.end; });
  // Text typed between the brackets pushes the closer along: a closer at 5 moves to 6 when one
  // byte is inserted at 5.
  for (autoclose& a : autoclosed) a.offset = mapOffset(a.offset, changes, Stick::After);
  // Starts stick after and ends before an insertion, so text typed at either edge stays outside
  // the diagnostic.
  offsetMapper starts(changes), ends(changes);
  for (Diagnostic& d : diags) {
    d.Start = starts.map(d.Start, Stick::After);
    // An empty diagnostic at 5 with three bytes inserted there would get start 8 and end 5; the
    // maximum makes it empty again at 8.
    d.End = std::max(d.Start, ends.map(d.End, Stick::Before));
  }
  // Text typed at either edge of a composition joins it.
  offsetMapper markStarts(changes), markEnds(changes);
  for (markRange& m : marked) {
    m.start = markStarts.map(m.start, Stick::Before);
    m.end = markEnds.map(m.end, Stick::After);
  }
  // Lets restoreScroll find the same text again after lines were added or removed above it.
  anchorLine = mapLine(anchorLine, changes);
  complete.moved(changes);
  hover.close();
  if (findCurrent) {
    find.moved(changes);
  } else {
    find.stale = true;
  }
}

// Callers may pass overlapping selections, as they are merged before being stored. An unchanged
// list adds no history entry and keeps the redo lists, but the resets at the end still run.
void Editor::setSels(std::vector<sel> list, uint8_t level) {
  if (list.empty()) return;  // the list is never empty
  if (snippet && !snippet->contains(list)) snippet.reset();
  if (list != sels) {
    clearSuggestion();
    selUndo.push_back(std::move(sels));  // not copied: it is replaced below
    size_t stored = 0;
    for (const auto& l : selUndo) stored += l.size();
    // Drops the oldest lists until both limits hold, but keeps the newest even if it alone is too
    // large. With 1001 lists of 1000 carets, dropping one brings the total down to 1,000,000,
    // which is allowed.
    while (selUndo.size() > 1 && (selUndo.size() > maxSelLists || stored > maxStoredSels)) {
      stored -= selUndo.front().size();
      selUndo.pop_front();
    }
    // A new selection starts a new branch, so the lists that were undone can't be redone.
    selRedo.clear();
  }
  sels = mergeSels(std::move(list));
  // A weaker request doesn't replace a stronger pending one: with revealAlways (3) waiting,
  // revealMargin (1) leaves it at 3. Level 0 asks for no scrolling.
  if (level > 0) reveal = std::max(reveal, level);
  blinkStart = frameNow;
  // These belong to a run of commands that any other selection change ends. A command continuing
  // such a run must store its state after calling setSels, or it is lost here.
  autoclosed.clear();
  wholeWord = false;
  addStack.clear();
  larged.clear();
}

// The text is also shown as an inlay, so both go together, and the laid-out lines are dropped
// because they still contain it.
void Editor::clearSuggestion() {
  if (suggestion.empty()) return;
  suggestion.clear();
  std::erase_if(view.inlays, [](const inlay& i) { return i.kind == inlaySuggestion; });
  view.dropLines();
}

sel Editor::newSel(int64_t anchor, int64_t head) { return {anchor, head, -1, ++nextID}; }

// The primary is the selection with the highest id, that is the newest, not the first in the text:
// ids 4, 9 and 7 give index 1.
size_t Editor::primary() const {
  size_t best = 0;
  for (size_t i = 1; i < sels.size(); ++i) {
    if (sels[i].id > sels[best].id) best = i;
  }
  return best;
}

// ---- Editor: hidden lines ----

std::vector<lineSpan> Editor::hiddenSpans() const {
  std::vector<lineSpan> spans;
  for (const fold& f : folds) {
    if (f.start < f.end) spans.push_back({f.start + 1, f.end});
  }
  return mergeSpans(std::move(spans));
}

std::vector<lineSpan> Editor::hiddenLines() const {
  // Merged again after each source is added, so that updateHidden can compare the result directly
  // with the list the geometry holds.
  std::vector<lineSpan> spans = hiddenSpans();
  if (o.decor && o.decor->isDiffSide()) {
    std::vector<lineSpan> c = o.decor->collapsed();
    spans.insert(spans.end(), c.begin(), c.end());
    spans = mergeSpans(std::move(spans));
  }
  const std::vector<lineSpan>& covered = replacedLines(view);
  if (!covered.empty()) {
    spans.insert(spans.end(), covered.begin(), covered.end());
    spans = mergeSpans(std::move(spans));
  }
  return spans;
}

bool Editor::updateHidden() {
  std::vector<lineSpan> spans = hiddenLines();
  if (spans == view.heights.hidden) return false;
  view.heights.setHidden(spans);
  return true;
}

void Editor::unfoldLine(int line) {
  std::erase_if(folds, [&](const fold& f) { return f.start < line && line <= f.end; });
}

// ---- Editor: positions and pixels ----

caretBox Editor::caretRect(int64_t offset) {
  // Offsets beyond the text are clamped to its ends; a caret on a hidden line returns a box with
  // visible false, which callers must check.
  offset = std::clamp<int64_t>(offset, 0, view.text.Len());
  int line = int(view.text.LineOf(offset));
  if (view.heights.isHidden(line)) return {};
  const lineLayout& l = view.line(line);
  // Inlays take up space in the displayed line, so the byte offset is converted to a display
  // position before the row and x are looked up.
  int64_t d = l.toDisp(offset - l.start, true);
  int row = l.rowOf(d);
  double x = view.xOf(l, row, d);
  double y = view.heights.geometry(line).textTop + row * double(l.rowHeight);
  return {true, x, y, 2, double(view.heights.rowHeight(line))};
}

int64_t Editor::offsetAt(double x, double y) {
  int line = view.heights.lineAt(y);
  lineGeometry g = view.heights.geometry(line);
  // A hidden line has no rows to hit, so its end is returned.
  if (g.hidden) return view.text.LineEnd(line);
  const lineLayout& l = view.line(line);
  int last = int(l.rows.size()) - 1;
  int row = 0;
  // A line can be taller than its text: a point below the text counts as the last row and one
  // above it as the first. In between, textTop 100 and row height 20 put y 145 in row 2.
  if (y >= g.textBottom) {
    row = last;
  } else if (y >= g.textTop && l.rowHeight > 0) {
    row = std::min(last, int(std::floor((y - g.textTop) / l.rowHeight)));
  }
  return l.start + l.fromDisp(view.dispAt(l, row, x));
}

// Tells whether the point is on an inlay of the trailing kind, which offsetAt can't express
// because it returns a text offset.
bool Editor::overTrailingInlay(double x, double y) {
  int line = view.heights.lineAt(y);
  lineGeometry g = view.heights.geometry(line);
  if (g.hidden) return false;
  const lineLayout& l = view.line(line);
  // The inlay index in a segment counts within this line's inlays, so the same range must be
  // fetched here.
  std::span<const inlay> ins = view.inlaysIn(l.start, l.start + int64_t(l.text.size()));
  for (size_t i = 0; i < l.segs.size(); ++i) {
    const dispSeg& s = l.segs[i];
    if (s.kind != dispInlay || size_t(s.inlay) >= ins.size() || ins[size_t(s.inlay)].kind != inlayTrailing) {
      continue;
    }
    // A segment stores just its start; it ends where the next one starts, or at the end of the
    // displayed line.
    int64_t end = i + 1 < l.segs.size() ? l.segs[i + 1].disp : int64_t(l.disp.size());
    // A wrapped inlay can cover several rows, so its part in each row is tested separately.
    for (size_t r = 0; r < l.rows.size(); ++r) {
      const rowLayout& row = l.rows[r];
      if (row.to <= s.disp || row.from >= end) continue;
      double top = g.textTop + double(r) * l.rowHeight;
      if (y < top || y >= top + l.rowHeight) continue;
      if (x >= view.xOf(l, int(r), s.disp) && x < view.xOf(l, int(r), end)) return true;
    }
  }
  return false;
}

// ---- Editor: scrolling ----

double Editor::scrollMax() {
  // The top of the line after the last one is the document's height. For a height of 1000, a view
  // of 300 and lines of 20, the maximum is 700, or 980 with scrollPastEnd, which lets the last
  // line reach the top.
  double docH = view.heights.top(int(view.text.LineCount()));
  return std::max(0.0, docH - (o.scrollPastEnd ? double(view.lineHeight) : viewH));
}

void Editor::setScroll(double y) {
  scrollY = std::clamp(y, 0.0, scrollMax());
  anchorLine = view.heights.lineAt(scrollY);
  anchorOff = scrollY - view.heights.top(anchorLine);
}

void Editor::restoreScroll() {
  int last = int(std::max<int64_t>(view.text.LineCount() - 1, 0));
  scrollY = std::clamp(view.heights.top(std::min(anchorLine, last)) + anchorOff, 0.0, scrollMax());
}

void Editor::doReveal() {
  // Without a view height nothing can be placed, so the request stays pending for a later call.
  if (reveal == revealNone || !(viewH > 0)) return;
  uint8_t level = reveal;
  reveal = revealNone;
  int64_t head = sels[primary()].head;
  int line = int(view.text.LineOf(std::clamp<int64_t>(head, 0, view.text.Len())));
  // Opening folds doesn't show a line hidden by a collapsed diff range or a replacement; the caret
  // box is then not visible and the request ends without scrolling.
  if (view.heights.isHidden(line)) {
    unfoldLine(line);
    updateHidden();
  }
  caretBox rect = caretRect(head);
  if (!rect.visible) return;
  const double lh = view.lineHeight;
  double top = rect.y, bottom = rect.y + rect.h;
  double half = (viewH - lh) / 2;
  // Capped at half the free height, or the top and bottom margins would overlap and could not both
  // be met. With a view of 100 and lines of 20, a margin of five lines is cut from 100 to 40.
  double margin = std::min(o.scrollMargin * lh, std::max(half, 0.0));
  if (level >= revealCentre) {
    bool outside = top < scrollY || bottom > scrollY + viewH;
    // Subtracting half the free height centres the line: a caret at 500 in a view of 300 with
    // lines of 20 scrolls to 360.
    if (outside || level == revealAlways) setScroll(top - half);
  } else if (scrollY > top - margin) {
    setScroll(top - margin);
  } else if (bottom + margin > scrollY + viewH) {
    setScroll(bottom + margin - viewH);
  }
  // The toggle inverts the option, so wrapping is on when exactly one of them is set. Wrapped text
  // needs no sideways scrolling.
  const bool wrapped = o.wrap != toggledWrap;
  double room = r.w - textX - 8;
  if (wrapped || !(room > 0)) return;
  // Keeps two character widths free beside the caret. With g 16, room 400 and the caret at 500,
  // scrollX becomes 116.
  double g = 2 * double(view.charWidth);
  if (scrollX > rect.x - g) {
    scrollX = std::max(rect.x - g, 0.0);
  } else if (rect.x + g > scrollX + room) {
    scrollX = rect.x + g - room;
  }
}

// Adds up the columns in use, and pads only if there are any. With 1200 lines, characters 8 wide
// and line numbers alone, that is 32 + 12 + 4 = 48.
double Editor::gutterWidth() {
  const double cw = view.charWidth, lh = view.lineHeight;
  double w = 0;
  if (numbersOn()) w = cw * std::max(digits(view.text.LineCount()), o.minDigits) + 1.5 * cw;
  if (o.folding && !o.decor) w += 0.8 * lh;
  if (o.diffBase) w += 6;
  // Marks get a column of their own only when line numbers are off.
  if (!o.gutterMarks.empty() && !numbersOn()) w += 0.7 * lh;
  if (w > 0) w += 4;
  if (o.decor) w += 6;
  return std::ceil(w);
}

// Both returned lines are inclusive.
std::pair<int, int> Editor::visibleLines(double top, double bottom) {
  int last = int(std::max<int64_t>(view.text.LineCount() - 1, 0));
  return {view.heights.lineAt(top), std::min(view.heights.lineAt(bottom), last)};
}

// ---- Editor: small reads ----

std::string Editor::selectedText() const {
  // Bare carets add neither text nor a separator: "ab", a caret and "cd" give two lines, "ab" and
  // "cd".
  std::string out;
  bool first = true;
  for (const sel& s : sels) {
    if (s.empty()) continue;
    if (!first) out += '\n';
    out += slice(s.start(), s.end());
    first = false;
  }
  return out;
}

std::string Editor::label() const {
  return o.label.empty() ? editorMessages().Format(locale, "codeEditor") : o.label;
}

// The toggle inverts the option: hidden numbers appear when toggled, and absolute or relative ones
// disappear.
bool Editor::numbersOn() const { return (o.lineNumbers != LineNumbersHidden) != toggledNumbers; }

std::string Editor::slice(int64_t start, int64_t end) const { return view.text.Slice(start, end); }

// fn must be able to run again from the start: when it leaves stale set, its result is discarded,
// even true, and it is called again after another sync.
bool Editor::retry(FnRef<bool()> fn) {
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    sync();
    stale = false;
    bool result = fn();
    if (!stale) return result;
  }
  Logf("editor: the buffer kept changing; gave up after %d attempts", maxAttempts);
  return false;
}

}  // namespace kestrava::editor
