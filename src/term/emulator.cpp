#include "term/emulator.h"

#include <vterm.h>

#include <utility>

#include "base/utf8.h"

namespace kestrava::term {
namespace {

VTermModifier vtermMods(Mods m) {
  int v = VTERM_MOD_NONE;
  if (m & ModShift) v |= VTERM_MOD_SHIFT;
  if (m & ModAlt) v |= VTERM_MOD_ALT;
  if (m & ModCtrl) v |= VTERM_MOD_CTRL;
  return VTermModifier(v);
}

// The terminal keys that are no characters.
VTermKey vtermKey(Key k) {
  switch (k) {
    case Key::Enter: return VTERM_KEY_ENTER;
    case Key::Tab: return VTERM_KEY_TAB;
    case Key::Backspace: return VTERM_KEY_BACKSPACE;
    case Key::Escape: return VTERM_KEY_ESCAPE;
    case Key::Up: return VTERM_KEY_UP;
    case Key::Down: return VTERM_KEY_DOWN;
    case Key::Left: return VTERM_KEY_LEFT;
    case Key::Right: return VTERM_KEY_RIGHT;
    case Key::Insert: return VTERM_KEY_INS;
    case Key::Delete: return VTERM_KEY_DEL;
    case Key::Home: return VTERM_KEY_HOME;
    case Key::End: return VTERM_KEY_END;
    case Key::PageUp: return VTERM_KEY_PAGEUP;
    case Key::PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
  }
  if (k >= Key::F1 && k <= Key::F12) return VTermKey(VTERM_KEY_FUNCTION(int(k) - int(Key::F1) + 1));
  return VTERM_KEY_NONE;
}

// The character a key stands for when Ctrl or Alt turns it into a control sequence.
char32_t keyChar(Key k) {
  if (k >= Key::A && k <= Key::Z) return char32_t('a' + (int(k) - int(Key::A)));
  if (k >= Key::D0 && k <= Key::D9) return char32_t('0' + (int(k) - int(Key::D0)));
  switch (k) {
    case Key::Space: return ' ';
    case Key::Minus: return '-';
    case Key::Equal: return '=';
    case Key::Comma: return ',';
    case Key::Period: return '.';
    case Key::Slash: return '/';
    case Key::Semicolon: return ';';
    case Key::Quote: return '\'';
    case Key::LeftBracket: return '[';
    case Key::RightBracket: return ']';
    case Key::Backslash: return '\\';
    case Key::Backquote: return '`';
    default: return 0;
  }
}

CellColor cellColor(const VTermScreen* screen, VTermColor c) {
  CellColor out;
  if ((VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))) return out;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = CellColor::Indexed;
    out.index = c.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &c);
  } else {
    out.kind = CellColor::Rgb;
  }
  out.r = c.rgb.red, out.g = c.rgb.green, out.b = c.rgb.blue;
  return out;
}

// How many bytes at the end of s begin a UTF-8 character that is not complete yet.
size_t incompleteTail(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const unsigned char b = static_cast<unsigned char>(s[s.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

void collectOutput(const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }

}  // namespace

struct Emulator::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string output;
  std::string partial;  // the start of a character whose rest comes with the next read
  VTermPos cursor{0, 0};
  bool cursorVisible = true;

  static int moveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->cursor = pos;
    self->cursorVisible = visible != 0;
    return 1;
  }
  static int setProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Impl*>(user)->cursorVisible = val->boolean != 0;
    return 1;
  }
};

Emulator::Emulator(int rows, int cols) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.vt = vterm_new(rows, cols);
  vterm_set_utf8(m.vt, 1);
  vterm_output_set_callback(m.vt, collectOutput, &m.output);
  m.screen = vterm_obtain_screen(m.vt);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.movecursor = Impl::moveCursor;
    c.settermprop = Impl::setProp;
    return c;
  }();
  vterm_screen_set_callbacks(m.screen, &callbacks, &m);
  vterm_screen_enable_altscreen(m.screen, 1);
  vterm_screen_reset(m.screen, 1);
}

Emulator::~Emulator() { vterm_free(impl_->vt); }

void Emulator::Feed(std::string_view bytes) {
  // libvterm would show each piece of a split character as a replacement character.
  Impl& m = *impl_;
  std::string joined;
  if (!m.partial.empty()) {
    joined = std::exchange(m.partial, {});
    joined.append(bytes);
    bytes = joined;
  }
  const size_t tail = incompleteTail(bytes);
  m.partial.assign(bytes.substr(bytes.size() - tail));
  bytes.remove_suffix(tail);
  if (!bytes.empty()) vterm_input_write(m.vt, bytes.data(), bytes.size());
}

void Emulator::Resize(int rows, int cols) {
  if (rows > 0 && cols > 0 && (rows != Rows() || cols != Cols())) vterm_set_size(impl_->vt, rows, cols);
}

int Emulator::Rows() const {
  int rows, cols;
  vterm_get_size(impl_->vt, &rows, &cols);
  return rows;
}

int Emulator::Cols() const {
  int rows, cols;
  vterm_get_size(impl_->vt, &rows, &cols);
  return cols;
}

void Emulator::Snapshot(Screen& out) const {
  const Impl& m = *impl_;
  vterm_get_size(m.vt, &out.rows, &out.cols);
  out.cells.assign(size_t(out.rows) * size_t(out.cols), Cell{});
  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.cols; ++c) {
      VTermScreenCell v;
      if (!vterm_screen_get_cell(m.screen, {r, c}, &v)) continue;
      Cell& cell = out.cells[size_t(r) * size_t(out.cols) + size_t(c)];
      for (int i = 0; i < Cell::MaxChars && v.chars[i] != 0 && v.chars[i] != char32_t(-1); ++i) cell.chars[i] = v.chars[i];
      cell.width = uint8_t(v.width < 1 ? 1 : v.width);
      cell.bold = v.attrs.bold, cell.italic = v.attrs.italic, cell.underline = v.attrs.underline != 0;
      cell.reverse = v.attrs.reverse, cell.strike = v.attrs.strike;
      cell.fg = cellColor(m.screen, v.fg);
      cell.bg = cellColor(m.screen, v.bg);
      if (cell.width == 2 && c + 1 < out.cols) {
        // The right half belongs to this character.
        Cell& half = out.cells[size_t(r) * size_t(out.cols) + size_t(c + 1)];
        half = cell;
        half.chars[0] = 0;
        half.width = 0;
        ++c;
      }
    }
  }
  out.cursorRow = m.cursor.row;
  out.cursorCol = m.cursor.col;
  out.cursorVisible = m.cursorVisible;
}

bool Emulator::Key(kestrava::Key k, Mods mods) {
  if (mods & ModSuper) return false;
  if (VTermKey key = vtermKey(k); key != VTERM_KEY_NONE) {
    vterm_keyboard_key(impl_->vt, key, vtermMods(mods));
    return true;
  }
  // A character key sends something of its own only with Ctrl or Alt; Ctrl with Shift is
  // left to the workbench's shortcuts.
  const bool ctrl = mods & ModCtrl, alt = mods & ModAlt;
  if (!(ctrl || alt) || (ctrl && (mods & ModShift))) return false;
  const char32_t c = keyChar(k);
  if (c == 0) return false;
  vterm_keyboard_unichar(impl_->vt, uint32_t(c), vtermMods(Mods(mods & ~ModShift)));
  return true;
}

void Emulator::Text(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const utf8::Decoded d = utf8::DecodeRune(utf8, i);
    vterm_keyboard_unichar(impl_->vt, uint32_t(d.rune), VTERM_MOD_NONE);
    i += size_t(d.size);
  }
}

std::string Emulator::TakeOutput() { return std::exchange(impl_->output, {}); }

}  // namespace kestrava::term
