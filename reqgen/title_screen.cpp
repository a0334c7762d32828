// The title screen: logo, title reveal, marquee, hand-over pause.
#include "reqgen/title_screen.h"

#include <string_view>

#include "reqgen/marquee.h"

namespace reqgen {
namespace {

// The logo as drawn, from column 27 on. Every stroke is one column wide:
// '#' is a solid block, '^' and '_' the upper and lower half blocks of the
// bars, '.', ':' and '%' the light, medium and dark shades of the fades.
// The full-height strokes fade in over rows 1 to 3 and are solid from row
// 4; the strokes that reach the baseline (row 20) fade out below it. The
// V's arms step in by one column twice, down to its point on the baseline;
// the lower-case x, five columns wide so that its diagonals can cross,
// starts and ends solid inside the body.
constexpr std::array<std::string_view, kLogoRows> kLogoPicture = {
    ".   .    .                .",
    ":   :    :                :",
    "%   %    %                %",
    "#   #    #^^^             #",
    "#   #    #                #",
    "#   #    #                #",
    "#   #    #                #",
    "#   #    #                #",
    "#   #    #                #",
    "#   #    #                #",
    "#   #    #                #",
    "#   #    #^^     #   #    #",
    "#   #    #       #   #    #",
    " # #     #       #   #    #",
    " # #     #        # #     #",
    " # #     #         #      #",
    " # #     #        # #     #",
    " # #     #       #   #    #",
    " # #     #       #   #    #",
    "  #      #___    #   #    #__",
    "  %      %                %",
    "  :      :                :",
    "  .      .                .",
};

char logo_glyph(char drawn) {
  switch (drawn) {
    case '#': return '\xDB';  // █
    case '^': return '\xDF';  // ▀
    case '_': return '\xDC';  // ▄
    case '.': return '\xB0';  // ░
    case ':': return '\xB1';  // ▒
    case '%': return '\xB2';  // ▓
    default: return ' ';
  }
}

}  // namespace

std::array<std::string, kLogoRows> title_logo() {
  std::array<std::string, kLogoRows> rows;
  for (std::size_t i = 0; i < kLogoRows; ++i) {
    std::string_view drawn = kLogoPicture[i];
    const auto last = drawn.find_last_not_of(' ');
    if (last == std::string_view::npos) continue;  // no glyph: an empty line
    rows[i].assign(kLogoFirstColumn - 1, ' ');
    for (char c : drawn.substr(0, last + 1)) rows[i] += logo_glyph(c);
  }
  return rows;
}

// The reveal: when all steps are done, columns 27 to 48 read
// "VExL Request Generator"; the "e" of step 3 is overwritten by step 7,
// step 11 prints its "r" a second time, and only the x is white.
const std::array<RevealStep, kRevealSteps> title_reveal = {{
    {40, 'G', 7}, {34, 'q', 7}, {37, 'e', 7}, {29, 'x', 15}, {42, 'n', 7}, {33, 'e', 7},
    {37, 's', 7}, {44, 'r', 7}, {38, 't', 7}, {30, 'L', 7},  {44, 'r', 7}, {46, 't', 7},
    {45, 'a', 7}, {32, 'R', 7}, {41, 'e', 7}, {36, 'e', 7},  {43, 'e', 7}, {35, 'u', 7},
    {28, 'E', 7}, {47, 'o', 7}, {27, 'V', 7}, {48, 'r', 7},
}};

void title_step_pause() { console::spin_pause(250); }

void show_title_screen() {
  // The console starts in a text mode, so this switch blanks the screen and
  // homes the cursor; clear it anyway in case it was already in force.
  console::set_screen_mode(console::ScreenMode::Vga80x30);
  console::clear_screen();
  console::set_foreground(8);
  for (const std::string& row : title_logo()) {
    console::put_line(row);
    title_step_pause();
  }
  title_step_pause();

  console::set_foreground(7);
  for (const RevealStep& step : title_reveal) {
    console::move_cursor(kTitleRow, step.column);
    const char letter[] = {step.letter, '\0'};
    if (step.colour != 7) {
      console::set_foreground(step.colour);
      console::put_line(letter);
      console::set_foreground(7);
    } else {
      console::put_line(letter);
    }
    title_step_pause();
  }

  run_marquee();
  console::spin_pause(9999);
}

}  // namespace reqgen
