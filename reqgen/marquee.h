// The marquee: the title screen's wait for a key, a white light running
// back and forth over a dark grey caption below the title.
#pragma once

#include <array>
#include <string_view>

#include "console/vocabulary.h"

namespace reqgen {

inline constexpr int kCaptionRow = 28;  // on the title's 80 x 30 grid
inline constexpr int kCaptionColumn = 31;
// "·∙■ Rape Me ■∙·", columns 31 to 45.
inline constexpr std::string_view kCaption = "\xFA\xF9\xFE Rape Me \xFE\xF9\xFA";

// One sweep of the light: out to column 45 and back to column 31. The
// blanks at columns 34, 39 and 42 are never lit.
inline constexpr std::array<int, 23> kLightPath = {31, 32, 33, 35, 36, 37, 38, 40, 41, 43, 44, 45,
                                                   44, 43, 41, 40, 38, 37, 36, 35, 33, 32, 31};

// Runs the light on `caption_row` of the title's screen `mode` until a key
// is pressed; the key is taken and discarded. Returns with the whole caption
// dark grey and the cursor at column 1 of the row below it, or, when the
// caption is on the screen's last row, just after the caption.
void run_marquee(console::ScreenMode mode, int caption_row);

}  // namespace reqgen
