// The debug page of the bottom panel: the run configuration in use, the session's state and
// its buttons, the evaluate field, the call stack, the goroutines and the variables tree.
#include <algorithm>

#include "app/app.h"
#include "app/run/debug_session.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "look/icons.h"
#include "look/ui_scale.h"
#include "task/trim.h"

namespace kestrava::app {
namespace {

// Goroutine rows listed before the rest is summed up.
constexpr size_t kMaxThreadRows = 100;

}  // namespace

// Drops trailing separators of either kind before looking for the last one, so "/w/proj/" gives
// "proj" and not an empty name. A path made only of separators gives an empty string.
std::string baseName(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t at = path.find_last_of("/\\");
  // Without a separator the path is already the name. Otherwise the name starts one past the
  // separator: in "/w/proj/main.go" it is at 7, so the text from 8 on is "main.go".
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// Needs no frame and reads the session directly. Every state other than kDbgPaused counts as
// running, a session still starting included.
std::string App::debugTabLabel() {
  if (!dbg) return std::string(i18n::T("panel.debug"));
  return std::string(i18n::T(dbg->state == kDbgPaused ? "panel.debugPause" : "panel.debugRun"));
}

void App::debugView(kit::Frame& f) {
  // Holds the session for the whole build of the page. The toolbar's stop button can clear dbg
  // halfway through, while the evaluate row and the details below it still read the session.
  auto s = dbg;
  if (!s) return panelEmpty(f, i18n::T("panel.debug"));
  f.key("debugPage")
      .column([&] {
        debugConfigRow(f);
        debugToolbar(f, s);
        debugEvalRow(f, s);
        // Only the details scroll. The three rows above refuse to shrink, and the zero minimum
        // height lets this part become smaller than its content instead of pushing them out of a
        // low panel.
        f.key("debugScroll")
            .scroll(kit::Axis::Vertical, [&] { debugDetails(f, s); })
            .fillWidth()
            .grow()
            .minHeight(0);
      })
      .fillWidth()
      .fillHeight()
      .minHeight(0);
}

void App::debugConfigRow(kit::Frame& f) {
  f.key("debugConfig")
      .row([&] {
        f.text("配置").fontSize(look::uiText(11)).textColor(th.textMuted);
        std::vector<std::string> names;
        for (const auto& c : cfgs.Configs) names.push_back(c.Name);
        // An empty list has no active entry to ask for, so the default configuration is shown. The
        // copy is taken before the chooser runs: in the frame of a new pick, the text at the end
        // of the row still describes the previous choice.
        const task::runConfig active = cfgs.Configs.empty() ? task::defaultConfig() : activeCfg();
        int pick = int(cfgs.Active);
        if (f.key("cfgPick").dropDown(pick, names, active.Name).changed() && pick >= 0 && pick < int(names.size())) {
          // Names need not be unique: a name always means the first configuration holding it.
          auto first = std::find(names.begin(), names.end(), names[size_t(pick)]);
          // With the names "same", "same", "other", picking index 1 finds index 0, and that is
          // what is stored and saved.
          cfgs.Active = int64_t(first - names.begin());
          saveConfig();
        }
        if (f.key("cfgEdit").plainButton("编辑…").clicked()) OpenRunConfigs();
        f.box().grow();
        // Trimmed only to decide whether there is anything to show. Arguments made of blanks alone
        // appear as the dash, others exactly as they were entered.
        const std::string args(task::trimSpace(active.Args));
        f.text(Sprintf("包 %s · 参数 %s", active.Program, args.empty() ? "—" : active.Args))
            .fontSize(look::uiText(10))
            .textColor(th.textMuted)
            .singleLine();
      })
      .fillWidth()
      .noShrink()
      .padding(2, 8)
      .gap(6)
      .alignItems(kit::Align::Center)
      .border(kit::Insets(0, 0, 1, 0), th.border);
}

void App::debugToolbar(kit::Frame& f, const std::shared_ptr<debugSession>& s) {
  f.key("debugTools")
      .row([&] {
        f.text(s->state).fontSize(look::uiText(11)).textColor(th.textMuted);
        f.box().grow();
        // The words handed to debugStep are request names of the Debug Adapter Protocol, so they
        // must stay as they are: "next" for stepping over, "stepIn", "stepOut". The element keys
        // beside them are separate and local to this row.
        if (look::iconButton(f.key("continue"), "continue", "继续", "继续 F9", th.accent)) debugStep("continue");
        if (look::iconButton(f.key("over"), "over", "步过", "步过 F8", th.textMuted)) debugStep("next");
        if (look::iconButton(f.key("into"), "into", "单步", "单步进入 F7", th.textMuted)) debugStep("stepIn");
        if (look::iconButton(f.key("out"), "out", "跳出", "跳出 Shift+F8", th.textMuted)) debugStep("stepOut");
        if (look::iconButton(f.key("stop"), "stop", "停止", "停止调试 Ctrl+F2", th.danger)) StopDebug();
      })
      .fillWidth()
      .noShrink()
      .padding(2, 8)
      .gap(6)
      .alignItems(kit::Align::Center);
}

void App::debugEvalRow(kit::Frame& f, const std::shared_ptr<debugSession>& s) {
  f.key("debugEval")
      .row([&] {
        f.text("求值").fontSize(look::uiText(11)).textColor(th.textMuted);
        // The field edits the session's own text, so a half-typed expression survives redraws and
        // does not carry over to another session. The Enter key and the button both end in
        // evaluate, which gets nothing but the session.
        kit::TextFieldOptions o;
        o.placeholder = "局部变量名或表达式，回车执行";
        auto field = f.key("evalField")
                         .textField(s->eval, o)
                         .width(240)
                         .fontSize(look::uiText(12))
                         .padding(2, 6)
                         .radius(4)
                         .border(1, th.border)
                         .background(th.background)
                         .accessibleName("求值");
        if (field.submitted()) evaluate(s);
        if (f.key("evalRun").plainButton("执行").clicked()) evaluate(s);
        if (!s->evalOut.empty()) f.text(s->evalOut).fontSize(look::uiText(12)).textColor(th.accent).singleLine();
      })
      .fillWidth()
      .noShrink()
      .padding(2, 8)
      .gap(6)
      .alignItems(kit::Align::Center);
}

void App::debugDetails(kit::Frame& f, const std::shared_ptr<debugSession>& s) {
  // A list of this frame's own, already flattened to the rows to draw. A click handled by varRow
  // may change the session's expansion state while the loop below is still running over it; the
  // new shape shows when the page is next built.
  const std::vector<debugVar> vars = visibleVars(*s);
  f.column([&] {
     if (!s->frames.empty()) {
       f.text("调用栈").fontWeight(700).fontSize(look::uiText(11)).textColor(th.textMuted);
       for (size_t i = 0; i < s->frames.size(); i++) {
         const dap::Frame& fr = s->frames[i];
         f.text(Sprintf("%s  %s:%d", (i == 0 ? "▸ " : "") + fr.Name, baseName(fr.Source.Name), int64_t(fr.Line)))
             .fontSize(12)
             .textColor(i == 0 ? th.text : th.textMuted)
             .singleLine();
       }
       f.box().height(6).noShrink();
     }
     if (!s->threads.empty()) {
       f.text(Sprintf("goroutine（%d，点一条切换）", int64_t(s->threads.size())))
           .fontWeight(700)
           .fontSize(11)
           .textColor(th.textMuted);
       for (size_t i = 0; i < s->threads.size(); i++) {
         // Reached only when there are more rows than the limit. With exactly 100 the loop ends by
         // itself and no note appears; with 150 the note counts 50, while the heading above still
         // says 150.
         if (i == kMaxThreadRows) {
           f.text(Sprintf("…还有 %d 个未列出", int64_t(s->threads.size() - kMaxThreadRows)))
               .fontSize(10)
               .textColor(th.textMuted)
               .singleLine();
           break;
         }
         const dap::Thread& t = s->threads[i];
         const bool current = t.ID == s->thread;
         // Keyed by the goroutine's ID rather than its position, so a row keeps its identity when
         // the list changes between two stops.
         auto row = f.key("t" + std::to_string(t.ID)).button([&] {
           f.text(Sprintf("▸ #%d  %s", int64_t(t.ID), t.Name))
               .fontSize(12)
               .textColor(current ? th.accent : th.text)
               .singleLine();
         });
         row.fillWidth().padding(0, 2).radius(3).justify(kit::Justify::Start).cursor(kit::CursorShape::PointingHand);
         if (current) row.background(th.accent.withAlpha(0.16));
         if (row.clicked()) debugSwitchThread(s, t.ID);
       }
       f.box().height(6).noShrink();
     }
     if (!vars.empty()) {
       f.text("变量").fontWeight(700).fontSize(look::uiText(11)).textColor(th.textMuted);
       for (size_t i = 0; i < vars.size(); i++) {
         // The key set here is taken by the button that varRow creates next, so nothing may be
         // drawn between the two calls. The position serves as key because names can repeat at
         // different levels.
         f.key("v" + std::to_string(i));
         varRow(f, s, vars[i]);
       }
     }
     // Goroutines do not count here: the waiting text can stand below a filled goroutine list as
     // long as there is neither a stack nor a variable.
     if (s->frames.empty() && vars.empty())
       f.text("等待程序暂停…").fontSize(look::uiText(12)).textColor(th.textMuted);
   })
      .fillWidth()
      .padding(2, 10)
      .gap(1);
}

void App::varRow(kit::Frame& f, const std::shared_ptr<debugSession>& s, const debugVar& v) {
  // Looked up with find, since indexing the map would add an entry for every row drawn.
  // HasChildren is tested as well, so a leaf never shows as open, whatever is stored under its
  // Ref.
  const auto on = s->expanded.find(v.Ref);
  const bool open = v.HasChildren && on != s->expanded.end() && on->second;
  const std::string marker = !v.HasChildren ? "  " : open ? "▾ " : "▸ ";
  // Two blanks for each level, then a marker of two characters, blank for a leaf so that names on
  // one level line up. An open variable at depth 1 reads "  ▾ a U = {...}".
  const std::string text = std::string(size_t(2 * v.Depth), ' ') + marker + v.Name + " " + v.Type + " = " + v.Value;
  auto row = f.button([&] { f.text(text).fontSize(look::uiText(12)).textColor(th.text).singleLine(); });
  row.fillWidth().padding(0, 2).justify(kit::Justify::Start);
  if (row.clicked() && v.HasChildren) toggleVar(s, v);
}

}  // namespace kestrava::app
