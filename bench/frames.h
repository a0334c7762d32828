// Replays a program's recorded output frame by frame through a terminal
// emulator of its own, to tell what each frame cost and what it changed.
//
// A frame is the bytes from a start of synchronized output to its end; the
// cells it changed are those whose glyph, colours or attributes differ on the
// emulated screen between just before its start and just after its end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Frame {
  std::size_t begin = 0;  // offset of its start marker in the output
  std::size_t end = 0;    // offset just past its end marker
  std::size_t bytes() const { return end - begin; }
  int changed_cells = 0;
  bool shows_final_screen = false;  // the screen after it equals the screen at the end
};

struct FrameReport {
  std::size_t total_bytes = 0;     // everything written to the terminal
  std::size_t frame_starts = 0;    // starts of synchronized output
  std::vector<Frame> frames;       // the complete frames, in order
  long changed_cells = 0;          // over the whole output (a cell changed
                                   // in several bare frames in a row once)

  double bytes_per_changed_cell() const;
  // The median size of the frames that changed exactly `cells` cells.
  std::optional<double> median_bytes_changing(int cells) const;
  // The largest frame.
  const Frame* largest() const;
  // The first frame after which the screen is as it is at the end.
  const Frame* first_showing_final() const;
};

FrameReport replay_frames(const std::string& output, int rows, int cols);

}  // namespace bench
