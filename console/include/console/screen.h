// The screen model: a grid of CP437 cells, the cursor and the current
// colours. It is the truth; every device only ever shows it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/vocabulary.h"

namespace console {

inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t glyph = ' ';  // CP437 byte; 0x00 and 0xFF are stored as ' '
  Colour fg = colour::grey;   // 0-15
  Colour bg = colour::black;  // 0-7
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen();

  int rows() const { return rows_; }
  int columns() const { return kColumns; }
  ScreenMode mode() const { return mode_; }
  // A change of mode blanks the screen and homes the cursor; the mode in
  // force changes nothing.
  void set_mode(ScreenMode mode);

  const Cell& cell(int row, int column) const;  // 1-based; checked
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  bool cursor_visible() const { return cursor_visible_; }
  Colour foreground() const { return fg_; }
  Colour background() const { return bg_; }
  bool blink() const { return blink_; }
  // iCE colours: the blink bit of a cell shows as a bright background.
  bool ice_colours() const { return ice_colours_; }
  // How many beeps were asked for since the last take_beeps.
  int take_beeps();

  void clear();                 // blanks in the current background, home
  void set_foreground(Colour c);
  void set_background(Colour c);
  void set_blink(bool on) { blink_ = on; }
  void set_ice_colours(bool on) { ice_colours_ = on; }
  void move_cursor(int row, int column);  // clamped to the grid
  void set_cursor_visible(bool v) { cursor_visible_ = v; }
  void beep() { ++beeps_; }

  // Writes one glyph at the cursor in the current colours and moves right,
  // wrapping past the last column and scrolling below the last row. With
  // wrap off the cursor stays on the last column instead.
  void put_glyph(std::uint8_t glyph, bool wrap = true);
  // put_text as the console contract gives it (CR, LF, BEL, 0 and 0xFF).
  void put_text(std::string_view bytes);
  void line_feed();  // next row, same column; scrolls below the last row
  void scroll_up();

  // Direct cell access for the ANSI interpreter's erase operations.
  void set_cell(int row, int column, const Cell& c);

  // Counts every change to a cell; a renderer can skip an unchanged model.
  std::uint64_t generation() const { return generation_; }

 private:
  Cell& at(int row, int column);
  ScreenMode mode_ = ScreenMode::Text80x25;
  int rows_ = 25;
  std::vector<Cell> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  Colour fg_ = colour::grey;
  Colour bg_ = colour::black;
  bool blink_ = false;
  bool ice_colours_ = false;
  int beeps_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace console
