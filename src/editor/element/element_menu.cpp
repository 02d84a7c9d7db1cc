// The editor element's context menu: each item runs its command at once.
#include <string_view>

#include "editor/core/commands.h"
#include "editor/element/element.h"
#include "kit/menu.h"

namespace kestrava::editor {

namespace {

// key names the message used as the label; a null key in a list stands for a separator. shortcut
// is only text handed to the menu, so changing it here does not rebind a key.
struct entry {
  const char* key;
  Command cmd;
  const char* shortcut;
};

class menuWriter {
 public:
  menuWriter(Editor& e, kit::MenuBuilder& m) : e_(e), m_(m) {}

  void item(const entry& it, bool enabled = true) {
    // The action gets the editor's address and a copy of the command, not the writer, which is
    // gone once menu returns. The editor must still exist when the item is chosen.
    Editor* e = &e_;
    const Command c = it.cmd;
    m_.item(label(it.key), it.shortcut, enabled, false, [e, c] { e->run(c); });
  }
  void items(std::initializer_list<entry> list) {
    for (const entry& it : list) {
      if (it.key) item(it);
      else m_.separator();
    }
  }
  void submenu(const char* key, FnRef<void(menuWriter&)> fill) {
    // The inner writer wraps the submenu's builder, so its items land there and not in the parent.
    // The callback refers to this call's arguments, so it must run before submenu returns.
    m_.submenu(label(key), [&](kit::MenuBuilder& sub) {
      menuWriter w(e_, sub);
      fill(w);
    });
  }
  void separator() { m_.separator(); }
  std::string label(const char* key) const { return editorMessages().Format(e_.locale, key); }

 private:
  Editor& e_;
  kit::MenuBuilder& m_;
};

// One non-empty selection among several carets is enough; with bare carets alone, splitting into
// lines is disabled.
bool anySelection(const Editor& e) {
  for (const sel& s : e.sels)
    if (!s.empty()) return true;
  return false;
}

}  // namespace

void menu(Editor& e, kit::MenuBuilder& m) {
  menuWriter w(e, m);
  const bool ro = e.o.readOnly;
  if (e.o.onDefinition) {
    w.item({"goToDefinition", Command::GoToDefinition, "F12"});
    w.separator();
  }
  // In a read-only editor cut and paste stay listed but disabled, while toggling comments and the
  // transform submenu are left out altogether.
  w.item({"cut", Command::Cut, "Ctrl+X"}, !ro);
  w.item({"copy", Command::Copy, "Ctrl+C"});
  w.item({"paste", Command::Paste, "Ctrl+V"}, !ro);
  w.separator();
  w.item({"selectAll", Command::SelectAll, "Ctrl+A"});
  if (!ro) w.item({"toggleComment", Command::ToggleComment, "Ctrl+/"});
  w.submenu("selection", [&](menuWriter& s) {
    s.item({"selectNextOccurrence", Command::SelectNext, "Ctrl+D"});
    s.item({"selectAllOccurrences", Command::SelectAllMatches, "Ctrl+Shift+L"});
    s.item({"expandSelection", Command::SelectLarger, ""});
    s.item({"splitIntoLines", Command::SplitSelectionIntoLines, ""}, anySelection(e));
  });
  if (!ro) {
    w.submenu("transform", [](menuWriter& s) {
      s.items({{"upperCase", Command::Uppercase, ""},
               {"lowerCase", Command::Lowercase, ""},
               {"titleCase", Command::TitleCase, ""},
               {"snakeCase", Command::SnakeCase, ""},
               {"kebabCase", Command::KebabCase, ""},
               {"camelCase", Command::CamelCase, ""},
               {"pascalCase", Command::PascalCase, ""},
               {nullptr, Command::None, ""},
               {"sortLines", Command::SortLines, ""},
               {"reverseLines", Command::ReverseLines, ""},
               {"uniqueLines", Command::UniqueLines, ""},
               {"joinLines", Command::JoinLines, ""},
               {"trimTrailingWhitespace", Command::TrimTrailingWhitespace, ""}});
    });
  }
  if (e.o.folding) {
    w.submenu("folding", [](menuWriter& s) {
      s.items({{"fold", Command::Fold, ""},
               {"unfold", Command::Unfold, ""},
               {"foldAll", Command::FoldAll, ""},
               {"unfoldAll", Command::UnfoldAll, ""}});
    });
  }
  if (e.o.contextMenu) {
    // The host's own entries come last and go straight to the builder, so they bring their own
    // labels and actions.
    w.separator();
    e.o.contextMenu(m);
  }
}

}  // namespace kestrava::editor
