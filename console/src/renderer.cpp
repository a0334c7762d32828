// The renderer: model + the frame the terminal shows -> the bytes of the
// next frame.
#include "renderer.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace console {
namespace {

struct Rgb {
  int r, g, b;
};
// The VGA text palette: levels 00, AA, 55 and FF; brown is AA5500.
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

std::string rgb_parameters(int base, int colour) {
  const Rgb& c = kVgaPalette[static_cast<std::size_t>(colour)];
  return std::to_string(base) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b);
}

// What a CP437 terminal is sent for a glyph of the control range, which it
// would act on rather than show (0x9B too: see put_glyph).
std::uint8_t cp437_stand_in(std::uint8_t glyph) {
  switch (glyph) {
    case 0x07: return 0xF9;  // bullet: the small bullet
    case 0x10: case 0x1A: return '>';
    case 0x11: case 0x1B: return '<';
    case 0x18: case 0x1E: return '^';
    case 0x19: case 0x1F: return 'v';
    case 0x16: return 0xFE;  // thick bar: the small square
    default: return '?';
  }
}

bool is_blank(const Cell& c) { return c.glyph == ' ' && c.bg == 0 && !c.blink; }

std::string cup(int row, int column) {
  if (row == 1 && column == 1) return "\x1b[H";
  if (column == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A frame whose changes reach this many rows, or this many cells, could be
// seen half drawn: it goes out inside synchronized output. Smaller frames
// (a typed character, a Backspace, a cursor move) go out bare.
constexpr int kSyncRows = 2;
constexpr int kSyncCells = 16;

std::string relative(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

}  // namespace

std::string Renderer::fg_parameters(int colour) const {
  if (options_.truecolor) return rgb_parameters(38, colour);
  const int ansi = kDosAnsiOrder[static_cast<std::size_t>(colour & 7)];
  return std::to_string((colour >= 8 ? 90 : 30) + ansi);
}

std::string Renderer::bg_parameters(int colour) const {
  if (options_.truecolor) return rgb_parameters(48, colour);
  const int ansi = kDosAnsiOrder[static_cast<std::size_t>(colour & 7)];
  return std::to_string((colour >= 8 ? 100 : 40) + ansi);
}

void Renderer::put_glyph(std::string& out, std::uint8_t glyph) const {
  if (!options_.cp437) {
    out += cp437::to_utf8(glyph);
  } else if (glyph < 0x20 || glyph == 0x7F) {
    out += static_cast<char>(glyph == 0 ? ' ' : cp437_stand_in(glyph));
  } else if (glyph == 0x9B) {
    out += 'c';  // the cent sign's byte is CSI to a terminal that reads C1 controls
  } else {
    out += static_cast<char>(glyph == 0xFF ? ' ' : glyph);
  }
}

// Moves the terminal's cursor by the cheapest of: absolute addressing, a
// relative move, CR / LF / CR LF, or rewriting the cells in between when
// they are fewer bytes and in the pen already set.
void Renderer::move_to(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  std::string best = cup(row, column);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (cursor_row_ != 0) {
    if (row == cursor_row_) {
      if (column == 1) consider("\r");
      if (column == cursor_column_ - 1) consider("\b");
      if (column > cursor_column_) {
        consider(relative(column - cursor_column_, 'C'));
        // The cells in between, as they are shown, when the pen fits them.
        std::string fill;
        bool fits = true;
        for (int c = cursor_column_; c < column && fits && fill.size() < best.size(); ++c) {
          const Cell& cell = shown_[static_cast<std::size_t>((row - 1) * kColumns + (c - 1))];
          const int bg = cell.bg + (shown_ice_ && cell.blink ? 8 : 0);
          fits = cell.fg == pen_.fg && bg == pen_.bg && (cell.blink && !shown_ice_) == pen_.blink;
          put_glyph(fill, cell.glyph);
        }
        if (fits) consider(std::move(fill));
      } else {
        consider(relative(cursor_column_ - column, 'D'));
      }
    } else if (row > cursor_row_) {
      if (row == cursor_row_ + 1 && column == 1) consider("\r\n");
      if (row == cursor_row_ + 1 && column == cursor_column_) consider("\n");
      if (column == cursor_column_) consider(relative(row - cursor_row_, 'B'));
    } else if (column == cursor_column_) {
      consider(relative(cursor_row_ - row, 'A'));
    }
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Renderer::set_pen(std::string& out, const Cell& cell, bool ice) {
  const int fg = cell.fg;
  const int bg = cell.bg + (ice && cell.blink ? 8 : 0);
  const bool blink = cell.blink && !ice;
  std::string params;
  auto add = [&params](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (pen_.fg < 0) {
    add("0");
    if (blink) add("5");
    add(fg_parameters(fg));
    add(bg_parameters(bg));
  } else {
    if (blink != pen_.blink) add(blink ? "5" : "25");
    if (fg != pen_.fg) add(fg_parameters(fg));
    if (bg != pen_.bg) add(bg_parameters(bg));
  }
  if (!params.empty()) out += "\x1b[" + params + "m";
  pen_ = Pen{fg, bg, blink};
}

std::string Renderer::frame(const Screen& screen, int beeps) {
  const int rows = screen.rows();
  const bool ice = screen.ice_colours();
  if (rows != shown_rows_) full_ = true;
  const bool cells_may_differ = full_ || screen.generation() != shown_generation_ || ice != shown_ice_;
  const bool cursor_moved =
      screen.cursor_row() != model_cursor_row_ || screen.cursor_column() != model_cursor_column_;
  // The 640 x 480 graphics mode has no text cursor: whatever the program's
  // setting, none is shown there.
  const bool visible = screen.cursor_visible() && screen.mode() == ScreenMode::Text80x25;
  // Whatever showed the terminal meanwhile (the shell, the size notice) may
  // have shown the cursor too.
  if (full_) cursor_visible_ = -1;
  const bool visibility_changed = static_cast<int>(visible) != cursor_visible_;
  if (!cells_may_differ && !cursor_moved && !visibility_changed && beeps == 0) return {};

  std::string body;
  const bool full = full_;
  if (full) {
    // Autowrap goes off here, once for as long as the program holds the
    // terminal: every frame after this one counts on it.
    body += "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    pen_ = Pen{};
    cursor_row_ = cursor_column_ = 1;
    shown_rows_ = rows;
    shown_.assign(static_cast<std::size_t>(rows * kColumns), Cell{});
  }
  const bool ice_changed = ice != shown_ice_;
  shown_ice_ = ice;
  int changed_cells = 0;
  int first_row = 0, last_row = 0;
  if (cells_may_differ) {
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        Cell& shown = shown_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
        const Cell& cell = screen.cell(row, column);
        if (!full && shown == cell && !(ice_changed && cell.blink)) continue;
        move_to(body, row, column);
        set_pen(body, cell, ice);
        put_glyph(body, cell.glyph);
        shown = cell;
        ++changed_cells;
        if (first_row == 0) first_row = row;
        last_row = row;
        // With autowrap off the cursor stays on the last column, or goes
        // on into columns past the model's on a wider terminal: unknown.
        if (column < kColumns) {
          ++cursor_column_;
        } else {
          cursor_row_ = cursor_column_ = 0;
        }
      }
    }
  }
  full_ = false;
  shown_generation_ = screen.generation();

  if (body.empty() && !cursor_moved && !visibility_changed && beeps == 0) return {};

  const bool synchronized =
      full || changed_cells >= kSyncCells || (changed_cells > 0 && last_row - first_row + 1 >= kSyncRows);
  std::string out = synchronized ? "\x1b[?2026h" : "";
  out += body;
  out.append(static_cast<std::size_t>(std::max(beeps, 0)), '\a');
  move_to(out, screen.cursor_row(), screen.cursor_column());
  model_cursor_row_ = screen.cursor_row();
  model_cursor_column_ = screen.cursor_column();
  if (static_cast<int>(visible) != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible ? 1 : 0;
  }
  if (synchronized) out += "\x1b[?2026l";
  return out;
}

std::string Renderer::leave(const Screen& screen, int terminal_rows) const {
  int last = 0;
  for (int row = 1; row <= screen.rows(); ++row)
    for (int column = 1; column <= kColumns; ++column)
      if (!is_blank(screen.cell(row, column))) last = row;
  // A cursor on an empty row below all the text is where the shell's prompt
  // belongs already; anywhere else the prompt takes a fresh row below both.
  const int target = screen.cursor_row() > last ? screen.cursor_row() : std::max(last, screen.cursor_row()) + 1;
  std::string out = "\x1b[0m";
  if (target <= terminal_rows) {
    out += cup(target, 1);
  } else {
    out += cup(terminal_rows, 1) + "\r\n";
  }
  return out + reset_sequence();
}

std::string Renderer::reset_sequence() { return "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?2026l"; }

// --- What a device sends besides frames ------------------------------------------

std::string Renderer::notice(const std::vector<std::string>& lines) {
  std::string out = "\x1b[?2026h\x1b[0m\x1b[?7h\x1b[H\x1b[2J";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out + reset_sequence();
}

std::string Renderer::last_line(int row, std::string_view text) {
  std::string out = reset_sequence() + cup(row, 1) + "\x1b[2K";
  out += text;
  return out + "\r\n";
}

std::string Renderer::abandon() { return "\x1b[0m\r\n" + reset_sequence(); }

std::string Renderer::window_size_request(int rows, int columns) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

std::string Renderer::status_display(int type) { return "\x1b[" + std::to_string(type) + "$~"; }

std::string Renderer::status_display_query() { return "\x1bP$q$~\x1b\\"; }

}  // namespace console
