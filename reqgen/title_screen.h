// The title screen: the VExL logo in dark grey, the title row revealed
// letter by letter, the marquee until a key is pressed, the hand-over pause.
#pragma once

#include <array>
#include <string>

#include "console/console.h"

namespace reqgen {

inline constexpr int kLogoRows = 23;
inline constexpr int kLogoFirstColumn = 27;  // the title row's first column
inline constexpr int kTitleRow = 25;         // on the title's 80 x 30 grid

// Where the title screen lies on a terminal of fewer rows than its 80 x 30
// grid: the graphics screen of those rows, and the screen rows of the
// grid's title row (25) and of the marquee's caption row (28). The logo
// keeps rows 1 to 23 in every layout.
struct TitleLayout {
  console::ScreenMode mode;
  int title_row;
  int caption_row;
};
// The layout for a terminal of `terminal_rows` rows: the 80 x 30 grid from
// 30 rows on and when the terminal has not said (0), the grid folded to 25
// rows below that.
const TitleLayout& title_layout(int terminal_rows);

// The logo's rows as put_line writes them: blanks up to the row's first
// glyph, then its glyphs, nothing after the last one.
std::array<std::string, kLogoRows> title_logo();

// One step of the title reveal on the title row.
struct RevealStep {
  int column;
  char letter;
  console::Colour colour;
};
inline constexpr int kRevealSteps = 22;
extern const std::array<RevealStep, kRevealSteps> title_reveal;

// spin_pause(kTitleStepPause): after every logo row and every reveal step.
void title_step_pause();

// Draws the title screen in the layout of the terminal's rows, runs the
// marquee, takes the hand-over pause.
void show_title_screen();

}  // namespace reqgen
