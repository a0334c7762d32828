// The presenter (see presenter.h).
#include "presenter.h"

#include <algorithm>

namespace console {

void Presenter::set_size(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  renderer_.invalidate();  // the far side may have redrawn its screen
  notice_shown_ = false;
}

bool Presenter::fits(const Screen& screen) const {
  if (rows_ <= 0 || columns_ <= 0) return true;
  return rows_ >= screen.rows() && columns_ >= kColumns;
}

bool Presenter::present(Screen& screen) {
  if (!fits(screen)) {
    show_notice(screen);
    return false;
  }
  if (notice_shown_) {
    notice_shown_ = false;
    renderer_.invalidate();
  }
  const int beeps = screen.take_beeps();
  std::string frame;
  if (bottom_line_) {
    // The model as it is, with the line in place of its bottom row.
    Screen shown = screen;
    const int row = shown.rows();
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>(column - 1);
      Cell cell;
      if (i < bottom_line_->size()) cell.glyph = static_cast<std::uint8_t>((*bottom_line_)[i]);
      shown.set_cell(row, column, cell);
    }
    frame = renderer_.frame(shown, beeps);
  } else {
    frame = renderer_.frame(screen, beeps);
  }
  if (frame.empty()) return false;
  send_(frame);
  return true;
}

void Presenter::show_notice(const Screen& screen) {
  if (notice_shown_) return;  // shown for this size already
  const int needed = screen.rows();
  std::vector<std::string> lines = {"This program needs a terminal of " + std::to_string(kColumns) + " x " +
                                        std::to_string(needed) + "; this one is " + std::to_string(columns_) +
                                        " x " + std::to_string(rows_) + ".",
                                    std::string(words_.enlarge)};
  // A BBS that runs its doors on a pseudo-terminal of fixed size is mended
  // only by its sysop.
  if (words_.door)
    lines.push_back("In a BBS door: the sysop sets the door's terminal to " + std::to_string(kColumns) + " x " +
                    std::to_string(needed) + ".");
  if (bottom_line_) lines.push_back(*bottom_line_);
  send_(Renderer::notice(lines));
  notice_shown_ = true;
  renderer_.invalidate();
}

void Presenter::set_bottom_line(std::optional<std::string> text) {
  if (text == bottom_line_) return;
  bottom_line_ = std::move(text);
  // The model's generation does not change with the line: drawn whole.
  redraw();
}

void Presenter::note_window_asked() {
  if (found_rows_ > 0 || rows_ <= 0) return;
  found_rows_ = rows_;
  found_columns_ = columns_;
}

// The terminal as it was found: the window's size and the status display
// put back last, once the cursor and the colours are.
std::string Presenter::farewell(const Screen& screen) const {
  return (fits(screen) ? renderer_.leave(screen, leave_rows(screen)) : renderer_.abandon()) + put_back();
}

std::string Presenter::put_back() const {
  std::string out;
  if (found_rows_ > 0 && (found_rows_ != rows_ || found_columns_ != columns_))
    out += Renderer::window_size_request(found_rows_, found_columns_);
  if (status_display_found_ != 0) out += Renderer::status_display(status_display_found_);
  return out;
}

void Presenter::leave(const Screen& screen) { send_(farewell(screen)); }

void Presenter::last_line(const Screen& screen, std::string_view text) {
  const int bottom = rows_ > 0 ? std::min(rows_, screen.rows()) : screen.rows();
  send_(Renderer::last_line(bottom, text) + put_back());
  renderer_.invalidate();
}

}  // namespace console
