// The presenter: what a device shows on the far side's screen, for every
// device. It owns the renderer and what the far side is known to be (its
// size, whether the notice shows), and chooses between the model's frame
// and the size notice; the device only carries the bytes it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/vocabulary.h"
#include "renderer.h"

namespace console {

// The rows of a screen before any model is attached: the 80 x 25 text
// screen.
inline constexpr int kFallbackRows = 25;

// Who reads the size notice, and so what it advises.
struct NoticeWords {
  std::string_view enlarge;  // the line for whoever sees it
  bool door = false;         // a BBS door: the line for its sysop too
};

class Presenter {
 public:
  using Send = std::function<void(std::string_view)>;
  Presenter(RenderOptions options, NoticeWords words, Send send)
      : renderer_(options), words_(words), send_(std::move(send)) {}

  // The far side's size; 0 x 0 when it has not said (then every screen is
  // taken to fit). A new size forgets what the far side shows.
  void set_size(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Whether `screen` fits the far side.
  bool fits(const Screen& screen) const;
  // Whether the size notice stands in place of the model.
  bool holding() const { return notice_shown_; }

  // The model's next frame, or the notice while it does not fit (sent once
  // for each size). Whether a frame went out.
  bool present(Screen& screen);
  // The last frame's end: the cursor where the shell's prompt belongs, and
  // the terminal's settings as found; the notice is left on a fresh line.
  void leave(const Screen& screen);
  // What leave() would send now, for a crash to send.
  std::string farewell(const Screen& screen) const;
  // The colours, cursor and modes put back when nothing is known of what
  // the frames left (a crash before the first frame, a device torn down).
  std::string full_reset() const { return renderer_.full_reset(); }
  // The terminal's modes for the run, sent by the start and after a resume;
  // every end puts them back.
  std::string modes_on() const { return renderer_.modes_on(); }
  // `text` alone on the bottom row as the run ends without the program.
  void last_line(const Screen& screen, std::string_view text);
  // A line of the device's own over the bottom row of the model (a warning),
  // or none; shown from the next present() until taken away.
  void set_bottom_line(std::optional<std::string> text);
  // The window was asked to change size: its size now is what to put back
  // at the end (leave() and farewell() do), the first time only.
  void note_window_asked();
  // The status display found at the start (DECSSDT's 1 or 2), put back at
  // the end; 0: none to put back.
  void note_status_display_found(int found) { status_display_found_ = found; }
  // Forgets what the far side shows (after a resize or a resume): the next
  // frame, or the notice, is drawn whole.
  void redraw() {
    renderer_.invalidate();
    notice_shown_ = false;
  }

 private:
  int leave_rows(const Screen& screen) const { return rows_ > 0 ? rows_ : screen.rows(); }
  void show_notice(const Screen& screen);
  // What the start changed of the terminal, as it was found.
  std::string put_back() const;

  Renderer renderer_;
  NoticeWords words_;
  Send send_;
  int rows_ = 0;
  int columns_ = 0;
  bool notice_shown_ = false;
  std::optional<std::string> bottom_line_;
  int found_rows_ = 0;  // the window as found, before it was asked to change
  int found_columns_ = 0;
  int status_display_found_ = 0;
};

}  // namespace console
