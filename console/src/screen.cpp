// The screen model: cells, cursor, colours, wrap and scroll.
#include "console/screen.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

namespace console {
// Holds the screen as one row-major vector of cells, addressed by rows and columns counted from 1.
// Text enters through put_text, which handles control bytes and hands the rest to put_glyph; that
// writes at the cursor in the current colours and may go on to line_feed and scroll_up. Changes to
// cells raise generation_; moving the cursor or setting a colour does not.
Screen::Screen() : cells_(static_cast<std::size_t>(rows_ * kColumns)) {}

void Screen::set_mode(ScreenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  rows_ = screen_rows(mode);
  cells_.assign(static_cast<std::size_t>(rows_ * kColumns), Cell{' ', fg_, bg_, false});
  cursor_row_ = cursor_column_ = 1;
  ++generation_;
}

Cell& Screen::at(int row, int column) {
  if (row < 1 || row > rows_ || column < 1 || column > kColumns)
    throw std::out_of_range("cell outside the screen");
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

const Cell& Screen::cell(int row, int column) const {
  return const_cast<Screen*>(this)->at(row, column);
}

int Screen::take_beeps() { return std::exchange(beeps_, 0); }

void Screen::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', fg_, bg_, false});
  cursor_row_ = cursor_column_ = 1;
  ++generation_;
}

void Screen::set_foreground(Colour c) { fg_ = static_cast<Colour>(c & 0x0F); }
// Keeps three bits, so a background is 0-7: 12 becomes 4.
void Screen::set_background(Colour c) { bg_ = static_cast<Colour>(c & 0x07); }

void Screen::move_cursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, rows_);
  cursor_column_ = std::clamp(column, 1, kColumns);
}

void Screen::set_cell(int row, int column, const Cell& c) {
  at(row, column) = c;
  ++generation_;
}

void Screen::scroll_up() {
  // Moving forwards is sound for this overlap, since each row lands above its source; the last row
  // is then blanked in the current colours.
  std::move(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', fg_, bg_, false});
  ++generation_;
}

void Screen::line_feed() {
  if (cursor_row_ == rows_) {
    scroll_up();
  } else {
    ++cursor_row_;
  }
}

void Screen::put_glyph(std::uint8_t glyph, bool wrap) {
  if (glyph == 0x00 || glyph == 0xFF) glyph = ' ';
  at(cursor_row_, cursor_column_) = Cell{glyph, fg_, bg_, blink_};
  ++generation_;
  // After the last column, wrap moves on at once, scrolling on the bottom row; without it the
  // cursor stays and the next glyph overwrites this one.
  if (cursor_column_ < kColumns) {
    ++cursor_column_;
  } else if (wrap) {
    cursor_column_ = 1;
    line_feed();
  }
}

void Screen::put_text(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (b) {
      case '\r': cursor_column_ = 1; break;
      // The column is kept, so a new line needs CR as well.
      case '\n': line_feed(); break;
      case 0x07: beep(); break;
      default: put_glyph(b); break;
    }
  }
}

}  // namespace console
