#pragma once
// Internals shared by the kit's implementation files: the element tree of a pass, the
// kept per-element state and the window core. Not for use outside src/kit.
#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/element.h"
#include "kit/field_state.h"
#include "kit/frame.h"
#include "kit/key_hold.h"
#include "kit/text_cache.h"
#include "kit/window.h"

namespace kestrava::kit::detail {

inline constexpr uint32_t NoNode = std::numeric_limits<uint32_t>::max();
inline constexpr float Unset = std::numeric_limits<float>::quiet_NaN();
inline constexpr float Unbounded = std::numeric_limits<float>::infinity();

enum class Kind : uint8_t { Box, Text, Button, Divider, Scroll, Grid, Layer, Popup, Modal, Card, Field };
enum class ButtonLook : uint8_t { Unstyled, Primary, Plain };

enum Flag : uint32_t {
  FClip = 1u << 0,
  FSingleLine = 1u << 1,
  FWrap = 1u << 2,
  FFocusable = 1u << 3,
  FNoFocusRing = 1u << 4,
  FKeepFocus = 1u << 5,
  FPassThrough = 1u << 6,
  FShield = 1u << 7,
  FDisabled = 1u << 8,
  FScrollbars = 1u << 9,
  FPointer = 1u << 10,  // takes pointer presses
  FScrollIntoView = 1u << 11,
  FFillW = 1u << 12,
  FFillH = 1u << 13,
  FAlignSelf = 1u << 14,
  FTextColor = 1u << 15,
  FCursor = 1u << 16,
  FIcon = 1u << 17,  // a picture painted in the text colour
  FSelectable = 1u << 18,
  FDraggable = 1u << 19,    // asked dragged: a press that moves far becomes a drag
  FAbsChildren = 1u << 20,  // some child is placed absolutely
  FZChildren = 1u << 21,    // some child has a z-index
  FWhole = 1u << 22,        // a pop-up that fits the window is moved into it, not cut
};

// Events waiting for an element's queries; each is reported once.
enum EventBit : uint8_t { EClick = 1, ERightClick = 2, EDoubleClick = 4, EChanged = 8, ESubmitted = 16 };

// A value moving to its target (Element::animate).
struct Animation {
  std::string key;
  int channels = 1;
  float from[4] = {}, to[4] = {}, now[4] = {};
  TimePoint start{};
  Duration duration{};
  Easing easing = Easing::Default;
};

// What every frame reads and writes comes first, so that an unchanged element touches
// one cache line of its state (a frame visits thousands of them in no memory order).
struct KeptState {
  uint64_t seen = 0;       // frame number of the last build
  uint32_t node = NoNode;  // its index in the tree that built it last
  bool disabled = false;   // at the last layout: what the user saw and clicked
  bool hovered = false, pressed = false, dragging = false;
  Rect rect;
  uint8_t events = 0;
  TextSlot texts[3];  // text elements: unwrapped, wrapped, cut with an ellipsis
  Point dragDelta;
  uint64_t outsideReported = 0;  // frame in which pressedOutside was reported
  // scroll containers
  Point scroll, scrollMax;
  Size viewport, content;
  int thumbDrag = -1;                 // axis of a thumb drag in progress, -1 for none
  float thumbGrab = 0;                // where the thumb was taken, from its start
  std::optional<float> thumbTo;       // offset asked for by the drag, applied when the container is built
  std::unique_ptr<FieldState> field;  // text fields
  std::vector<Animation> animations;
  std::any user;
};

struct Node {
  ElementId id = 0;
  uint32_t parent = NoNode, first = NoNode, last = NoNode, next = NoNode, prev = NoNode;
  uint32_t count = 0;  // children built so far (position keys)
  Kind kind = Kind::Box;
  ButtonLook look = ButtonLook::Unstyled;
  Axis dir = Axis::Vertical;
  Align alignItems = Align::Stretch, alignSelf = Align::Stretch;
  Justify justify = Justify::Start;
  TextAlign textAlign = TextAlign::Start;
  CursorShape cursor = CursorShape::Arrow;
  uint32_t flags = 0;
  float width = Unset, height = Unset;
  float minW = Unset, maxW = Unbounded, minH = Unset, maxH = Unbounded;  // unset min: automatic
  float grow = 0, shrink = 1, gap = 0;
  Insets padding, margin;
  int32_t absIdx = -1, shadowIdx = -1, fontIdx = -1, drawIdx = -1, handlerIdx = -1, menuIdx = -1,
          accessIdx = -1, accessChildrenIdx = -1;
  Role role = Role::None;
  int16_t z = 0;                 // z-index among the siblings
  uint32_t accessStates = 0;     // access:: bits set by the builder (selected, checked)
  std::string_view accessName;  // in the tree's text store
  float fontSize = Unset;
  int fontWeight = -1;
  Color background, borderColor, textColor;
  Insets borderW{0};
  float radius = 0;
  std::string_view text;             // in the tree's text store
  const std::string* key = nullptr;  // explicit string key, for inspection
  TextInputClient* textInput = nullptr;
  ScrollState* boundScroll = nullptr;
  // In Tree::images and Tree::transforms.
  int32_t imageIdx = -1, transformIdx = -1;
  uint32_t anchor = NoNode;  // pop-ups
  Corner anchorCorner = Corner::TopLeft, popupCorner = Corner::TopLeft;
  KeptState* st = nullptr;
  uint32_t lastIdx = NoNode;  // the same element in the last tree, when it was built there
  // computed by layout
  int32_t rfont = -1;  // resolved font
  Color rtext;         // resolved text colour
  Rect rect;
  float minContent = Unset, maxContent = Unset;  // intrinsic border-box widths
  float atFor = Unset, atHeight = 0;             // content height at border-box width atFor
  float leastFor = Unset, leastHeight = 0;       // min-content height at border-box width leastFor
  float rowFor = Unset;                          // a row's children's widths at this inner width
  uint32_t rowAt = 0;                            // are in Layouter::rows from here
  LayoutPtr shaped;                              // the text shaped at shapedWrap
  float shapedWrap = Unset;
  LayoutPtr para;  // the text as painted (maybe cut with an ellipsis)
};

// The node's rectangle inside its border: absolute children are placed and clipping
// elements clip there.
inline Rect PaddingBox(const Node& n) {
  const Insets& b = n.borderW;
  return {n.rect.x + b.left, n.rect.y + b.top, std::max(0.f, n.rect.w - b.horizontal()),
          std::max(0.f, n.rect.h - b.vertical())};
}

// Texts of one tree's elements, copied into blocks that never move.
class TextStore {
 public:
  std::string_view add(std::string_view s);
  void clear();

 private:
  static constexpr size_t Block = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;  // texts longer than a block
  size_t block_ = 0, used_ = 0;                 // the block being filled and its use
};

// One pass's element tree. Node 0 is the window root, node 1 the overlay layer.
struct Tree {
  TextStore texts;
  std::vector<Node> nodes;
  std::vector<Absolute> absolutes;
  std::vector<Shadow> shadows;
  std::vector<Image> images;
  std::vector<ElementTransform> transforms;
  std::vector<TextStyle> fonts;
  std::vector<DrawFn> draws;
  std::vector<InputHandler> handlers;
  std::vector<MenuFn> menus;
  std::vector<AccessibleFn> accessibles;
  std::vector<AccessibleChildrenFn> accessChildren;
  std::vector<std::unique_ptr<std::string>> keys;
  uint64_t shaperGen = 0;  // the shaper's generation at layout
  void clear();
};

// The children of n in painting order: by z-index, equal ones in building order.
inline void ChildrenInZOrder(const Tree& t, const Node& n, std::vector<uint32_t>& out) {
  out.clear();
  for (uint32_t ch = n.first; ch != NoNode; ch = t.nodes[ch].next) out.push_back(ch);
  if (n.flags & FZChildren)
    std::stable_sort(out.begin(), out.end(), [&t](uint32_t a, uint32_t b) { return t.nodes[a].z < t.nodes[b].z; });
}

// A raw event on its way to raw handlers during the first view pass.
struct Delivery {
  InputEvent ev;                 // window coordinates
  std::vector<ElementId> chain;  // target first, then its ancestors
  bool pointer = false;          // only chain[0]'s raw handler may take it
  bool consumed = false;
  // A key-down's index of the text input that the same key typed: consuming the key
  // drops its text too, so a bound key does not also insert it.
  int32_t typed = -1;
};

// Marks d, one of ds, consumed, with the text its key typed.
inline void Consume(std::vector<Delivery>& ds, Delivery& d) {
  d.consumed = true;
  if (d.typed >= 0) ds[size_t(d.typed)].consumed = true;
}

class ServicesCore {
 public:
  void redraw();
  void redrawAt(TimePoint t);
  void post(std::function<void()> fn);
  void postAfter(Duration d, std::function<void()> fn);
  void setWakeup(std::function<void()> fn);
  void setClock(const Clock& clock);
  // The window is gone: what is queued is dropped, and so is what is posted later.
  void close();
  void wake();
  // UI thread: takes the queued closures (then the delayed ones due at now, in the order
  // they fall due) and the redraw flag and deadline.
  std::vector<std::function<void()>> takePosted(TimePoint now);
  bool takeRedraw(TimePoint now);
  bool due(TimePoint now) const;
  std::optional<TimePoint> deadline() const;

 private:
  struct Delayed {
    TimePoint at;
    std::function<void()> fn;
  };
  bool dueLocked(TimePoint now) const;

  mutable std::mutex mu_;
  std::vector<std::function<void()>> queue_;
  std::vector<Delayed> delayed_;  // by time, ties in call order
  bool redraw_ = false, closed_ = false;
  std::optional<TimePoint> at_;
  std::function<void()> wakeup_;
  const Clock* clock_ = &SystemClock();
};

// What the view passes of one frame share: the frame's own clock and pass count.
struct FrameState {
  uint64_t number = 0;
  Size size;
  float scale = 1;
  TimePoint time{};
  int pass = 0, lastPasses = 0;
  bool reported = false;  // a query reported an event in this pass
  bool hadFrame = false, paintOnlyWanted = false;
  std::optional<TimePoint> repaintAt;
};

// Building the element tree: the trees, the kept state by id and the open containers.
struct BuildState {
  Tree tree, last;  // the tree being built and the last complete one
  std::unordered_map<ElementId, KeptState> states;
  std::vector<uint32_t> stack;  // open containers while building
  std::optional<std::string> pendingKey;
  std::optional<int64_t> pendingIntKey;
  size_t seenCount = 0;  // states seen in this frame
  int64_t shift = 0;     // index in the last tree minus index in this one, at the last miss
  TextCache texts;       // shaped texts of text elements
#ifndef NDEBUG
  std::unordered_map<ElementId, uint32_t> builtIds;  // ids built in this pass, by node
#endif
};

struct MenuState;  // menu_state.h

// Input as routed between frames: pointer, focus, hover and this frame's deliveries.
struct InputState {
  std::optional<Point> pointerPos;
  Mods mods = 0;
  // Held at this frame's last press or release: a click's modifiers, even when their keys
  // were let go before the frame ran.
  Mods clickMods = 0;
  ElementId focused = 0;              // 0: none
  std::vector<ElementId> focusChain;  // focused element and its ancestors
  FocusMark beforePress;              // the focus just before the latest press
  ElementId pressLeft = 0;            // and where that press left it
  ElementId pressedId = 0;            // capture while the primary button is held
  std::vector<ElementId> hoverChain;
  std::vector<Point> presses;  // this frame's presses (window coordinates)
  std::vector<Delivery> deliveries;
  ElementId topModal = 0, lastTopModal = 0;
  // A focus request from behind the modal of the last frame, settled at the pass's end.
  struct FocusRequest {
    ElementId id = 0;
    std::vector<ElementId> chain;
  };
  std::optional<FocusRequest> focusBehindModal;
  std::optional<ElementId> contextMenuFor;
  CursorShape cursor = CursorShape::Arrow;
  std::vector<ElementId> touched;  // states given events or drag steps in this frame
  Point pressAt;                   // where the primary button went down
  bool focusVisible = false;       // the focus moved by keyboard since the last press
  ElementId spaceArmed = 0;        // a button Space went down on, activated when it comes up
  std::vector<KeyUp> keyUps;       // this frame's key releases
  TimePoint restSince{};           // the pointer's last move: tooltips wait for it to rest
  bool restBroken = true;          // a press or leave since then hides tooltips
  // The open context menu.
  std::shared_ptr<MenuState> menu;
};

struct WindowCore {
  ViewFn view;
  Shaper* shaper;
  std::shared_ptr<ServicesCore> services = std::make_shared<ServicesCore>();
  std::string locale = "zh-CN";  // the program's default UI language
  bool active = true;
  Theme theme = DarkTheme();
  RepaintSink* sink = nullptr;

  FrameState frame;
  BuildState build;
  InputState input;

  KeptState& stateFor(ElementId id);
  void see(KeptState& s) {
    if (s.seen != frame.number) s.seen = frame.number, build.seenCount++;
  }
  uint32_t addNode(Kind k);       // a child of the open container, id from key or position
  uint32_t addLayerNode(Kind k);  // a node of the overlay layer, id from the building position
  void open(uint32_t i) { build.stack.push_back(i); }
  void close() { build.stack.pop_back(); }
  Node& node(uint32_t i) { return build.tree.nodes[i]; }
  void mark() { frame.reported = true; }
};

// Implemented in routing.cpp, layout.cpp and paint.cpp.
void ProcessEvents(WindowCore& c, std::vector<InputEvent>& events);
void DeliverRaw(WindowCore& c, uint32_t node);       // raw handler just set on the node
void DeliverBuiltins(WindowCore& c, uint32_t node);  // scroll and context-menu behaviour
void UpdateHover(WindowCore& c);
// A text field's input of the first view pass: keys, text, edit actions and pointer
// events for it. Answers whether it submitted (Enter).
bool DeliverField(WindowCore& c, uint32_t node, FieldState& f);
// After the first view pass: Tab and Shift+Tab move the focus, Enter and Space activate
// the focused button, when no element took the key. Answers whether anything happened.
bool KeyboardBuiltins(WindowCore& c);
void Layout(WindowCore& c);
void PaintTree(WindowCore& c, Painter& p);
int HitChain(const Tree& t, Point p, std::vector<uint32_t>& chain);  // root..deepest
// A window point in the untransformed coordinates of node i (its and its ancestors'
// transformations undone), by the rectangles of the last layout.
Point UntransformedPoint(const Tree& t, uint32_t i, Point p);
// The scrollbar of a scroll container with scrollbars when its content overflows.
std::optional<ScrollbarRecord> ScrollbarOf(const WindowCore& c, const Node& n);

}  // namespace kestrava::kit::detail
