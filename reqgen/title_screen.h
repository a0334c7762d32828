// The title screen: the VExL logo in dark grey, the title row revealed
// letter by letter, the marquee until a key is pressed, the hand-over pause.
#pragma once

#include <array>
#include <string>

#include "console/console.h"

namespace reqgen {

inline constexpr int kLogoRows = 23;
inline constexpr int kLogoFirstColumn = 27;  // the title row's first column
inline constexpr int kTitleRow = 25;

// The logo's rows as put_line writes them: blanks up to the row's first
// glyph, then its glyphs, nothing after the last one.
std::array<std::string, kLogoRows> title_logo();

// One step of the title reveal on row 25.
struct RevealStep {
  int column;
  char letter;
  console::Colour colour;
};
inline constexpr int kRevealSteps = 22;
extern const std::array<RevealStep, kRevealSteps> title_reveal;

// spin_pause(250): after every logo row and every reveal step.
void title_step_pause();

// Draws the title screen, runs the marquee, takes the hand-over pause.
void show_title_screen();

}  // namespace reqgen
