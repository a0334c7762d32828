// The ANSI interpreter: plays a screen file's bytes onto the screen model the
// way an 80-column DOS screen with ANSI.SYS showed them.
//
// Text: printable bytes and the control bytes not named below draw their
// CP437 glyph and move right (wrapping at once past column 80, scrolling
// below the last row). CR, LF, BS, TAB and BEL act as on DOS.
//
// Control sequences follow the CSI grammar: ESC [, parameter bytes
// 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E. The
// cursor moves (A-D, H, f, s, u), the erases (J, K), the colours (m) and the
// wrap and iCE modes (h, l) are acted on; any other well-formed sequence is
// used up and ignored. A byte that breaks the grammar ends the sequence: what
// was read of it is dropped and the byte itself is taken as text (an ESC
// starts a new sequence), so no text after a broken sequence is lost.
//
// ESC followed by anything but '[' is dropped and the byte after it is taken
// as text: two-byte escapes have no meaning on ANSI.SYS, and art that holds
// one keeps its text this way.
#include "console/ansi_interpreter.h"

#include <algorithm>

namespace console {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

// SGR colours come in ANSI order; the screen keeps DOS order.
Colour dos_colour(int ansi) { return kDosAnsiOrder[static_cast<std::size_t>(ansi)]; }

// Puts the screen's own colours back however play() ends.
class ScreenColoursKept {
 public:
  explicit ScreenColoursKept(Screen& screen)
      : screen_(screen), fg_(screen.foreground()), bg_(screen.background()),
        blink_(screen.blink()) {}
  ~ScreenColoursKept() {
    screen_.set_foreground(fg_);
    screen_.set_background(bg_);
    screen_.set_blink(blink_);
  }
  ScreenColoursKept(const ScreenColoursKept&) = delete;
  ScreenColoursKept& operator=(const ScreenColoursKept&) = delete;

 private:
  Screen& screen_;
  Colour fg_;
  Colour bg_;
  bool blink_;
};

}  // namespace

void AnsiInterpreter::play(Screen& screen, std::string_view bytes) {
  const ScreenColoursKept kept(screen);
  apply_colours(screen);
  for (char ch : bytes) take_byte(screen, static_cast<std::uint8_t>(ch));
}

// --- Parsing ----------------------------------------------------------------

void AnsiInterpreter::take_byte(Screen& screen, std::uint8_t b) {
  switch (state_) {
    case State::Text:
      take_text_byte(screen, b);
      break;
    case State::Escape:
      state_ = State::Text;
      if (b == '[') {
        start_sequence();
        state_ = State::Csi;
      } else {
        take_text_byte(screen, b);
      }
      break;
    case State::Csi:
      take_csi_byte(screen, b);
      break;
  }
}

void AnsiInterpreter::take_text_byte(Screen& screen, std::uint8_t b) {
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  switch (b) {
    case kEscape: state_ = State::Escape; break;
    case '\r': screen.move_cursor(row, 1); break;
    case '\n': screen.line_feed(); break;
    case '\b': screen.move_cursor(row, column - 1); break;
    // Tab stops stand at columns 1, 9, 17, ... 73; past the last one the
    // cursor stops at the last column.
    case '\t': screen.move_cursor(row, ((column - 1) / 8 + 1) * 8 + 1); break;
    case 0x07: screen.beep(); break;
    default: screen.put_glyph(b, wrap_); break;
  }
}

void AnsiInterpreter::start_sequence() {
  private_marker_ = 0;
  seen_parameter_ = false;
  seen_intermediate_ = false;
  unusable_ = false;
  parameter_count_ = 0;
  parameters_.fill(0);
}

void AnsiInterpreter::take_csi_byte(Screen& screen, std::uint8_t b) {
  if (is_parameter_byte(b) && !seen_intermediate_) {
    take_parameter_byte(b);
  } else if (is_intermediate_byte(b)) {
    seen_intermediate_ = true;
  } else if (is_final_byte(b)) {
    state_ = State::Text;
    perform(screen, b);
  } else {
    // Broken: drop the sequence, keep the byte.
    state_ = State::Text;
    take_text_byte(screen, b);
  }
}

void AnsiInterpreter::take_parameter_byte(std::uint8_t b) {
  const bool first = !seen_parameter_;
  seen_parameter_ = true;
  if (first && b >= '<') {
    private_marker_ = b;
    return;
  }
  if (parameter_count_ == 0) parameter_count_ = 1;
  if (b >= '0' && b <= '9') {
    if (parameter_count_ <= kMaxParameters) {
      int& value = parameters_[static_cast<std::size_t>(parameter_count_ - 1)];
      value = std::min(value * 10 + (b - '0'), kMaxParameterValue);
    }
  } else if (b == ';') {
    parameter_count_ = std::min(parameter_count_ + 1, kMaxParameters + 1);
  } else {
    unusable_ = true;  // ':' sub-parameters or a marker after the start
  }
}

int AnsiInterpreter::parameter(int index) const {
  if (index >= std::min(parameter_count_, kMaxParameters)) return 0;
  return parameters_[static_cast<std::size_t>(index)];
}

int AnsiInterpreter::count_parameter(int index) const { return std::max(parameter(index), 1); }

// --- Acting on a sequence ----------------------------------------------------

void AnsiInterpreter::perform(Screen& screen, std::uint8_t final_byte) {
  if (seen_intermediate_ || unusable_) return;
  if (final_byte == 'h' || final_byte == 'l') {
    set_modes(screen, final_byte == 'h');
    return;
  }
  if (private_marker_ != 0) return;
  switch (final_byte) {
    case 'A': move_by(screen, -count_parameter(0), 0); break;
    case 'B': move_by(screen, count_parameter(0), 0); break;
    case 'C': move_by(screen, 0, count_parameter(0)); break;
    case 'D': move_by(screen, 0, -count_parameter(0)); break;
    case 'H':
    case 'f': screen.move_cursor(count_parameter(0), count_parameter(1)); break;
    case 'J': erase_display(screen, parameter(0)); break;
    case 'K': erase_line(screen, parameter(0)); break;
    case 'm':
      select_graphic_rendition();
      apply_colours(screen);
      break;
    case 's':
      saved_row_ = screen.cursor_row();
      saved_column_ = screen.cursor_column();
      break;
    case 'u': screen.move_cursor(saved_row_, saved_column_); break;
    default: break;  // used up, ignored
  }
}

void AnsiInterpreter::move_by(Screen& screen, int rows, int columns) {
  screen.move_cursor(screen.cursor_row() + rows, screen.cursor_column() + columns);
}

// 0: from the cursor to the end of the screen; 1: from the start of the
// screen to the cursor; 2: all of it, and the cursor goes home.
void AnsiInterpreter::erase_display(Screen& screen, int how) {
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  switch (how) {
    case 0:
      erase_cells(screen, row, column, kColumns);
      for (int r = row + 1; r <= screen.rows(); ++r) erase_cells(screen, r, 1, kColumns);
      break;
    case 1:
      for (int r = 1; r < row; ++r) erase_cells(screen, r, 1, kColumns);
      erase_cells(screen, row, 1, column);
      break;
    case 2:
      for (int r = 1; r <= screen.rows(); ++r) erase_cells(screen, r, 1, kColumns);
      screen.move_cursor(1, 1);
      break;
    default: break;
  }
}

// 0: from the cursor to the end of the row; 1: from its start to the cursor;
// 2: the whole row. The cursor stays.
void AnsiInterpreter::erase_line(Screen& screen, int how) {
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  switch (how) {
    case 0: erase_cells(screen, row, column, kColumns); break;
    case 1: erase_cells(screen, row, 1, column); break;
    case 2: erase_cells(screen, row, 1, kColumns); break;
    default: break;
  }
}

// Erased cells take the stream's current colours, as ANSI.SYS filled them
// with the current attribute.
void AnsiInterpreter::erase_cells(Screen& screen, int row, int first_column, int last_column) {
  const Cell blank{' ', shown_foreground(), shown_background(), blink_};
  for (int c = first_column; c <= last_column; ++c) screen.set_cell(row, c, blank);
}

void AnsiInterpreter::select_graphic_rendition() {
  const int count = std::max(std::min(parameter_count_, kMaxParameters), 1);
  for (int i = 0; i < count; ++i) {
    const int value = parameter(i);
    if (value >= 30 && value <= 37) {
      fg_ = dos_colour(value - 30);
    } else if (value >= 40 && value <= 47) {
      bg_ = dos_colour(value - 40);
    } else if (value == 38 || value == 48) {
      // An extended colour (5;n or 2;r;g;b) has no 16-colour form; its
      // numbers are skipped so they are not read as attributes.
      const int kind = parameter(i + 1);
      if (kind == 5) i += 2;
      if (kind == 2) i += 4;
    } else {
      switch (value) {
        case 0:
          fg_ = colour::grey;
          bg_ = colour::black;
          bold_ = blink_ = reverse_ = false;
          break;
        case 1: bold_ = true; break;
        case 5: blink_ = true; break;
        case 7: reverse_ = true; break;
        case 22: bold_ = false; break;
        case 25: blink_ = false; break;
        case 27: reverse_ = false; break;
        case 39: fg_ = colour::grey; break;
        case 49: bg_ = colour::black; break;
        default: break;
      }
    }
  }
}

// Mode 7 (with '?', '=' or no marker): wrap at the last column. Mode ?33:
// the blink bit shows as a bright background (iCE colours).
void AnsiInterpreter::set_modes(Screen& screen, bool on) {
  const int count = std::min(parameter_count_, kMaxParameters);
  for (int i = 0; i < count; ++i) {
    const int mode = parameter(i);
    if (mode == 7 && (private_marker_ == 0 || private_marker_ == '?' || private_marker_ == '='))
      wrap_ = on;
    if (mode == 33 && private_marker_ == '?') screen.set_ice_colours(on);
  }
}

// --- Colours ----------------------------------------------------------------

// Reverse swaps foreground and background; bold brightens what is shown as
// the foreground.
Colour AnsiInterpreter::shown_foreground() const {
  const Colour base = reverse_ ? bg_ : fg_;
  return static_cast<Colour>(base | (bold_ ? 8 : 0));
}

Colour AnsiInterpreter::shown_background() const { return reverse_ ? fg_ : bg_; }

void AnsiInterpreter::apply_colours(Screen& screen) const {
  screen.set_foreground(shown_foreground());
  screen.set_background(shown_background());
  screen.set_blink(blink_);
}

}  // namespace console
