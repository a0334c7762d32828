// The renderer: the bytes that bring a terminal from the frame it shows to
// the screen model. Pure: no file descriptors; the terminal device writes
// what it returns.
//
// A frame pays only for what it changes: it goes to each changed cell by
// the shortest motion, sends only the colours that change, and a typed
// character in the colour already set costs its one byte. A blank shows no
// foreground, so blanks are drawn in whatever foreground is set. Where the
// terminal fills erased cells with the background colour set, the full
// redraw clears in the commonest background and then skips every cell the
// clear made; a row's blank tail is erased to its end (EL) and a run of
// blanks is erased in place (ECH, where the terminal has it) whenever that
// is shorter than writing it. Elsewhere every cell is painted. A colour is
// set before a move where the cells passed can then be written again for
// less than the move. The full redraw (in synchronized output) also tries
// each row with the runs of another colour passed over, the pen going on
// past them, and drawn after in further passes, and keeps the shorter way.
//
// The cursor moves only by CUP, CUU/CUD/CUF/CUB, CR and BS (or by writing
// the cells it passes again as they are shown): never by a line feed, which
// a host that relays a door's output, or a tty's output processing, may
// turn into CR LF.
//
// Colours: a bright foreground or background given up also clears the
// bright or blink bit that a client keeping the PC attribute byte set for it
// (SGR 22, SGR 25). With `pc_attributes` the terminal is spoken to as that
// byte throughout: SGR 1/22 for the bright bit of the foreground, SGR 5/25
// for the blink bit, and DECSET 33 (the blink bit as a bright background)
// for as long as the screen has iCE colours; leave() and reset() put it
// back.
//
// Autowrap is turned off by the full redraw that starts every spell of
// holding the terminal (the first frame, and the first after invalidate())
// and stays off until leave(). Frames large enough to be seen half drawn
// (several rows, or many cells) go inside synchronized output
// (ESC[?2026h ... ESC[?2026l); small ones go out bare. An unchanged model
// gives an empty frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal_caps.h"  // RenderOptions

namespace console {

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {}) : options_(options) {}

  // The bytes of one frame. `beeps` BEL bytes go out inside it. The first
  // frame, and the first after invalidate(), clears the terminal and draws
  // every cell that the clear did not make.
  std::string frame(const Screen& screen, int beeps = 0);
  // Forgets what the terminal shows (after a resize, a resume, or anything
  // else written to it); the next frame is a full redraw.
  void invalidate() { full_ = true; }

  // The bytes that leave the terminal for the shell: the cursor to column 1
  // of its own row when that row and every row below it are blank, else of
  // the row below both the last non-blank row of the model and the cursor's
  // row (scrolling with CR LF if that row is below the terminal's
  // `terminal_rows`); then reset().
  std::string leave(const Screen& screen, int terminal_rows) const;
  // Default colours, cursor shown, autowrap on, sync off, and DECSET 33 off
  // again if a frame set it.
  std::string reset() const;
  // The terminal's modes for the run (bracketed paste, the cursor's
  // colour), and the same put back; empty where the options set none.
  std::string modes_on() const;
  std::string modes_off() const;
  // The same without DECSET 33 (for a terminal no frame set it on).
  static std::string reset_sequence();
  // reset() for a moment when what the frames did is not known (a crash, a
  // device torn down): DECSET 33 off on every PC client.
  std::string full_reset() const;

  // The SGR colour parameters of a foreground or background palette
  // index (0-15), e.g. "31" or "38;2;170;0;0".
  std::string fg_parameters(int colour) const;
  std::string bg_parameters(int colour) const;

  // What a cell looks like on the terminal: its glyph and colours as
  // shown (iCE colours resolved), with no foreground and no blink for a
  // blank, which shows neither.
  struct Look {
    std::uint8_t glyph = ' ';
    std::int8_t fg = -1;  // -1: a blank
    std::int8_t bg = 0;   // 0-15
    bool blink = false;
    bool known = false;   // false: what the terminal shows there is not known
    friend bool operator==(const Look&, const Look&) = default;
  };

 private:
  // A pen a cell needs: -1 where any will do.
  struct Want {
    int fg = -1;
    int bg = 0;
    int blink = -1;
  };
  // What the terminal's pen is known to be. fg and bg are palette indices
  // as shown, -1 for the terminal's default colour; with `pc_attributes`,
  // bg is 0-7 and `blink` is the blink bit. `attributes_known` false: only
  // an SGR 0 makes the pen known.
  struct Pen {
    int fg = -1;
    int bg = -1;
    bool blink = false;
    bool attributes_known = false;
    bool gives(const Want& want) const;  // draws what `want` asks as it is
  };

  Look look_of(const Cell& cell, bool ice) const;
  Want want_for(const Look& look) const;
  bool pen_draws(const Pen& pen, const Look& look) const;
  // The SGR parameters that take the pen from `from` to `want`, and the
  // pen they leave.
  std::string sgr_parameters(const Pen& from, const Want& want, Pen& result) const;
  void set_pen(std::string& out, const Want& want);
  // The shortest motion from (row0, column0) to (row, column); 0 for an
  // unknown row or column. The cells passed may be written again where
  // `pen` (the pen as it is, unless given) draws them as they are shown.
  std::string motion(int row0, int column0, int row, int column) const {
    return motion(row0, column0, row, column, pen_);
  }
  std::string motion(int row0, int column0, int row, int column, const Pen& pen) const;
  void move_to(std::string& out, int row, int column);
  // Moves there and sets the pen for `want`, the pen first where that makes
  // the motion shorter.
  void move_and_set_pen(std::string& out, int row, int column, const Want& want);
  void put_glyph(std::string& out, std::uint8_t glyph) const;
  void put(std::string& out, int row, int column, const Look& look, Want want);
  Want blank_pen(const Screen& screen, int row, int column, const Look& blank, bool ice) const;

  void start_full_redraw(std::string& out, const Screen& screen, bool ice);
  void set_ice_mode(std::string& out, bool ice);
  // The cell diffing: draws every cell of the model that the terminal does
  // not show yet. Returns how many changed, and the first and last row
  // that did.
  struct Changes {
    int cells = 0, first_row = 0, last_row = 0;
  };
  Changes draw_changes(std::string& out, const Screen& screen, bool ice, bool full);
  // Draws a row's changed cells from left to right. With `pass_over`, a
  // run of cells that need another pen (or are shown already), followed by
  // a cell the pen draws, is passed over so that the pen goes on: by
  // writing blanks in the pen (the cells left unknown) where that is
  // shorter than the motion, else by the motion. A later call draws what
  // was passed over.
  int draw_row(std::string& out, const Screen& screen, int row, bool ice, bool pass_over = false);
  // What drawing a row changes in the renderer, to try it more than one way.
  struct RowState {
    Pen pen;
    int cursor_row = 0, cursor_column = 0;
    std::array<Look, kColumns> cells{};
  };
  RowState row_state(int row) const;
  void restore(int row, const RowState& state);
  int pens_set_ = 0;  // SGR sequences sent (counted for a row's tries)
  bool erasable(int bg) const;

  Look& shown(int row, int column) {
    return shown_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  const Look& shown(int row, int column) const {
    return shown_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }

  RenderOptions options_;
  bool full_ = true;
  int shown_rows_ = 0;
  std::vector<Look> shown_;
  bool shown_ice_ = false;
  bool ice_mode_on_ = false;    // DECSET 33 sent and not yet undone
  bool ice_mode_used_ = false;  // DECSET 33 ever sent
  std::uint64_t shown_generation_ = 0;
  int cursor_row_ = 0;     // the terminal's cursor; 0 unknown
  int cursor_column_ = 0;
  int model_cursor_row_ = 0;     // the model's cursor as last shown
  int model_cursor_column_ = 0;
  int cursor_visible_ = -1;      // -1 unknown
  Pen pen_;

 public:
  // --- What a device sends besides frames -----------------------------------
  // Every byte a device sends is built here; a device only carries them.

  // A notice in place of the screen: the terminal cleared, the lines from
  // the top left in the default colours, then as reset_sequence() leaves it.
  static std::string notice(const std::vector<std::string>& lines);
  // The last words of a run whose end the program did not choose: the
  // terminal as reset_sequence() leaves it, `text` alone on row `row`, and
  // the cursor at the start of the row below.
  static std::string last_line(int row, std::string_view text);
  // Leaving a terminal whose picture is not the model's (the notice shows):
  // default colours on a fresh line, then reset().
  std::string abandon() const;
  // xterm's window operation 8: a request that the window take `rows` x
  // `columns` characters, which many terminals act on and the rest ignore.
  static std::string window_size_request(int rows, int columns);
  // DECSSDT: the VT320's status display (SyncTERM's status line) of type
  // `type`: 0 none, 1 the indicator, 2 one the host writes; and DECRQSS's
  // question which is set.
  static std::string status_display(int type);
  static std::string status_display_query();
  // The secondary device attributes' question, then the primary ones',
  // which every terminal answers (so that their answer ends the wait).
  static std::string device_attributes_query() { return "\x1b[>c\x1b[c"; }
  // DSR 6, the cursor position report's question, and whether `input`
  // holds its answer (ESC [ row ; column R).
  static std::string cursor_position_query() { return "\x1b[6n"; }
  static bool has_cursor_position_report(std::string_view input);
};

}  // namespace console
