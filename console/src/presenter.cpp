// The presenter (see presenter.h).
#include "presenter.h"

#include <algorithm>

namespace console {
namespace {

// The notice's lines, each a list of phrases that are never broken (the
// longest is 34 characters): as many phrases on a row as the window takes,
// so that from 40 columns up no phrase is cut at the edge.
using Phrases = std::vector<std::string>;

std::vector<std::string> fold(const std::vector<Phrases>& lines, int width) {
  std::vector<std::string> rows;
  for (const Phrases& line : lines) {
    std::string row;
    for (const std::string& phrase : line) {
      if (!row.empty() && static_cast<int>(row.size() + 1 + phrase.size()) > width) {
        rows.push_back(std::move(row));
        row.clear();
      }
      row += (row.empty() ? "" : " ") + phrase;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A line of the device's own (the idle warning), broken after its colon.
Phrases phrases_of(std::string_view line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return {std::string(line)};
  return {std::string(line.substr(0, colon + 1)), std::string(line.substr(colon + 2))};
}

std::string size_text(int columns, int rows) { return std::to_string(columns) + " x " + std::to_string(rows); }

}  // namespace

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
  const std::string needed = size_text(kColumns, screen.rows());
  std::vector<Phrases> lines = {
      {"This program needs a terminal", "of " + needed + ";", "this one is " + size_text(columns_, rows_) + "."},
      phrases_of(words_.enlarge)};
  // A BBS that runs its doors on a pseudo-terminal of fixed size is mended
  // only by its sysop.
  if (words_.door) lines.push_back({"In a BBS door:", "the sysop sets", "the door's terminal to " + needed + "."});
  if (bottom_line_) lines.push_back(phrases_of(*bottom_line_));
  send_(Renderer::notice(fold(lines, columns_)));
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
  std::string out = renderer_.modes_off();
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
