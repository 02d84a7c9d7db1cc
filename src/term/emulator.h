#pragma once
// The terminal emulator: an xterm-compatible screen (libvterm's state layer over our own
// store of rows and scroll-back) fed with what a program prints, and the keyboard and mouse
// side that turns keys, text, pastes and pointer actions into the bytes a program in a
// terminal expects (following the modes the program set, such as application cursor keys,
// bracketed paste or mouse reports).
//
// Thread contract: none of its own; one thread at a time (Terminal guards it with its mutex).
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/keycodes.h"
#include "term/screen.h"

namespace kestrava::term {

// Lines kept above the screen.
inline constexpr int kScrollbackLines = 10000;

class Emulator {
 public:
  Emulator(int rows, int cols);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // What the program printed, in pieces of any size: the screen does not depend on where
  // the pieces were cut.
  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);
  int Rows() const;
  int Cols() const;
  // The screen into out (its storage is reused), scrolled back by back lines (clamped to
  // the scroll-back there is; none on the alternate screen).
  void Snapshot(Screen& out, int back = 0) const;

  // The text of the cells [from, to) as shown: a wide character once, the blanks at the end
  // of each line dropped, lines joined by "\n" unless a line wraps into the next.
  std::string Text(CellPos from, CellPos to) const;
  // The word at p ([from, to)), or the single cell when p is on none.
  std::pair<CellPos, CellPos> WordAt(CellPos p) const;
  // The whole line at p, with the rows it wraps over.
  std::pair<CellPos, CellPos> LineAt(CellPos p) const;

  // A key with modifiers: false for a key the terminal does not send (then nothing is
  // added), such as a plain letter, whose character comes as text.
  bool Key(Key k, Mods mods);
  // Typed or committed text, character by character.
  void Text(std::string_view utf8);
  // Pasted text: bracketed when the program asked for it, else without control characters.
  void Paste(std::string_view utf8);
  // Pointer actions for a program that asked for mouse reports (screen row and column;
  // buttons 1 to 3, 4 and 5 the wheel).
  void MouseMove(int row, int col, Mods mods);
  void MouseButton(int button, bool pressed, Mods mods);
  // The bytes for the program made by the calls above, and the emulator's answers to the
  // program's queries, since the last call.
  std::string TakeOutput();

  // Memory the scroll-back holds, roughly.
  size_t ScrollbackBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::term
