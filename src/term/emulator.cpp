/*
 * Wraps libvterm's state layer and keeps the screen contents itself. Bytes given to Feed pass
 * through a stream guard into libvterm, whose callbacks change the pen, the cursor and one of two
 * grids; rows scrolled off the primary grid go to the scroll-back. Snapshot, Text, WordAt and
 * LineAt read both stores through one line numbering. Keys, pastes and mouse events go the other
 * way: libvterm encodes them, and the bytes gather in one output string until TakeOutput collects
 * it.
 */
#include "term/emulator.h"

#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "term/grid.h"
#include "term/scrollback.h"
#include "term/stream_guard.h"

namespace kestrava::term {
namespace {

// ModSuper has no counterpart here and is dropped.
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
  // Needs F1 to F12 to be consecutive in Key: F1 gives function key 1 and F12 gives 12.
  if (k >= Key::F1 && k <= Key::F12) return VTermKey(VTERM_KEY_FUNCTION(int(k) - int(Key::F1) + 1));
  return VTERM_KEY_NONE;
}

// The character a key stands for when Ctrl or Alt turns it into a control sequence.
char32_t keyChar(Key k) {
  // The letter is the lower-case one whatever Shift says. Both ranges rely on consecutive
  // enumerators.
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

// A default colour returns an untouched CellColor, so it stays distinct from an RGB colour that
// happens to look the same.
CellColor cellColor(const VTermState* state, VTermColor c) {
  CellColor out;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return out;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = CellColor::Indexed;
    // The index has to be saved first, because VTermColor is a union and the conversion overwrites
    // it with RGB. c is a copy, so the caller's colour stays indexed.
    out.index = c.indexed.idx;
    vterm_state_convert_color_to_rgb(state, &c);
  } else {
    out.kind = CellColor::Rgb;
  }
  out.r = c.rgb.red, out.g = c.rgb.green, out.b = c.rgb.blue;
  return out;
}

void collectOutput(const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }

Rect rectOf(VTermRect r) { return {r.start_row, r.end_row, r.start_col, r.end_col}; }

// Blank means that no cell holds a character; a space the program wrote counts as content.
bool blankRow(const Row& r) {
  return std::all_of(r.cells.begin(), r.cells.end(), [](const GridCell& g) { return g.ch == 0; });
}

// Characters a double click takes together with letters and digits: paths, URLs, flags.
bool wordChar(char32_t c) {
  if (c == 0 || unicode::IsSpace(c)) return false;
  // The bound on c keeps isalnum within its valid range and the cast to char lossless. Beyond
  // ASCII, every character that is not white space belongs to a word.
  if (c < 0x80 && !std::isalnum(int(c))) return std::string_view("_-./~:@%+#=?&").find(char(c)) != std::string_view::npos;
  return true;
}

}  // namespace

// The state behind the emulator and the callbacks that libvterm runs on it. libvterm holds
// pointers to this object and to output, and grid points at a member, so it must stay at one
// address.
struct Emulator::Impl {
  VTerm* vt = nullptr;
  VTermState* state = nullptr;
  StreamGuard guard;
  std::string guarded;  // the last read as libvterm gets it
  std::string output;
  Grid primary, alt;
  Grid* grid = &primary;
  Scrollback sb{kScrollbackLines};
  Pen pen;
  VTermPos cursor{0, 0};
  bool cursorVisible = true;
  int mouse = VTERM_PROP_MOUSE_NONE;
  // Counts the Feed calls that got bytes past the guard; Snapshot hands the number out.
  uint64_t fed = 0;
  // The last glyph put, while no cursor move came after it (but the one to its own cell at
  // the end of a text that filled the row): a glyph at the next row's start is then a wrap.
  bool glyphOpen = false;
  // Meaningful only while glyphOpen is set.
  int glyphRow = 0, glyphCol = 0;

  Impl(int rows, int cols) : primary(rows, cols), alt(rows, cols) {}

  void push(Row& r) { sb.push(r); }
  // Gives an empty function on the alternate screen, so its scrolled rows do not enter the
  // scroll-back.
  std::function<void(Row&)> pusher() {
    if (grid != &primary) return nullptr;
    return [this](Row& r) { push(r); };
  }
  int64_t firstLine() const { return int64_t(sb.dropped()); }
  int64_t screenLine() const { return firstLine() + int64_t(sb.size()); }
  // The row of line n: the grid's own or one made from the scroll-back in tmp; null outside.
  const Row* lineRow(int64_t n, Row& tmp) const {
    // A row from the scroll-back lives in tmp, so the returned pointer is good only until tmp is
    // used again or goes out of scope.
    const int64_t i = n - firstLine();
    if (i < 0) return nullptr;
    if (i < int64_t(sb.size())) {
      sb.rowAt(size_t(i), tmp);
      return &tmp;
    }
    const int64_t r = i - int64_t(sb.size());
    return r < grid->rows() ? &grid->row(int(r)) : nullptr;
  }
  int64_t lastLine() const { return screenLine() + grid->rows() - 1; }

  // Appends combining marks to the last glyph, after the ones it already has. The final slot stays
  // zero, and marks that no longer fit are dropped.
  void addMarks(std::string_view utf8) {
    if (utf8.empty()) return;
    Row& r = grid->row(glyphRow);
    GridCell& g = r.touch(glyphCol);
    char32_t more[Cell::MaxChars] = {};
    int n = 0;
    if (const Marks* old = g.marked ? r.marksAt(glyphCol) : nullptr)
      while (n < Cell::MaxChars - 1 && old->more[n]) more[n] = old->more[n], ++n;
    for (size_t i = 0; i < utf8.size() && n < Cell::MaxChars - 1;) {
      const utf8::Decoded d = utf8::DecodeRune(utf8, i);
      more[n++] = d.rune;
      i += size_t(d.size);
    }
    g.marked = true;
    r.setMarks(glyphCol, more);
  }

  static Impl& of(void* user) { return *static_cast<Impl*>(user); }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    Impl& m = of(user);
    // A glyph that follows directly at column 0 of the next row shows an automatic wrap. In 80
    // columns, a glyph at row 3, column 79 and then one at row 4, column 0 marks row 3 as wrapped.
    // A line break from the program moves the cursor in between and so clears glyphOpen.
    if (m.glyphOpen && pos.col == 0 && pos.row == m.glyphRow + 1) m.grid->row(m.glyphRow).wrapped = true;
    if (info->protected_cell) {
      // Protection belongs to this glyph alone, so it goes into a copy and the pen stays
      // unchanged.
      Pen p = m.pen;
      p.flags |= PenProtected;
      m.grid->put(pos.row, pos.col, info->chars, info->width, p);
    } else {
      m.grid->put(pos.row, pos.col, info->chars, info->width, m.pen);
    }
    m.glyphOpen = true;
    m.glyphRow = pos.row, m.glyphCol = pos.col;
    return 1;
  }
  static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
    Impl& m = of(user);
    m.cursor = pos;
    m.cursorVisible = visible != 0;
    if (m.glyphOpen && (pos.row != m.glyphRow || pos.col != m.glyphCol)) m.glyphOpen = false;
    return 1;
  }
  static int scrollrect(VTermRect rect, int down, int right, void* user) {
    Impl& m = of(user);
    if (m.glyphOpen && m.glyphRow >= rect.start_row && m.glyphRow < rect.end_row) {
      // The remembered glyph moves with its row. On 24 rows, a wrap on the bottom row 23 scrolls
      // by 1 and puts the glyph on row 22; the next one at row 23, column 0 is then still seen as
      // a wrap. Without this, wraps at the bottom of the screen would be missed.
      m.glyphRow -= down;
      if (right != 0 || m.glyphRow < rect.start_row || m.glyphRow >= rect.end_row) m.glyphOpen = false;
    }
    m.grid->scroll(rectOf(rect), down, right, m.pen.blank(), m.pusher());
    return 1;
  }
  static int erase(VTermRect rect, int selective, void* user) {
    Impl& m = of(user);
    m.grid->erase(rectOf(rect), selective != 0, m.pen.blank());
    return 1;
  }
  static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
    Impl& m = of(user);
    auto flag = [&](uint8_t f, bool on) { m.pen.flags = uint8_t(on ? (m.pen.flags | f) : (m.pen.flags & ~f)); };
    switch (attr) {
      case VTERM_ATTR_BOLD: flag(PenBold, val->boolean); break;
      // libvterm gives the underline style as a number; all styles end up as the same flag.
      case VTERM_ATTR_UNDERLINE: flag(PenUnderline, val->number != 0); break;
      case VTERM_ATTR_ITALIC: flag(PenItalic, val->boolean); break;
      case VTERM_ATTR_REVERSE: flag(PenReverse, val->boolean); break;
      case VTERM_ATTR_STRIKE: flag(PenStrike, val->boolean); break;
      case VTERM_ATTR_FOREGROUND: m.pen.fg = cellColor(m.state, val->color); break;
      case VTERM_ATTR_BACKGROUND: m.pen.bg = cellColor(m.state, val->color); break;
      default: break;
    }
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    Impl& m = of(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: m.cursorVisible = val->boolean != 0; break;
      case VTERM_PROP_MOUSE: m.mouse = val->number; break;
      case VTERM_PROP_ALTSCREEN:
        // A full-screen program's screen starts empty and keeps nothing when it ends.
        m.grid = val->boolean ? &m.alt : &m.primary;
        if (val->boolean) m.alt.clear(m.pen.blank());
        m.glyphOpen = false;
        break;
      default: break;
    }
    // libvterm keeps a new property value only if this callback returns non-zero, so a zero would
    // block the switch to the alternate screen.
    return 1;
  }
  // Runs inside vterm_set_size. libvterm adds delta to its cursor position, so each row the
  // content moves must be counted there. Rows move to or from the scroll-back only while the
  // primary screen is shown.
  static int resize(int rows, int cols, VTermPos* delta, void* user) {
    Impl& m = of(user);
    m.glyphOpen = false;
    const bool onPrimary = m.grid == &m.primary;
    const int oldRows = m.primary.rows();
    if (onPrimary && rows < oldRows) {
      // Rows that would fall off the bottom lift the screen into the scroll-back instead,
      // down to the cursor's row.
      int r = oldRows - 1;
      while (r >= rows && blankRow(m.primary.row(r)) && r != m.cursor.row) --r;
      // From 24 to 20 rows with the cursor on row 23, lift is 4 and the cursor goes to row 19.
      // With the cursor on row 5 and only blank rows below row 19, lift is 0 and the blank rows
      // are simply cut. This has to come before the grid shrinks, or the rows would be gone.
      if (const int lift = r + 1 - rows; lift > 0) {
        m.primary.scroll({0, oldRows, 0, m.primary.cols()}, lift, 0, Pen{}, m.pusher());
        delta->row -= lift;
      }
    }
    // The hidden grid is resized as well, so that both fit when the program switches.
    m.primary.resize(rows, cols);
    m.alt.resize(rows, cols);
    if (onPrimary && rows > oldRows) {
      // The newest lines of the scroll-back come down into the rows gained.
      for (int k = oldRows; k < rows; ++k) {
        Row r;
        if (!m.sb.pop(r, cols)) break;
        // Opens row 0 for the popped line. The newest line comes first and is pushed down by older
        // ones, which keeps their order. Going from 20 to 24 rows with two saved lines moves the
        // cursor down by 2 and leaves two new rows at the bottom.
        m.primary.scroll({0, rows, 0, cols}, -1, 0, Pen{}, nullptr);
        std::swap(m.primary.row(0), r);
        ++delta->row;
      }
    }
    return 1;
  }
};

Emulator::Emulator(int rows, int cols) : impl_(std::make_unique<Impl>(rows, cols)) {
  Impl& m = *impl_;
  m.vt = vterm_new(rows, cols);
  vterm_set_utf8(m.vt, 1);
  vterm_output_set_callback(m.vt, collectOutput, &m.output);
  m.state = vterm_obtain_state(m.vt);
  // libvterm keeps the pointer to this table, so it must outlive every emulator; static storage
  // sees to that. Callbacks not set here are null.
  static const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = Impl::putglyph;
    c.movecursor = Impl::movecursor;
    c.scrollrect = Impl::scrollrect;
    c.erase = Impl::erase;
    c.setpenattr = Impl::setpenattr;
    c.settermprop = Impl::settermprop;
    c.resize = Impl::resize;
    return c;
  }();
  vterm_state_set_callbacks(m.state, &callbacks, &m);
  // The reset already runs callbacks, which use m.state and the grids, so it comes last.
  vterm_state_reset(m.state, 1);
}

// The state belongs to vt and is freed with it.
Emulator::~Emulator() { vterm_free(impl_->vt); }

// The guard may give out nothing for a read; then neither the terminal nor the fed count changes.
void Emulator::Feed(std::string_view bytes) {
  Impl& m = *impl_;
  m.guarded.clear();
  m.guard.Push(bytes, m.guarded);
  if (m.guarded.empty()) return;
  std::string_view rest = m.guarded;
  if (m.glyphOpen) {
    // libvterm puts marks that start a read on the glyph before only when the cursor
    // moved past it, not at a full row's end: there they are ours to add.
    const size_t marks = LeadingMarks(rest);
    m.addMarks(rest.substr(0, marks));
    rest.remove_prefix(marks);
  }
  if (!rest.empty()) vterm_input_write(m.vt, rest.data(), rest.size());
  ++m.fed;
}

void Emulator::Resize(int rows, int cols) {
  // The grids are not touched here; libvterm calls back into Impl::resize, which changes them.
  // Sizes of zero or less are ignored.
  if (rows > 0 && cols > 0 && (rows != Rows() || cols != Cols())) vterm_set_size(impl_->vt, rows, cols);
}

int Emulator::Rows() const { return impl_->grid->rows(); }
int Emulator::Cols() const { return impl_->grid->cols(); }

// Copies the visible rows, back lines up from the live screen. The alternate screen has no
// history, so back becomes 0 there.
void Emulator::Snapshot(Screen& out, int back) const {
  const Impl& m = *impl_;
  const bool alt = m.grid == &m.alt;
  out.rows = m.grid->rows(), out.cols = m.grid->cols();
  out.scrollback = alt ? 0 : int(m.sb.size());
  out.back = std::clamp(back, 0, out.scrollback);
  out.topLine = m.screenLine() - out.back;
  out.cells.resize(size_t(out.rows) * size_t(out.cols));
  Row tmp;
  for (int r = 0; r < out.rows; ++r) {
    const Row* row = m.lineRow(out.topLine + r, tmp);
    Cell* cells = &out.cells[size_t(r) * size_t(out.cols)];
    for (int c = 0; c < out.cols; ++c) {
      if (row) row->toCell(c, cells[c]);
      else cells[c] = Cell{};
    }
    // A right half must follow its left one, and a left half have its right one.
    for (int c = 0; c < out.cols; ++c) {
      // Saved rows can have another width than the screen, which may cut a wide character in two.
      // A left half without its partner becomes narrow, a lone right half an empty cell.
      if (cells[c].width == 2 && (c + 1 == out.cols || cells[c + 1].width != 0)) cells[c].width = 1;
      if (cells[c].width == 0 && (c == 0 || cells[c - 1].width != 2)) cells[c] = Cell{};
    }
  }
  // Scrolling back moves the live screen down in the view: row 5 appears at row 15 with back at
  // 10. Once it passes the last row, the cursor is hidden.
  out.cursorRow = m.cursor.row + out.back;
  out.cursorCol = m.cursor.col;
  out.cursorVisible = m.cursorVisible && out.cursorRow < out.rows;
  out.altScreen = alt;
  out.mouse = m.mouse != VTERM_PROP_MOUSE_NONE;
  out.fed = m.fed;
}

// The end column is exclusive, and the two positions may come in either order. Lines outside the
// stored range are cut off.
std::string Emulator::Text(CellPos from, CellPos to) const {
  const Impl& m = *impl_;
  if (to < from) std::swap(from, to);
  from.line = std::max(from.line, m.firstLine());
  to.line = std::min(to.line, m.lastLine());
  std::string out;
  Row tmp;
  for (int64_t n = from.line; n <= to.line; ++n) {
    const Row* row = m.lineRow(n, tmp);
    if (!row) continue;
    const int c0 = n == from.line ? from.col : 0;
    const int c1 = std::min(n == to.line ? to.col : m.grid->cols(), m.grid->cols());
    const size_t start = out.size();
    size_t written = start;  // the end of the last cell the program wrote
    for (int c = c0; c < c1; ++c) {
      const GridCell g = row->at(c);
      if (g.width == 0) continue;
      if (g.ch == 0) {
        // Unwritten cells become blanks to keep the columns apart; those at the end of a row are
        // removed below.
        out += ' ';
        continue;
      }
      utf8::AppendRune(out, g.ch);
      if (g.marked)
        if (const Marks* mk = row->marksAt(c))
          for (char32_t ch : mk->more)
            if (ch) utf8::AppendRune(out, ch);
      written = out.size();
    }
    // A wrapped row joins the next without a line feed and keeps the blanks the program wrote. Its
    // unwritten tail goes: a wide character that did not fit in the last column leaves that cell
    // empty, and it must not show up as a space inside the text.
    const bool joins = row->wrapped && n < to.line;
    if (joins) {
      out.resize(written);  // only the cells nothing was written to
      continue;
    }
    while (out.size() > start && out.back() == ' ') out.pop_back();
    if (n < to.line) out += '\n';
  }
  return out;
}

// Returns a range on one row with an exclusive end; it does not follow a wrap. A line that is not
// stored gives an empty range at p.
std::pair<CellPos, CellPos> Emulator::WordAt(CellPos p) const {
  const Impl& m = *impl_;
  Row tmp;
  const Row* row = m.lineRow(p.line, tmp);
  if (!row) return {p, p};
  const int cols = m.grid->cols();
  // Maps the right half of a wide character to its left half, which holds the character. The
  // search to the right therefore takes in both halves.
  auto base = [&](int c) { return row->at(c).width == 0 && c > 0 ? c - 1 : c; };
  auto word = [&](int c) { return wordChar(row->at(base(c)).ch); };
  int c0 = base(std::clamp(p.col, 0, cols - 1));
  // Outside a word just the one character is selected, two cells if it is wide.
  if (!word(c0)) return {{p.line, c0}, {p.line, c0 + (row->at(c0).width == 2 ? 2 : 1)}};
  int c1 = c0;
  while (c0 > 0 && word(c0 - 1)) c0 = base(c0 - 1);
  while (c1 + 1 < cols && word(c1 + 1)) ++c1;
  return {{p.line, c0}, {p.line, c1 + 1}};
}

std::pair<CellPos, CellPos> Emulator::LineAt(CellPos p) const {
  const Impl& m = *impl_;
  Row tmp;
  // The flag on row n says that it continues in n + 1. Hence the search upwards asks the row
  // before, and the one downwards the row itself.
  auto wraps = [&](int64_t n) {
    const Row* r = m.lineRow(n, tmp);
    return r && r->wrapped;
  };
  int64_t first = p.line, last = p.line;
  while (first > m.firstLine() && wraps(first - 1)) --first;
  while (last < m.lastLine() && wraps(last)) ++last;
  return {{first, 0}, {last, m.grid->cols()}};
}

// libvterm writes the opening bracket only if the program has turned bracketed paste on, so growth
// of the output shows the mode. The end marker is searched for again after each removal, because
// cutting one out can join the pieces around it into another.
void Emulator::Paste(std::string_view utf8) {
  Impl& m = *impl_;
  const size_t before = m.output.size();
  vterm_keyboard_start_paste(m.vt);
  const bool bracketed = m.output.size() > before;
  std::string text;
  for (size_t i = 0; i < utf8.size();) {
    const utf8::Decoded d = utf8::DecodeRune(utf8, i);
    i += size_t(d.size);
    const char32_t c = d.rune;
    // The carriage return is skipped and the line feed after it becomes the Enter, so "a\r\nb" is
    // sent as "a\rb".
    if (c == '\r' && i < utf8.size() && utf8[i] == '\n') continue;  // one Enter for a line break
    if (c == '\n' || c == '\r') {
      text += '\r';
      continue;
    }
    // Unbracketed, a pasted control character would act as a typed one.
    const bool control = (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c < 0xA0);
    if (control && !bracketed) continue;
    utf8::AppendRune(text, c);
  }
  // The paste cannot end its brackets early.
  if (bracketed)
    for (size_t at; (at = text.find("\x1b[201~")) != std::string::npos;) text.erase(at, 6);
  m.output += text;
  // Must follow the text, since it writes the closing bracket.
  vterm_keyboard_end_paste(m.vt);
}

void Emulator::MouseMove(int row, int col, Mods mods) { vterm_mouse_move(impl_->vt, row, col, vtermMods(mods)); }

void Emulator::MouseButton(int button, bool pressed, Mods mods) {
  vterm_mouse_button(impl_->vt, button, pressed, vtermMods(mods));
}

size_t Emulator::ScrollbackBytes() const { return impl_->sb.bytes(); }

// False means that nothing was sent and the caller may use the key otherwise. A plain letter
// returns false, as its character comes in through Text; Ctrl with C goes to libvterm as 'c' and
// leaves as byte 0x03.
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

// Output holds libvterm's replies to queries from the program as well as encoded input, so it
// needs collecting after Feed too. Each byte is handed out once.
std::string Emulator::TakeOutput() { return std::exchange(impl_->output, {}); }

}  // namespace kestrava::term
