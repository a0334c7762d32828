// The closing screen and the program's last wait.
#include "reqgen/closing_screen.h"

#include <string>

#include "console/console.h"
#include "reqgen/pacing.h"

namespace reqgen {
namespace {

// One row of the instructions: where it is written and what it says. The
// first of its edge overprints normally repeats the row's own character;
// row 3 shows a capital S there over its lower-case s.
struct InstructionRow {
  int row;
  int column;  // 0: at the cursor, where the row above left it
  std::string text;
  char first_overprint = 0;  // 0: the row's own character
};

std::string board(const UploadBoard& b) { return std::string(b.name) + " " + std::string(b.phone); }

std::array<InstructionRow, 4> instruction_rows() {
  return {{
      {2, 4, "Rename Vexlart.Req to YOURHANDLE.req and zip it along with any other"},
      {3, 4, "stuff that you want us to see, such as a picture of what you want to", 'S'},
      {4, 4, "drawn, or whatever. Upload the zip to either " + board(upload_boards[0])},
      {5, 0, "   or " + board(upload_boards[1]) + " and we'll get back to you soon as possible  "},
  }};
}

constexpr console::Colour kWhite = console::colour::white;
constexpr console::Colour kGrey = console::colour::grey;
constexpr console::Colour kDarkGrey = console::colour::dark_grey;

std::string_view at(std::string_view text, int start_column, int column) {
  return text.substr(static_cast<std::size_t>(column - start_column), 1);
}

// Shades the row's edges: its outermost characters in dark grey, the next
// ones in grey, drawn again over the white text.
void shade_edges(const InstructionRow& r, int start_column) {
  const EdgeColumns e = edge_columns(r.text, start_column);
  const char first[] = {r.first_overprint, '\0'};
  console::move_cursor(r.row, e.first);
  console::set_foreground(kDarkGrey);
  console::put_line(r.first_overprint != 0 ? std::string_view(first) : at(r.text, start_column, e.first));
  console::move_cursor(r.row, e.second);
  console::set_foreground(kGrey);
  console::put_line(at(r.text, start_column, e.second));
  console::move_cursor(r.row, e.second_to_last);
  console::put_line(at(r.text, start_column, e.second_to_last));
  console::set_foreground(kDarkGrey);
  console::move_cursor(r.row, e.last);
  console::put_line(at(r.text, start_column, e.last));
}

// Byte 0xFF, a blank, then 71 dividing lines: columns 3 to 73.
const std::string kDivider = "\xFF " + std::string(71, '\xC4');

void show_slogan() {
  console::move_cursor(7, 23);
  console::set_foreground(kWhite);
  console::put_line(" VE");
  console::move_cursor(7, 26);
  console::set_foreground(console::colour::light_blue);
  console::put_line("x");
  console::move_cursor(7, 27);
  console::set_foreground(kWhite);
  console::put_line("l-Storming yer way! ");
}

bool blank(char c) { return c == ' ' || c == '\0' || c == '\xFF'; }

}  // namespace

EdgeColumns edge_columns(std::string_view text, int start_column) {
  std::size_t first = 0;
  while (blank(text[first])) ++first;
  std::size_t second = first + 1;
  while (blank(text[second])) ++second;
  std::size_t last = text.size() - 1;
  while (blank(text[last])) --last;
  std::size_t second_to_last = last - 1;
  while (blank(text[second_to_last])) --second_to_last;
  auto column = [start_column](std::size_t i) { return start_column + static_cast<int>(i); };
  return {column(first), column(second), column(second_to_last), column(last)};
}

void show_closing_screen() {
  console::clear_screen();
  // The chat's text mode is in force already, so this changes nothing; it
  // stays as the screen's first step, which makes sure of its mode whatever
  // ran before it.
  console::set_screen_mode(console::ScreenMode::Text80x25);
  for (const InstructionRow& r : instruction_rows()) {
    console::set_foreground(kWhite);
    if (r.column != 0) console::move_cursor(r.row, r.column);
    console::put_line(r.text);
    // Row 5 starts at column 1, where the row above left the cursor.
    shade_edges(r, r.column != 0 ? r.column : 1);
  }
  console::set_foreground(kDarkGrey);
  console::put_line(kDivider);
  show_slogan();
  console::set_foreground(kGrey);

  // spin_pause(kClosingPollPause), then poll_key, until a key comes; the
  // key is dropped.
  console::pause_until_key(kClosingPollPause);
}

}  // namespace reqgen
