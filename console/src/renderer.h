// The renderer: the bytes that bring a terminal from the frame it shows to
// the screen model. Pure: no file descriptors; the terminal device writes
// what it returns.
//
// A frame pays only for what it changes: it addresses the cursor only where
// it is not in place already, choosing the cheapest move to each run of
// changed cells, and sends colours only when they change; a typed character
// in the colour already set costs its one byte. Autowrap is turned off by
// the full redraw that starts every spell of holding the terminal (the first
// frame, and the first after invalidate()) and stays off until leave().
// Frames large enough to be seen half drawn (several rows, or many cells)
// go inside synchronized output (ESC[?2026h ... ESC[?2026l); small ones go
// out bare. An unchanged model gives an empty frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

namespace console {

struct RenderOptions {
  // 24-bit colour: the exact VGA palette (38;2;r;g;b) rather than the 16
  // ANSI colours.
  bool truecolor = false;
  // The terminal's character set is CP437: glyphs go out as their bytes,
  // with a stand-in for the control range. Otherwise UTF-8.
  bool cp437 = false;
};

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {}) : options_(options) {}

  // The bytes of one frame. `beeps` BEL bytes go out inside it. The first
  // frame, and the first after invalidate(), clears the terminal and draws
  // every cell.
  std::string frame(const Screen& screen, int beeps = 0);
  // Forgets what the terminal shows (after a resize, a resume, or anything
  // else written to it); the next frame is a full redraw.
  void invalidate() { full_ = true; }

  // The bytes that leave the terminal for the shell: the cursor to column 1
  // of its own row when that row and every row below it are blank, else of
  // the row below both the last non-blank row of the model and the cursor's
  // row (scrolling with CR LF if that row is below the terminal's
  // `terminal_rows`); default colours, cursor shown, autowrap on, sync off.
  std::string leave(const Screen& screen, int terminal_rows) const;
  // Default colours, cursor shown, autowrap on, sync off.
  static std::string reset_sequence();

  // The SGR colour parameters of a foreground or background palette
  // index (0-15), e.g. "31" or "38;2;170;0;0".
  std::string fg_parameters(int colour) const;
  std::string bg_parameters(int colour) const;

 private:
  // What the terminal's pen is known to be.
  struct Pen {
    int fg = -1;  // 0-15; -1 unknown
    int bg = -1;  // 0-15 (8-15 only as iCE colours)
    bool blink = false;
  };
  void move_to(std::string& out, int row, int column);
  void set_pen(std::string& out, const Cell& cell, bool ice);
  void put_glyph(std::string& out, std::uint8_t glyph) const;

  RenderOptions options_;
  bool full_ = true;
  int shown_rows_ = 0;
  std::vector<Cell> shown_;
  bool shown_ice_ = false;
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
  // default colours on a fresh line, then reset_sequence().
  static std::string abandon();
  // xterm's window operation 8: a request that the window take `rows` x
  // `columns` characters, which many terminals act on and the rest ignore.
  static std::string window_size_request(int rows, int columns);
  // DECSSDT: the VT320's status display (SyncTERM's status line) of type
  // `type`: 0 none, 1 the indicator, 2 one the host writes; and DECRQSS's
  // question which is set.
  static std::string status_display(int type);
  static std::string status_display_query();
};

}  // namespace console
