#pragma once
// The core layer of the editor (this folder): the editor object and every command on it.
// It includes the document and view layers and the toolkit's interfaces, never the element.
//
// The editor object: the per-view state of the code editor. It binds a buffer to a text
// view, holds the selections with their history, the scroll position and the pending
// reveal request, and keeps every position it holds valid while the buffer changes
// underneath (sync). One per editor tab, one per side of a diff view. UI thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/message.h"
#include "base/regex.h"
#include "diff/words.h"
#include "editor/core/keys.h"
#include "editor/core/snippet.h"
#include "editor/core/text_input_client.h"
#include "editor/diffmodel/diff_model.h"
#include "editor/document/buffer.h"
#include "editor/document/selection.h"
#include "editor/view/access_value.h"
#include "editor/view/completion.h"
#include "editor/view/decor.h"
#include "editor/view/diagnostic.h"
#include "editor/view/hover.h"
#include "editor/view/inlays.h"
#include "editor/view/marks.h"
#include "editor/view/spans.h"
#include "editor/view/theme.h"
#include "editor/view/view.h"
#include "kit/accessibility.h"
#include "kit/geometry.h"
#include "kit/services.h"
#include "kit/text_style.h"
#include "kit/theme.h"

namespace kestrava::kit {
class Element;
class MenuBuilder;
struct InputEvent;
}  // namespace kestrava::kit

namespace kestrava::editor {

struct FindBar;
struct GoToLineBar;
struct CompletionMenu;
struct HoverCard;
class Editor;

// The indentation character.
enum IndentStyle : uint8_t { IndentDefault = 0, IndentSpaces = 1, IndentTabs = 2 };
enum LineNumbers : uint8_t { LineNumbersAbsolute = 0, LineNumbersRelative = 1, LineNumbersHidden = 2 };
// Where blanks are drawn.
enum Whitespace : uint8_t {
  WhitespaceSelection = 0,
  WhitespaceNone = 1,
  WhitespaceAll = 2,
  WhitespaceTrailing = 3,
  WhitespaceBoundary = 4,  // all but a single space between two non-blank characters
};
enum CursorShape : uint8_t { CursorBar = 0, CursorBlock = 1, CursorUnderline = 2 };

// The pending request to bring the primary caret into view on the next layout.
enum reveal : uint8_t {
  revealNone = 0,
  revealMargin = 1,  // keep it inside the scroll margin
  revealCentre = 2,  // centre it when it is outside the view
  revealAlways = 3,  // centre it, visible or not
};

// One vertical scroll position shared by editors shown side by side. An editor leaves its
// group when it is destroyed.
struct sharedScroll {
  double y = 0;
  std::vector<Editor*> eds;

  // Stores one y, clamped to the largest scroll range of the group, in every member.
  void set(double y);
  void join(Editor* e);
  void leave(Editor* e);
};

// An editor's options for one frame; replaced whole by every init.
struct options {
  int8_t diffSide = 0;  // 0 an ordinary editor, 1 the new and 2 the old side of a diff view
  bool readOnly = false;
  kit::Font font;
  float lineHeight = 0;
  int tabSize = 0;  // not positive: the language's
  IndentStyle indent = IndentDefault;
  bool wrap = false;
  int wrapColumn = 0;
  editor::LineNumbers lineNumbers = LineNumbersAbsolute;
  editor::Whitespace whitespace = WhitespaceSelection;
  std::vector<int> wrapGuides;
  bool indentGuides = false;
  bool scrollPastEnd = false;
  int scrollMargin = 0;
  bool autoClose = false;
  bool folding = false;
  bool activeLine = false;
  editor::CursorShape cursorShape = CursorBar;
  bool fitContent = false;
  std::string placeholder, label;
  const Theme* theme = nullptr;
  std::vector<Binding> bindings;
  std::vector<GutterMark> gutterMarks;
  std::vector<LineBackground> backgrounds;
  std::vector<TextBackground> textBgs;
  std::shared_ptr<Buffer> diffBase;
  std::function<void(const CompletionRequest&)> onCompletion;
  std::function<void(const HoverRequest&)> onHover;
  std::function<void(int64_t)> onDefinition;
  std::function<void(int)> onGutterClick;
  std::function<void(kit::MenuBuilder&)> contextMenu;
  std::function<bool(const kit::InputEvent&)> onInput;
  bool noInputMethod = false;
  std::function<void(kit::Frame&, kit::Element&, FindBar*)> renderFindBar;
  std::function<void(kit::Frame&, kit::Element&, GoToLineBar*)> renderGoToLine;
  std::function<void(kit::Frame&, kit::Element&, CompletionMenu*)> renderCompletions;
  std::function<void(kit::Frame&, kit::Element&, HoverCard*)> renderHover;
  editor::decor* decor = nullptr;
  bool noScrollbar = false;
  bool keepScrollbars = false;
  bool hideScrollbars = false;
  kit::ScrollbarStyle scrollbar{0, 0, 0, 0, {}, {}, {}, {}};  // zeros: unset
  int minDigits = 0;
  editor::sharedScroll* sharedScroll = nullptr;
  bool signs = false;
  Duration hoverDelay{};
  bool noPointerHover = false, noDefinitionClick = false, noDefinitionLink = false;
};

// A folded range: lines start+1 to end are hidden.
struct fold {
  int start = 0, end = 0;
  friend bool operator==(const fold&, const fold&) = default;
};

// The bracket pair around the caret as last computed, with what the answer depends on.
struct bracketCache {
  uint64_t version = 0;
  int hlGen = 0;
  int64_t at = 0;
  syntax::Range open, close;
  bool ok = false;
  bool valid = false;
};

// A closer that typing inserted automatically.
struct autoclose {
  int64_t offset = 0;  // where the closer stands
  int64_t sel = 0;     // the id of the selection that typed the opener
  std::string close;   // the closer's text
};

// An input-method composition range.
struct markRange {
  int64_t start = 0, end = 0;
  friend bool operator==(const markRange&, const markRange&) = default;
};

// A match of the find bar as a byte range.
using diffRange = diff::diffRange;

// The four search options, as set now or as the matches were found with.
struct findOptions {
  bool caseSens = false, wholeWord = false, regex = false, inSelection = false;
  friend bool operator==(const findOptions&, const findOptions&) = default;
};

// One editor's find and replace: what the bar binds, and the matches of the last search with
// what they belong to. The operations are in find.h.
struct finder {
  bool open = false;
  bool replacing = false;  // the replace row is shown
  std::string query;
  std::string replace;  // the replacement text or template
  bool caseSens = false, wholeWord = false, regex = false, inSelection = false;
  std::vector<sel> scope;  // the selections an in-selection search is bound to
  bool focusQuery = false;
  std::string typed;                       // the query as of the last update
  std::vector<diffRange> matches;          // sorted, apart, never empty, at most 100,000
  std::vector<std::vector<int64_t>> subs;  // regex only: each match's group offset pairs
  std::vector<lineSpan> dirty;             // lines edited since the last search
  int current = 0;
  bool stale = true;         // the matches must be searched again from scratch
  uint64_t version = 0;      // the buffer version the matches belong to
  std::string searched;      // the query the matches belong to
  findOptions options;       // the options the matches belong to
  std::optional<Error> err;  // the regular expression's compile error
  std::string lower;         // the text with A-Z lowered, for ASCII queries that ignore case
  uint64_t lowerVer = 0;
  bool scrollTo = false;  // select the match nearest the caret at the next update
  float builtW = 0;
  // Kept between searches of one text: the text as one string, and the compiled pattern of
  // the matches' query and options.
  std::string flat;
  rope::Text flatOf;
  std::optional<Regex> pattern;

  // Keeps the matches through the changes of one sync while they are current.
  void moved(const changeList& changes);
};

struct goToLine {
  bool open = false;
  std::string text;  // the typed target
  bool focus = false;
  double savedY = 0;  // the scroll offsets when the bar opened
  double savedX = 0;
  int preview = -1;  // the line scrolled to as a preview; -1 none
};

// A selection gesture of the pointer.
struct gesture {
  bool active = false;
  int mode = 0;       // 0 characters, 1 words (double click), 2 lines (triple click, gutter), 3 column
  sel origin;         // what the gesture started from, with the id its selection carries
  bool add = false;   // Alt held: the selection joins `others`, the ones there were at the press
  std::vector<sel> others;
  kit::Point colStart;  // content point where a column gesture started
};

// A drag of one of the editor's own scrollbars.
struct scrollbarDrag {
  bool active = false;
  bool horizontal = false;
  float grab = 0;  // from the thumb's start to the pointer, kept for the whole drag
};

// The part of the element under the pointer.
enum region : uint8_t { regionText = 0, regionGutter = 1, regionVBar = 2, regionHBar = 3 };

// The caret's position as a rectangle in document pixels.
struct caretBox {
  bool visible = false;
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const caretBox&, const caretBox&) = default;
};

// A line moved through a change list: lines before a change move by the line delta of the
// changes before them; a line inside a change keeps its distance from the change's first
// line, up to the change's new last line.
int mapLine(int line, const changeList& changes);

// The editor's own messages ("codeEditor" ...), in English and Chinese.
const MessageCatalog& editorMessages();

class Editor {
 public:
  Editor();
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  editor::view view;
  editor::options o;
  Theme theme;
  kit::ScrollbarStyle barStyle;
  std::string locale = "zh-CN";  // the UI locale for the editor's messages
  std::vector<sel> sels;
  int64_t nextID = 0;
  ownerID owner = newOwnerID();  // who made an undo step; unique in the process
  editor::gesture gesture;
  std::optional<Binding> chord;  // the first key of a two-key binding, waiting for the second
  kit::Point pointer;            // the last pointer position of a press or a move
  bool pointerIn = false;
  uint8_t region = regionText;             // under the pointer at the last press or move
  std::pair<int64_t, int64_t> link{0, 0};  // the word shown as a definition link; empty: none
  scrollbarDrag scrollbar;
  textInputClient textInput{*this};  // what input methods edit the text through
  std::deque<std::vector<sel>> selUndo, selRedo;
  std::vector<fold> folds;
  std::vector<markRange> marked;
  bool markedActive = false;
  std::vector<autoclose> autoclosed;
  double scrollY = 0;
  double scrollX = 0;
  int anchorLine = 0;
  double anchorOff = 0;
  uint8_t reveal = revealNone;
  kit::Rect r;  // the element's box of the last layout; width 0: not laid out yet
  double laidW = 0, gutterW = 0, textX = 0, viewH = 0;
  double hbarY = 0;           // y of the horizontal scrollbar in the element
  lineSpan shown{0, 0};       // first and last line of the last paint
  std::pair<double, double> shownY{0, 0};  // the visible band of the last paint, in content y
  double pad = 0;             // extra band around shownY that a fit-content build covers
  double builtViewH = 0;      // viewH when the element was last built
  std::pair<double, double> builtY{0, 0};  // the band the last fit-content build covered
  int64_t builds = 0, paintedBuild = -1;
  std::shared_ptr<diffModel> gitDiff;  // changes against the diff base; none without one
  bool focused = false;
  TimePoint blinkStart{};
  kit::Services services;
  int hoverLine = -1;
  TimePoint frameNow{};
  bool needsBuild = false;
  bool stale = false;
  // Runs in applyEnds between the edit and the sync to it (tests let another writer edit).
  std::function<void()> afterApply;
  bool refocus = false;
  bool wholeWord = false;
  std::vector<int64_t> addStack;  // ids of the carets added above or below, oldest first
  int addDir = 0;                 // -1 up, +1 down: the direction of the current run
  std::vector<sel> larged;        // selections as they were before each growth step
  bracketCache brackets;
  bool toggledWrap = false, toggledNumbers = false;
  std::string suggestion;
  std::shared_ptr<snippetSession> snippet;  // the tab-stop run after a snippet, if one runs
  std::vector<placement> placed;        // the replacement elements of the last build
  std::vector<placement> placeScratch;  // placements of now, to compare with `placed`
  placeScroll placedScroll;             // the scroll offsets `placed` was built at
  editor::finder find;
  editor::goToLine goTo;
  completions complete;
  editor::hover hover;
  std::vector<Diagnostic> diags;  // mapped to view.version, sorted by Start
  redrawHandle watchHandle;       // registered with the buffer: edits ask watchServices for a frame
  kit::Services watchServices;
  kit::AccessibleChildrenFn accessLinesFn;  // a diff side's accessible children, made once
  accessValue accessCache;

  // Applies the options of this frame and attaches the buffer.
  void init(const std::shared_ptr<Buffer>& buffer, const kit::Theme* ui, const editor::options& opts);
  // Forgets everything that belongs to the previous buffer.
  void resetForBuffer();
  int tabSize() const;
  bool hardTabs() const;
  std::string wordChars() const;
  // Brings the view to the buffer's current version and maps every position through the changes.
  void sync();
  // Replaces the selections, keeping the old ones in the selection history.
  void setSels(std::vector<sel> list, uint8_t level);
  // A selection with a fresh id (the new primary) and no goal.
  sel newSel(int64_t anchor, int64_t head);
  std::vector<lineSpan> hiddenSpans() const;
  std::vector<lineSpan> hiddenLines() const;
  // Hands the hidden lines to the geometry; true when they changed.
  bool updateHidden();
  caretBox caretRect(int64_t offset);
  int64_t offsetAt(double x, double y);
  bool overTrailingInlay(double x, double y);
  // The offset n rows down (negative: up) with the goal x; the goal is computed when negative.
  std::pair<int64_t, double> verticalMove(int64_t offset, int n, double goal);
  double scrollMax();
  void setScroll(double y);
  void restoreScroll();
  void doReveal();
  void unfoldLine(int line);
  double gutterWidth();
  std::pair<int, int> visibleLines(double top, double bottom);
  std::string selectedText() const;
  size_t primary() const;
  bool numbersOn() const;
  // The accessible name: the label option, else the message "codeEditor".
  std::string label() const;
  const std::shared_ptr<Buffer>& buf() const { return view.buf; }
  std::string slice(int64_t start, int64_t end) const;
  // Runs fn after a sync, again while the edit pipeline found the view stale; at most 8
  // attempts, then false.
  bool retry(FnRef<bool()> fn);
  // Runs a command; true when it was handled.
  bool run(Command c);
  // Removes the inline suggestion, if one is shown.
  void clearSuggestion();

 private:
  void mapThrough(const changeList& changes, bool findCurrent);
  void resolveScrollbar(const kit::Theme& ui, bool given);

  editor::sharedScroll* joined_ = nullptr;  // the scroll group this editor is a member of
};

}  // namespace kestrava::editor
