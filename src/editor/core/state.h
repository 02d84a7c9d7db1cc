#pragma once
// State: the public, per-tab object of the code editor. The workbench starts from a
// default-constructed State, fills the option fields and callbacks from its settings, hands
// it to the editor element every frame, and between frames reads the selection, runs
// commands, scrolls and hands in language-server results. The editor object behind it is
// created on first use. UI thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/commands.h"
#include "editor/core/editor.h"
#include "editor/core/keys.h"
#include "editor/document/buffer.h"
#include "editor/view/completion.h"
#include "editor/view/diagnostic.h"
#include "editor/view/hover.h"
#include "editor/view/inlays.h"
#include "editor/view/marks.h"
#include "kit/text_style.h"
#include "kit/theme.h"

namespace kestrava::editor {

// The primary selection as the workbench sees it.
struct Selection {
  int64_t Anchor = 0;  // where the selection started
  int64_t Head = 0;    // the caret
  bool Empty() const { return Anchor == Head; }
  int64_t Start() const { return Anchor < Head ? Anchor : Head; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

class State {
 public:
  std::shared_ptr<editor::Buffer> Buffer;
  kit::Font Font;
  float LineHeight = 0;
  int TabSize = 0;
  IndentStyle Indent = IndentDefault;
  bool SoftWrap = false;
  int WrapColumn = 0;
  editor::LineNumbers LineNumbers = LineNumbersAbsolute;
  bool ReadOnly = false;
  editor::Whitespace Whitespace = WhitespaceSelection;
  std::vector<int> WrapGuides;
  bool NoIndentGuides = false;
  bool NoScrollPastEnd = false;
  int ScrollMargin = 0;
  bool NoAutoClose = false;
  bool NoFolding = false;
  bool NoActiveLine = false;
  editor::CursorShape CursorShape = CursorBar;
  bool FitContent = false;
  bool KeepScrollbars = false;
  bool NoScrollbars = false;
  kit::ScrollbarStyle Scrollbar{0, 0, 0, 0, {}, {}, {}, {}};  // zeros: unset
  std::string Placeholder;
  std::string Label;
  const editor::Theme* Theme = nullptr;
  std::vector<Binding> Bindings;
  std::shared_ptr<editor::Buffer> DiffBase;
  std::function<void(const CompletionRequest&)> OnCompletion;
  std::function<void(const HoverRequest&)> OnHover;
  Duration HoverDelay{};
  bool NoPointerHover = false;
  std::function<void(int64_t)> OnDefinition;
  bool NoDefinitionClick = false;
  bool NoDefinitionLink = false;
  std::function<void(int)> OnGutterClick;
  std::function<void(kit::MenuBuilder&)> ContextMenu;
  std::vector<GutterMark> GutterMarks;
  std::vector<LineBackground> LineBackgrounds;
  std::vector<TextBackground> TextBackgrounds;
  std::function<bool(const kit::InputEvent&)> OnInput;
  bool NoInputMethod = false;
  std::function<void(kit::Frame&, kit::Element&, FindBar*)> RenderFindBar;
  std::function<void(kit::Frame&, kit::Element&, GoToLineBar*)> RenderGoToLine;
  std::function<void(kit::Frame&, kit::Element&, CompletionMenu*)> RenderCompletions;
  std::function<void(kit::Frame&, kit::Element&, HoverCard*)> RenderHover;

  // Makes the editor object usable and current: a buffer, an initialised editor, synced.
  void ensure();
  // A fresh options record built from the fields above.
  editor::options options() const;

  editor::Selection Selection();
  int64_t Cursor();
  Pos CursorPos();
  // Runs a command (again after a sync when another writer got in between); true when handled.
  bool Run(Command c);
  // One caret at the position, clamped into the text, with a fresh id; centred when off-screen.
  void GoTo(Pos p);
  void ScrollTo(int line);
  void SetScrollY(double y);
  double ScrollY() const { return ed_.scrollY; }
  double LineTop(int line);
  // Replaces the diagnostics; the list belongs to the given buffer version and is mapped to
  // the text the editor shows. A version the change log no longer reaches, or a newer one
  // than the buffer's, leaves the previous diagnostics.
  void SetDiagnostics(uint64_t version, std::vector<Diagnostic> list);
  std::vector<Diagnostic> Diagnostics() const { return ed_.diags; }
  void ShowCompletions(int64_t start, std::vector<Completion> items);
  void ShowHover(int64_t start, int64_t end, std::string text, hoverBuilder build);
  void SetInlays(std::vector<Inlay> list);
  // Shows ranges of the text as something else (replacements.h). The list is sorted by
  // Start and clamped to the text; empty ranges and ranges overlapping an earlier one go.
  void SetReplacements(std::vector<Replacement> list);
  std::vector<Replacement> Replacements() const { return ed_.view.repls; }
  // Shows lines in a font or line height of their own: sorted by line, the first style given
  // for a line kept; each follows its line through edits.
  void SetLineStyles(std::vector<LineStyle> list);

  // The editor object; the element and the editor's own code reach it here.
  Editor& ed() { return ed_; }

 private:
  Editor ed_;
};

}  // namespace kestrava::editor
