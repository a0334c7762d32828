// The marquee: the title screen's wait for a key, a white light running
// back and forth over a dark grey caption on row 28.
#pragma once

#include <array>
#include <string_view>

namespace reqgen {

inline constexpr int kCaptionRow = 28;
inline constexpr int kCaptionColumn = 31;
// "·∙■ Rape Me ■∙·", columns 31 to 45.
inline constexpr std::string_view kCaption = "\xFA\xF9\xFE Rape Me \xFE\xF9\xFA";

// One sweep of the light: out to column 45 and back to column 31. The
// blanks at columns 34, 39 and 42 are never lit.
inline constexpr std::array<int, 23> kLightPath = {31, 32, 33, 35, 36, 37, 38, 40, 41, 43, 44, 45,
                                                   44, 43, 41, 40, 38, 37, 36, 35, 33, 32, 31};

// Runs the light until a key is pressed; the key is taken and discarded.
// Returns with the whole caption dark grey and the cursor at row 29,
// column 1.
void run_marquee();

}  // namespace reqgen
