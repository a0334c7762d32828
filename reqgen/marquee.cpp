// The marquee: the light runs in sweeps of 22 moves until a poll finds a key.
#include "reqgen/marquee.h"

#include "console/console.h"
#include "reqgen/pacing.h"

namespace reqgen {
namespace {

constexpr console::Colour kBase = console::colour::dark_grey;
constexpr console::Colour kLight = console::colour::white;

std::string_view caption_at(int column) {
  return kCaption.substr(static_cast<std::size_t>(column - kCaptionColumn), 1);
}

bool key_pressed() { return console::poll_key().has_value(); }

// The caption's row on the title's screen. Each write on it is a put_line,
// but on the screen's last row, where the step to the next row would
// scroll the whole title up, the cursor stays after what was written.
class CaptionRow {
 public:
  CaptionRow(console::ScreenMode mode, int row) : mode_(mode), row_(row) {}

  void put(int column, console::Colour colour, std::string_view text) const {
    console::move_cursor(row_, column);
    console::set_foreground(colour);
    if (row_ < console::screen_rows(mode_)) {
      console::put_line(text);
    } else {
      console::put_text(text);
    }
  }

  // Redraws the caption whole in dark grey, which puts the light out
  // wherever it was.
  void finish() const { put(kCaptionColumn, kBase, kCaption); }

  // Moves the light from column `from` to column `to`, then looks at the
  // keyboard; true when a key was pressed.
  bool move_light(int from, int to) const {
    put(from, kBase, caption_at(from));
    put(to, kLight, caption_at(to));
    return key_pressed();
  }

  // One sweep; true when it ended on a key.
  bool sweep() const {
    // The title's mode is already in force, so this changes nothing; it
    // stays as the sweep's first step, which makes sure of the mode each
    // time round whatever ran before it.
    console::set_screen_mode(mode_);
    console::move_cursor(row_, kCaptionColumn);
    console::set_foreground(kBase);
    if (key_pressed()) return true;
    put(kCaptionColumn, kBase, kCaption);

    put(kCaptionColumn, kLight, caption_at(kCaptionColumn));
    if (key_pressed()) return true;
    console::spin_pause(kSweepStartPause);

    for (std::size_t i = 1; i < kLightPath.size(); ++i) {
      if (move_light(kLightPath[i - 1], kLightPath[i])) return true;
      // The move back to column 31 ends the sweep without a pause.
      if (i + 1 < kLightPath.size()) console::spin_pause(kLightMovePause);
    }
    return false;
  }

 private:
  console::ScreenMode mode_;
  int row_;
};

}  // namespace

void run_marquee(console::ScreenMode mode, int caption_row) {
  const CaptionRow caption(mode, caption_row);
  while (!caption.sweep()) {
  }
  caption.finish();
}

}  // namespace reqgen
