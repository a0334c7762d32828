// The title screen: logo, title reveal, marquee, hand-over pause.
#include "reqgen/title_screen.h"

#include <algorithm>
#include <string_view>

#include "reqgen/marquee.h"
#include "reqgen/pacing.h"

namespace reqgen {
namespace {

using namespace console::colour;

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

// The title's 80 x 30 grid on the rows a terminal has. Of the grid's rows,
// 24, 26, 27, 29 and 30 carry nothing; a terminal of fewer rows loses them
// from the bottom up: 30 and 29 first (the caption stays on row 28), then
// 27 and 26 (the caption closes up under the title), and last 24 (the
// title closes up under the logo). Everything shows, in the same order.
constexpr int kFewestTitleRows = 25;
constexpr std::array<TitleLayout, 6> kTitleLayouts = {{
    //  graphics screen             title  caption
    {console::ScreenMode::Vga80x25, 24, 25},
    {console::ScreenMode::Vga80x26, 25, 26},
    {console::ScreenMode::Vga80x27, 25, 27},
    {console::ScreenMode::Vga80x28, 25, 28},
    {console::ScreenMode::Vga80x29, 25, 28},
    {console::ScreenMode::Vga80x30, kTitleRow, kCaptionRow},
}};

constexpr bool layouts_fit() {
  for (std::size_t i = 0; i < kTitleLayouts.size(); ++i) {
    const TitleLayout& l = kTitleLayouts[i];
    if (console::screen_rows(l.mode) != kFewestTitleRows + static_cast<int>(i)) return false;
    if (l.title_row <= kLogoRows || l.caption_row <= l.title_row || l.caption_row > console::screen_rows(l.mode))
      return false;
  }
  return true;
}
static_assert(layouts_fit(), "each layout's rows lie below the logo, in order, on its screen");

}  // namespace

const TitleLayout& title_layout(int terminal_rows) {
  if (terminal_rows <= 0) return kTitleLayouts.back();
  const int most = kFewestTitleRows + static_cast<int>(kTitleLayouts.size()) - 1;
  const int rows = std::clamp(terminal_rows, kFewestTitleRows, most);
  return kTitleLayouts[static_cast<std::size_t>(rows - kFewestTitleRows)];
}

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
    {40, 'G', grey}, {34, 'q', grey}, {37, 'e', grey}, {29, 'x', white}, {42, 'n', grey}, {33, 'e', grey},
    {37, 's', grey}, {44, 'r', grey}, {38, 't', grey}, {30, 'L', grey},  {44, 'r', grey}, {46, 't', grey},
    {45, 'a', grey}, {32, 'R', grey}, {41, 'e', grey}, {36, 'e', grey},  {43, 'e', grey}, {35, 'u', grey},
    {28, 'E', grey}, {47, 'o', grey}, {27, 'V', grey}, {48, 'r', grey},
}};

void title_step_pause() { console::spin_pause(kTitleStepPause); }

void show_title_screen() {
  const TitleLayout& layout = title_layout(console::terminal_rows());
  // The console starts in a text mode, so this switch blanks the screen and
  // homes the cursor; clear it anyway in case it was already in force.
  console::set_screen_mode(layout.mode);
  console::clear_screen();
  console::set_foreground(dark_grey);
  for (const std::string& row : title_logo()) {
    console::put_line(row);
    title_step_pause();
  }
  title_step_pause();

  console::set_foreground(grey);
  for (const RevealStep& step : title_reveal) {
    console::move_cursor(layout.title_row, step.column);
    const char letter[] = {step.letter, '\0'};
    if (step.colour != grey) {
      console::set_foreground(step.colour);
      console::put_line(letter);
      console::set_foreground(grey);
    } else {
      console::put_line(letter);
    }
    title_step_pause();
  }

  run_marquee(layout.mode, layout.caption_row);
  console::spin_pause(kHandOverPause);
}

}  // namespace reqgen
