// The marquee: the light runs in sweeps of 22 moves until a poll finds a key.
#include "reqgen/marquee.h"

#include "console/console.h"

namespace reqgen {
namespace {

constexpr console::Colour kBase = console::colour::dark_grey;
constexpr console::Colour kLight = console::colour::white;

std::string_view caption_at(int column) {
  return kCaption.substr(static_cast<std::size_t>(column - kCaptionColumn), 1);
}

bool key_pressed() { return console::poll_key().has_value(); }

// Redraws the caption whole in dark grey, which puts the light out
// wherever it was.
void finish() {
  console::move_cursor(kCaptionRow, kCaptionColumn);
  console::set_foreground(kBase);
  console::put_line(kCaption);
}

// Moves the light from column `from` to column `to`, then looks at the
// keyboard; true when a key was pressed.
bool move_light(int from, int to) {
  console::move_cursor(kCaptionRow, from);
  console::set_foreground(kBase);
  console::put_line(caption_at(from));
  console::move_cursor(kCaptionRow, to);
  console::set_foreground(kLight);
  console::put_line(caption_at(to));
  return key_pressed();
}

// One sweep; true when it ended on a key.
bool sweep() {
  // The title's mode is already in force, so this changes nothing; it stays
  // as the sweep's first step, which makes sure of the mode each time round
  // whatever ran before it.
  console::set_screen_mode(console::ScreenMode::Vga80x30);
  console::move_cursor(kCaptionRow, kCaptionColumn);
  console::set_foreground(kBase);
  if (key_pressed()) return true;
  console::put_line(kCaption);

  console::move_cursor(kCaptionRow, kCaptionColumn);
  console::set_foreground(kLight);
  console::put_line(caption_at(kCaptionColumn));
  if (key_pressed()) return true;
  console::spin_pause(1000);

  for (std::size_t i = 1; i < kLightPath.size(); ++i) {
    if (move_light(kLightPath[i - 1], kLightPath[i])) return true;
    // The move back to column 31 ends the sweep without a pause.
    if (i + 1 < kLightPath.size()) console::spin_pause(1090);
  }
  return false;
}

}  // namespace

void run_marquee() {
  while (!sweep()) {
  }
  finish();
}

}  // namespace reqgen
