// Frame replay through libvterm.
#include "frames.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "reader.h"

namespace bench {
namespace {

// What a cell shows, for comparing two moments of the screen.
struct CellImage {
  std::uint32_t glyph = 0;
  VTermColor fg{}, bg{};
  unsigned attrs = 0;
};

// Colours go through libvterm's own comparison rather than a bytewise one, since a VTermColor is a
// union whose unused bytes may differ between equal colours.
bool same(const CellImage& a, CellImage b) {
  return a.glyph == b.glyph && a.attrs == b.attrs && vterm_color_is_equal(&a.fg, &b.fg) &&
         vterm_color_is_equal(&a.bg, &b.bg);
}

class Emulator {
 public:
  // The unique_ptr frees the terminal through vterm_free. The screen obtained from it belongs to
  // that terminal, so screen_ is a plain pointer and must not be freed or used after vt_ is gone.
  Emulator(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  // Parser and screen state carry over from call to call, so output fed in pieces ends in the same
  // screen as output fed whole. replay_frames relies on this.
  void feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_.get(), bytes.data(), bytes.size());
  }
  std::vector<CellImage> image() const {
    std::vector<CellImage> out(static_cast<std::size_t>(rows_ * cols_));
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // Row by row: at 80 columns, row 2, column 5 lands at 165. Both images in a comparison
        // must use the same layout.
        CellImage& im = out[static_cast<std::size_t>(r * cols_ + c)];
        // Just the first code point is kept, so a change in combining marks alone does not count.
        im.glyph = cell.chars[0];
        im.fg = cell.fg;
        im.bg = cell.bg;
        im.attrs = (cell.attrs.bold ? 1u : 0u) | (cell.attrs.blink ? 2u : 0u) | (cell.attrs.reverse ? 4u : 0u) |
                   (cell.attrs.underline ? 8u : 0u);
      }
    return out;
  }

 private:
  int rows_, cols_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
};

// Both images must have the same size, as b is read at a's indices.
int cells_changed(const std::vector<CellImage>& a, const std::vector<CellImage>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) ++n;
  return n;
}

}  // namespace

FrameReport replay_frames(const std::string& output, int rows, int cols) {
  FrameReport report;
  report.total_bytes = output.size();
  for (std::size_t p = 0; (p = output.find(frame_start, p)) != std::string::npos; p += frame_start.size())
    ++report.frame_starts;

  // The final screen must be known before the stepwise replay, because each frame is compared with
  // it as it completes.
  Emulator whole(rows, cols);
  whole.feed(output);
  const auto final_image = whole.image();

  Emulator emu(rows, cols);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t s = output.find(frame_start, pos);
    if (s == std::string::npos) break;
    const std::size_t e = output.find(frame_end, s);
    // A frame without an end leaves pos where it was, so its bytes are replayed with the tail
    // below and are counted in changed_cells but not listed in frames.
    if (e == std::string::npos) break;
    // The bare frames between two synchronized ones: their changes count
    // too, a cell changed in several of them once.
    const auto before_gap = emu.image();
    emu.feed(std::string_view(output).substr(pos, s - pos));
    const auto before = emu.image();
    report.changed_cells += cells_changed(before_gap, before);
    Frame f;
    f.begin = s;
    // With the end marker of 8 bytes found at 150, the frame ends at 158, where the next gap
    // begins.
    f.end = e + frame_end.size();
    emu.feed(std::string_view(output).substr(s, f.end - s));
    const auto after = emu.image();
    f.changed_cells = cells_changed(before, after);
    f.shows_final_screen = cells_changed(after, final_image) == 0;
    report.changed_cells += f.changed_cells;
    report.frames.push_back(f);
    pos = f.end;
  }
  const auto before_gap = emu.image();
  emu.feed(std::string_view(output).substr(pos));
  report.changed_cells += cells_changed(before_gap, emu.image());
  return report;
}

double FrameReport::bytes_per_changed_cell() const {
  return changed_cells > 0 ? static_cast<double>(total_bytes) / static_cast<double>(changed_cells) : 0.0;
}

std::optional<double> FrameReport::median_bytes_changing(int cells) const {
  std::vector<std::size_t> sizes;
  for (const Frame& f : frames)
    if (f.changed_cells == cells) sizes.push_back(f.bytes());
  if (sizes.empty()) return std::nullopt;
  std::sort(sizes.begin(), sizes.end());
  // An even count averages the middle two: 10, 20, 30 and 40 give 25.
  const std::size_t n = sizes.size();
  return n % 2 ? static_cast<double>(sizes[n / 2]) : (static_cast<double>(sizes[n / 2 - 1] + sizes[n / 2])) / 2.0;
}

// The pointer leads into frames, so it lasts no longer than the report. Among equals the earliest
// wins, and no frames give null.
const Frame* FrameReport::largest() const {
  const auto it =
      std::max_element(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.bytes() < b.bytes(); });
  return it == frames.end() ? nullptr : &*it;
}

const Frame* FrameReport::first_showing_final() const {
  const auto it = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.shows_final_screen; });
  return it == frames.end() ? nullptr : &*it;
}

}  // namespace bench
