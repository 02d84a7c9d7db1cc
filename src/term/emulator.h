#pragma once
// The terminal emulator: an xterm-compatible screen (libvterm's screen layer) fed with what a
// program prints, and the keyboard side that turns keys and text into the bytes a program in
// a terminal expects (following the modes the program set, such as application cursor keys).
//
// Thread contract: none of its own; one thread at a time (Terminal guards it with its mutex).
#include <memory>
#include <string>
#include <string_view>

#include "base/keycodes.h"
#include "term/screen.h"

namespace kestrava::term {

class Emulator {
 public:
  Emulator(int rows, int cols);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // What the program printed; a character split between two calls is put together.
  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);
  int Rows() const;
  int Cols() const;
  // The visible screen into out (its storage is reused).
  void Snapshot(Screen& out) const;

  // A key with modifiers: false for a key the terminal does not send (then nothing is
  // added), such as a plain letter, whose character comes as text.
  bool Key(Key k, Mods mods);
  // Typed or committed text, character by character.
  void Text(std::string_view utf8);
  // The bytes for the program made by Key and Text, and the emulator's answers to the
  // program's queries, since the last call.
  std::string TakeOutput();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::term
