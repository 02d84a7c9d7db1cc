/*
 * Turns key presses into editor commands. Two fixed tables hold the default bindings, and
 * DefaultBindings copies one of them and adds the fold-level sequences. For each press pressKey
 * asks keymap::lookup, which searches the user's bindings before the defaults and reports a
 * binding, the start of a two-key sequence, or nothing. Between the two keys of a sequence the
 * only state is the first key, kept in the caller's chord variable, so the same variable has to be
 * passed for each press.
 */
#include "editor/core/keys.h"

#include <initializer_list>
#include <utility>

namespace kestrava::editor {

namespace {

using K = Key;
using X = Command;
// Modifiers are bits that the rows combine with |. A row reads: first modifiers and key, second
// modifiers and key, command. K::None as the second key marks a binding of a single press.
constexpr Mods S = ModShift, C = ModCtrl, A = ModAlt, M = ModSuper;

// The fixed part of each table; DefaultBindings appends the fold-level sequences.
constexpr Binding pcTable[] = {
    {0, K::Left, 0, K::None, X::MoveLeft},
    {0, K::Right, 0, K::None, X::MoveRight},
    {0, K::Up, 0, K::None, X::MoveUp},
    {0, K::Down, 0, K::None, X::MoveDown},
    {C, K::Left, 0, K::None, X::MoveWordLeft},
    {C, K::Right, 0, K::None, X::MoveWordRight},
    {A, K::Left, 0, K::None, X::MoveSubwordLeft},
    {A, K::Right, 0, K::None, X::MoveSubwordRight},
    {0, K::Home, 0, K::None, X::MoveLineStart},
    {0, K::End, 0, K::None, X::MoveLineEnd},
    {C, K::Home, 0, K::None, X::MoveDocStart},
    {C, K::End, 0, K::None, X::MoveDocEnd},
    {0, K::PageUp, 0, K::None, X::MovePageUp},
    {0, K::PageDown, 0, K::None, X::MovePageDown},
    {C | S, K::Backslash, 0, K::None, X::MoveToBracket},
    {S, K::Left, 0, K::None, X::SelectLeft},
    {S, K::Right, 0, K::None, X::SelectRight},
    {S, K::Up, 0, K::None, X::SelectUp},
    {S, K::Down, 0, K::None, X::SelectDown},
    {C | S, K::Left, 0, K::None, X::SelectWordLeft},
    {C | S, K::Right, 0, K::None, X::SelectWordRight},
    {A | S, K::Left, 0, K::None, X::SelectSmaller},
    {A | S, K::Right, 0, K::None, X::SelectLarger},
    {S, K::Home, 0, K::None, X::SelectLineStart},
    {S, K::End, 0, K::None, X::SelectLineEnd},
    {C | S, K::Home, 0, K::None, X::SelectDocStart},
    {C | S, K::End, 0, K::None, X::SelectDocEnd},
    {S, K::PageUp, 0, K::None, X::SelectPageUp},
    {S, K::PageDown, 0, K::None, X::SelectPageDown},
    {C, K::A, 0, K::None, X::SelectAll},
    {C, K::L, 0, K::None, X::SelectLine},
    {C, K::D, 0, K::None, X::SelectNext},
    {C | S, K::L, 0, K::None, X::SelectAllMatches},
    {C | A, K::Up, 0, K::None, X::AddCursorAbove},
    {C | A, K::Down, 0, K::None, X::AddCursorBelow},
    {C, K::U, 0, K::None, X::UndoSelection},
    {C | S, K::U, 0, K::None, X::RedoSelection},
    {0, K::Escape, 0, K::None, X::Cancel},
    {C, K::Z, 0, K::None, X::Undo},
    {C | S, K::Z, 0, K::None, X::Redo},
    {C, K::Y, 0, K::None, X::Redo},
    {C, K::X, 0, K::None, X::Cut},
    {C, K::C, 0, K::None, X::Copy},
    {C, K::V, 0, K::None, X::Paste},
    {S, K::Delete, 0, K::None, X::Cut},
    {C, K::Insert, 0, K::None, X::Copy},
    {S, K::Insert, 0, K::None, X::Paste},
    {0, K::Backspace, 0, K::None, X::Backspace},
    {S, K::Backspace, 0, K::None, X::Backspace},
    {0, K::Delete, 0, K::None, X::Delete},
    {C, K::Backspace, 0, K::None, X::DeleteWordLeft},
    {C, K::Delete, 0, K::None, X::DeleteWordRight},
    {A, K::Backspace, 0, K::None, X::DeleteSubwordLeft},
    {A, K::Delete, 0, K::None, X::DeleteSubwordRight},
    {C | S, K::Backspace, 0, K::None, X::DeleteToLineStart},
    {C | S, K::Delete, 0, K::None, X::DeleteToLineEnd},
    {C | S, K::K, 0, K::None, X::DeleteLine},
    {0, K::Enter, 0, K::None, X::Newline},
    {S, K::Enter, 0, K::None, X::Newline},
    {C, K::Enter, 0, K::None, X::NewlineBelow},
    {C | S, K::Enter, 0, K::None, X::NewlineAbove},
    {A, K::Up, 0, K::None, X::MoveLinesUp},
    {A, K::Down, 0, K::None, X::MoveLinesDown},
    {A | S, K::Up, 0, K::None, X::DuplicateLinesUp},
    {A | S, K::Down, 0, K::None, X::DuplicateLinesDown},
    {C, K::J, 0, K::None, X::JoinLines},
    {C, K::RightBracket, 0, K::None, X::Indent},
    {C, K::LeftBracket, 0, K::None, X::Outdent},
    {0, K::Tab, 0, K::None, X::Tab},
    {S, K::Tab, 0, K::None, X::Backtab},
    {C, K::Slash, 0, K::None, X::ToggleComment},
    {C | S, K::A, 0, K::None, X::ToggleBlockComment},
    {C | S, K::LeftBracket, 0, K::None, X::Fold},
    {C | S, K::RightBracket, 0, K::None, X::Unfold},
    {C, K::K, C, K::L, X::ToggleFold},
    {C, K::K, C, K::D0, X::FoldAll},
    {C, K::K, C, K::J, X::UnfoldAll},
    {C, K::K, C, K::LeftBracket, X::FoldRecursive},
    {C, K::K, C, K::RightBracket, X::UnfoldRecursive},
    {C, K::F, 0, K::None, X::Find},
    {C, K::H, 0, K::None, X::FindReplace},
    {0, K::F3, 0, K::None, X::FindNext},
    {S, K::F3, 0, K::None, X::FindPrevious},
    {C, K::E, 0, K::None, X::UseSelectionForFind},
    {C | A, K::L, 0, K::None, X::FindInSelection},
    {C, K::G, 0, K::None, X::GoToLine},
    {C, K::Up, 0, K::None, X::ScrollLineUp},
    {C, K::Down, 0, K::None, X::ScrollLineDown},
    {0, K::F12, 0, K::None, X::GoToDefinition},
    {C, K::Space, 0, K::None, X::ShowCompletions},
    {C, K::K, C, K::I, X::ShowHover},
    {A, K::F5, 0, K::None, X::NextHunk},
    {A | S, K::F5, 0, K::None, X::PreviousHunk},
    {C | A, K::Z, 0, K::None, X::RevertHunk},
    {A, K::Z, 0, K::None, X::ToggleSoftWrap},
};

// Used when the primary modifier is ModSuper. Ctrl and Super are separate bits here, so Ctrl+K can
// cut to the line end while Super+K only begins sequences. The second press has modifiers of its
// own: soft wrap is Super+K and then a plain Z. A row binding Super+K alone would make every
// sequence in this table unreachable, because lookup prefers the single press.
constexpr Binding macTable[] = {
    {0, K::Left, 0, K::None, X::MoveLeft},
    {0, K::Right, 0, K::None, X::MoveRight},
    {0, K::Up, 0, K::None, X::MoveUp},
    {0, K::Down, 0, K::None, X::MoveDown},
    {C, K::B, 0, K::None, X::MoveLeft},
    {C, K::F, 0, K::None, X::MoveRight},
    {C, K::P, 0, K::None, X::MoveUp},
    {C, K::N, 0, K::None, X::MoveDown},
    {A, K::Left, 0, K::None, X::MoveWordLeft},
    {A, K::Right, 0, K::None, X::MoveWordRight},
    {C | A, K::Left, 0, K::None, X::MoveSubwordLeft},
    {C | A, K::Right, 0, K::None, X::MoveSubwordRight},
    {M, K::Left, 0, K::None, X::MoveLineStart},
    {0, K::Home, 0, K::None, X::MoveLineStart},
    {C, K::A, 0, K::None, X::MoveLineStart},
    {M, K::Right, 0, K::None, X::MoveLineEnd},
    {0, K::End, 0, K::None, X::MoveLineEnd},
    {C, K::E, 0, K::None, X::MoveLineEnd},
    {M, K::Up, 0, K::None, X::MoveDocStart},
    {M, K::Home, 0, K::None, X::MoveDocStart},
    {M, K::Down, 0, K::None, X::MoveDocEnd},
    {M, K::End, 0, K::None, X::MoveDocEnd},
    {C, K::Up, 0, K::None, X::MoveParagraphUp},
    {C, K::Down, 0, K::None, X::MoveParagraphDown},
    {0, K::PageUp, 0, K::None, X::MovePageUp},
    {0, K::PageDown, 0, K::None, X::MovePageDown},
    {M | S, K::Backslash, 0, K::None, X::MoveToBracket},
    {C, K::M, 0, K::None, X::MoveToBracket},
    {S, K::Left, 0, K::None, X::SelectLeft},
    {S, K::Right, 0, K::None, X::SelectRight},
    {S, K::Up, 0, K::None, X::SelectUp},
    {S, K::Down, 0, K::None, X::SelectDown},
    {A | S, K::Left, 0, K::None, X::SelectWordLeft},
    {A | S, K::Right, 0, K::None, X::SelectWordRight},
    {C | A | S, K::Left, 0, K::None, X::SelectSubwordLeft},
    {C | A | S, K::Right, 0, K::None, X::SelectSubwordRight},
    {M | S, K::Left, 0, K::None, X::SelectLineStart},
    {S, K::Home, 0, K::None, X::SelectLineStart},
    {M | S, K::Right, 0, K::None, X::SelectLineEnd},
    {S, K::End, 0, K::None, X::SelectLineEnd},
    {M | S, K::Up, 0, K::None, X::SelectDocStart},
    {M | S, K::Home, 0, K::None, X::SelectDocStart},
    {M | S, K::Down, 0, K::None, X::SelectDocEnd},
    {M | S, K::End, 0, K::None, X::SelectDocEnd},
    {C | S, K::Up, 0, K::None, X::SelectParagraphUp},
    {C | S, K::Down, 0, K::None, X::SelectParagraphDown},
    {S, K::PageUp, 0, K::None, X::SelectPageUp},
    {S, K::PageDown, 0, K::None, X::SelectPageDown},
    {M, K::A, 0, K::None, X::SelectAll},
    {M, K::L, 0, K::None, X::SelectLine},
    {M, K::D, 0, K::None, X::SelectNext},
    {M | C, K::D, 0, K::None, X::SelectPrevious},
    {M | S, K::L, 0, K::None, X::SelectAllMatches},
    {M, K::F2, 0, K::None, X::SelectAllMatches},
    {M | A, K::Up, 0, K::None, X::AddCursorAbove},
    {M | A, K::Down, 0, K::None, X::AddCursorBelow},
    {C | S, K::Right, 0, K::None, X::SelectLarger},
    {M | C, K::Right, 0, K::None, X::SelectLarger},
    {C | S, K::Left, 0, K::None, X::SelectSmaller},
    {M | C, K::Left, 0, K::None, X::SelectSmaller},
    {M, K::U, 0, K::None, X::UndoSelection},
    {M | S, K::U, 0, K::None, X::RedoSelection},
    {0, K::Escape, 0, K::None, X::Cancel},
    {M, K::Z, 0, K::None, X::Undo},
    {M | S, K::Z, 0, K::None, X::Redo},
    {M, K::X, 0, K::None, X::Cut},
    {M, K::C, 0, K::None, X::Copy},
    {M, K::V, 0, K::None, X::Paste},
    {0, K::Backspace, 0, K::None, X::Backspace},
    {S, K::Backspace, 0, K::None, X::Backspace},
    {C, K::H, 0, K::None, X::Backspace},
    {0, K::Delete, 0, K::None, X::Delete},
    {C, K::D, 0, K::None, X::Delete},
    {A, K::Backspace, 0, K::None, X::DeleteWordLeft},
    {C, K::W, 0, K::None, X::DeleteWordLeft},
    {A, K::Delete, 0, K::None, X::DeleteWordRight},
    {C | A, K::Backspace, 0, K::None, X::DeleteSubwordLeft},
    {C | A, K::Delete, 0, K::None, X::DeleteSubwordRight},
    {M, K::Backspace, 0, K::None, X::DeleteToLineStart},
    {M, K::Delete, 0, K::None, X::DeleteToLineEnd},
    {C, K::K, 0, K::None, X::CutToLineEnd},
    {M | S, K::K, 0, K::None, X::DeleteLine},
    {0, K::Enter, 0, K::None, X::Newline},
    {S, K::Enter, 0, K::None, X::Newline},
    {M, K::Enter, 0, K::None, X::NewlineBelow},
    {M | S, K::Enter, 0, K::None, X::NewlineAbove},
    {A, K::Up, 0, K::None, X::MoveLinesUp},
    {A, K::Down, 0, K::None, X::MoveLinesDown},
    {A | S, K::Up, 0, K::None, X::DuplicateLinesUp},
    {A | S, K::Down, 0, K::None, X::DuplicateLinesDown},
    {C, K::J, 0, K::None, X::JoinLines},
    {C, K::T, 0, K::None, X::Transpose},
    {M, K::RightBracket, 0, K::None, X::Indent},
    {M, K::LeftBracket, 0, K::None, X::Outdent},
    {0, K::Tab, 0, K::None, X::Tab},
    {S, K::Tab, 0, K::None, X::Backtab},
    {M, K::Slash, 0, K::None, X::ToggleComment},
    {M, K::K, M, K::Slash, X::ToggleBlockComment},
    {M | A, K::LeftBracket, 0, K::None, X::Fold},
    {M | A, K::RightBracket, 0, K::None, X::Unfold},
    {M, K::K, M, K::L, X::ToggleFold},
    {M, K::K, M, K::D0, X::FoldAll},
    {M, K::K, M, K::J, X::UnfoldAll},
    {M, K::K, M, K::LeftBracket, X::FoldRecursive},
    {M, K::K, M, K::RightBracket, X::UnfoldRecursive},
    {M, K::F, 0, K::None, X::Find},
    {M | A, K::F, 0, K::None, X::FindReplace},
    {M | S, K::H, 0, K::None, X::FindReplace},
    {M, K::G, 0, K::None, X::FindNext},
    {M | S, K::G, 0, K::None, X::FindPrevious},
    {M, K::E, 0, K::None, X::UseSelectionForFind},
    {M | A, K::L, 0, K::None, X::FindInSelection},
    {C, K::G, 0, K::None, X::GoToLine},
    {C, K::L, 0, K::None, X::ScrollCursorCenter},
    {C, K::PageUp, 0, K::None, X::ScrollLineUp},
    {C, K::PageDown, 0, K::None, X::ScrollLineDown},
    {0, K::F12, 0, K::None, X::GoToDefinition},
    {C, K::Space, 0, K::None, X::ShowCompletions},
    {M, K::K, M, K::I, X::ShowHover},
    {M, K::F8, 0, K::None, X::NextHunk},
    {M | S, K::F8, 0, K::None, X::PreviousHunk},
    {M | A, K::Z, 0, K::None, X::RevertHunk},
    {M, K::K, 0, K::Z, X::ToggleSoftWrap},
    {M, K::Semicolon, 0, K::None, X::ToggleLineNumbers},
};

// Compares the whole modifier set, not just the bits a row asks for: Ctrl+Shift+L does not match a
// row for Ctrl+L. It looks at the first press only, so rows of sequences match here too.
bool matches(const Binding& b, Mods mods, Key key) { return b.Mods == mods && b.Key == key; }

}  // namespace

// Any primary other than ModSuper gets the Ctrl table, and its fold-level sequences use Ctrl as
// well, so the fixed and the added rows agree. The caller gets its own vector and can change it
// without touching the tables.
std::vector<Binding> DefaultBindings(Mods primary) {
  std::span<const Binding> fixed = pcTable;
  if (primary == ModSuper) fixed = macTable;
  Mods p = primary == ModSuper ? ModSuper : ModCtrl;
  std::vector<Binding> out(fixed.begin(), fixed.end());
  // primary+K, then primary+n folds every region at level n.
  for (int n = 1; n <= 9; n++) {
    // Relies on the nine fold-level commands having consecutive values: n = 3 gives FoldLevel1 +
    // 2. Zero is left out of the loop because both tables already bind it as the second key of
    // FoldAll.
    out.push_back({p, Key::K, p, DigitKey(n), Command(uint16_t(Command::FoldLevel1) + n - 1)});
  }
  return out;
}

// The result has three forms: a binding to run, pending set when the key begins a sequence, or
// neither when nothing matches. The method changes no state; remembering the first key is left to
// pressKey.
keyMatch keymap::lookup(const std::optional<Binding>& pendingChord, Mods mods, Key key) const {
  if (pendingChord) {
    // The second key is looked up in both lists, whichever of them began the sequence. If the user
    // adds Ctrl+K Ctrl+B, the default Ctrl+K Ctrl+L still works; for the same two keys the user's
    // row wins because its list comes first.
    for (auto list : {user, defaults}) {
      for (const Binding& b : list) {
        // Rows for a single press are left out by the ThenKey test, so the second key can only
        // complete a real sequence and never falls back to its own single binding.
        if (b.ThenKey != Key::None && matches(b, pendingChord->Mods, pendingChord->Key) &&
            b.ThenMods == mods && b.ThenKey == key) {
          return {b, false};
        }
      }
    }
    return {};
  }
  // The lists are tried in order and the first with any match decides. A user's single Ctrl+K
  // therefore keeps all the default Ctrl+K sequences from starting.
  for (auto list : {user, defaults}) {
    bool starts = false;
    for (const Binding& b : list) {
      if (!matches(b, mods, key)) continue;
      // A single press wins over sequences with the same first key in its list, even when the
      // sequences come earlier.
      if (b.ThenKey == Key::None) return {b, false};
      // Only noted for now, since a later row of this list may still bind the key alone.
      starts = true;
    }
    // A sequence in this list hides single chords of later lists.
    if (starts) return {std::nullopt, true};
  }
  return {};
}

// Returns true when the key is used up and false when the caller may pass it on. For example,
// Ctrl+K is stored in chord and returns true; Ctrl+L then runs ToggleFold, while a plain X runs
// nothing but is still swallowed.
bool pressKey(std::optional<Binding>& chord, const keymap& km, Mods mods, Key key, commandRunner run) {
  if (key == Key::None) return false;  // no logical key: the chord keeps waiting
  // The chord is emptied before the lookup and before any command runs, so a sequence ends after
  // its second key whatever that key does, and the command does not find a stale chord.
  std::optional<Binding> first = std::exchange(chord, std::nullopt);
  keyMatch m = km.lookup(first, mods, key);
  // The second key is consumed whether or not it completes a sequence, and the runner's answer is
  // ignored. Otherwise a mistyped second key could end up as text. This also holds for Escape:
  // after Ctrl+K it only drops the chord, as no default sequence has it as the second key. The
  // true passed to run marks the command as coming from a sequence.
  if (first) {
    if (m.binding && m.binding->Command != Command::None) run(m.binding->Command, true);
    return true;
  }
  if (m.binding) {
    // A row with Command::None turns a key off: as the user's list is searched first, it hides the
    // default binding, and the key passes on. For other commands the runner's answer decides
    // whether the key is consumed.
    return m.binding->Command != Command::None && run(m.binding->Command, false);
  }
  if (m.pending) {
    // Only the first press is stored; lookup reads just these two fields of the pending chord. The
    // key counts as used although no command has run yet.
    chord = Binding{.Mods = mods, .Key = key};
    return true;
  }
  return false;
}

}  // namespace kestrava::editor
