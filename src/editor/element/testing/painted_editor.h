#pragma once
// An editor painted into a recording painter, for the paint tests: made from an annotated
// text ("^" carets, "[...]" ranges from anchor to head), laid out with the test shaper (line
// height 20, characters 8 wide), focused, in a 400 x 200 element at the origin. The frame
// time is set by hand; repaint requests are counted.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/core/editor.h"
#include "editor/document/testing/test_util.h"
#include "editor/element/paint_pass.h"
#include "editor/syntax/language.h"
#include "kit/testing/fake_shaper.h"
#include "kit/testing/recording_painter.h"
#include "kit/window.h"

namespace kestrava::editor::testing {

struct repaintLog final : kit::RepaintSink {
  int frames = 0;
  std::vector<TimePoint> repaints;
  void requestFrame() override { ++frames; }
  void requestRepaintAt(TimePoint t) override { repaints.push_back(t); }
};

struct paintedEditor {
  using Op = kit::testing::PaintOp;
  using K = Op::Kind;

  explicit paintedEditor(std::string_view marked, options o = {}, std::string_view file = "") {
    annotated a = annotate(marked);
    b = NewBuffer(a.text);
    if (!file.empty()) b->SetLanguage(syntax::LanguageFor(file));
    for (size_t i = 0; i < themeColors.size(); ++i) th.*themeColors[i] = {uint8_t(10 + i), 0, 0, 255};
    o.theme = &th;
    e.view.sys = &shaper;
    e.init(b, nullptr, o);
    std::vector<sel> list;
    for (int64_t at : a.points) list.push_back(e.newSel(at, at));
    for (auto [from, to] : a.ranges) list.push_back(e.newSel(from, to));
    if (!list.empty()) e.setSels(list, 0);
    e.focused = true;
    e.blinkStart = now;
    e.builtViewH = box.h;
  }

  // One paint at `now`.
  void frame() {
    p.clear();
    log = {};
    p.setContext(&log, {0, 0, box.w, box.h}, 1, now);
    paint(e, p, box);
  }

  std::vector<Op> of(K k) const { return p.of(k); }
  std::vector<Op> fills(kit::Color c) const {
    std::vector<Op> out;
    for (const Op& op : p.ops) {
      if (op.kind == K::FillRect && op.color == c) out.push_back(op);
    }
    return out;
  }
  // The index of the first operation in colour c of kind k, or -1.
  int indexOf(K k, kit::Color c) const {
    for (size_t i = 0; i < p.ops.size(); ++i) {
      if (p.ops[i].kind == k && p.ops[i].color == c) return int(i);
    }
    return -1;
  }

  Theme th;  // every role in a colour of its own
  kit::testing::FakeShaper shaper;
  std::shared_ptr<Buffer> b;
  Editor e;
  kit::testing::RecordingPainter p;
  repaintLog log;
  TimePoint now = TimePoint(std::chrono::hours(1));
  kit::Rect box{0, 0, 400, 200};
};

}  // namespace kestrava::editor::testing
