// The closing screen: what to do with the request file, the two upload
// boards, the divider and the group's slogan; then the program's last wait.
#pragma once

#include <array>
#include <string_view>

namespace reqgen {

// An upload board: its name and its phone number, "(nnn) nnn-nnnn".
struct UploadBoard {
  std::string_view name;
  std::string_view phone;
};

// The setting: the two boards the requester is told to upload to. With a
// name of 8 and one of 7 characters the text block runs exactly from
// column 4 to column 71, the layout the screen was drawn for.
inline constexpr std::array<UploadBoard, 2> upload_boards = {{
    {"Ashgrove", "(555) 555-0137"},
    {"Nullpit", "(555) 555-0194"},
}};

// The columns of a row's first two and last two non-blank characters, for
// text written from `start_column`.
struct EdgeColumns {
  int first;
  int second;
  int second_to_last;
  int last;
};
EdgeColumns edge_columns(std::string_view text, int start_column);

// Draws the closing screen and waits for one key, in 6,000-unit steps.
void show_closing_screen();

}  // namespace reqgen
