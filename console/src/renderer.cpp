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

// Passing over runs of another colour (and any cells already shown among
// them), and drawing them after, pays where a pen would otherwise be set
// twice for each; a full redraw (which goes out in synchronized output, so
// the blanks left in passing are not seen) tries each row with runs of any
// length passed over, in up to kPasses passes, and without, and keeps the
// shorter. Trying limits on a run's length as well (1, 3, 6, 12, 24, 48),
// each costing the row's drawing again, saves 0.1 % more bytes for four
// times the time.
constexpr int kPasses = 4;

std::string relative(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string repeat(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// The most parameters one SGR carries. ECMA-48 sets no limit, but a
// terminal may keep only so many (mlterm keeps 10 and drops the rest,
// taking a background with them): a longer list goes out as two sequences.
constexpr int kMaxSgrParameters = 10;

// The SGR sequences that set `params`, split where one would carry more
// than kMaxSgrParameters, never inside a 24-bit colour (38;2;r;g;b).
std::string sgr_sequences(std::string_view params) {
  std::vector<std::string_view> groups;  // a parameter, or a 24-bit colour's five
  while (!params.empty()) {
    // A group ends at its first semicolon; a 24-bit colour at its fifth.
    const int semicolons = params.starts_with("38;2;") || params.starts_with("48;2;") ? 5 : 1;
    std::size_t end = params.find(';');
    for (int k = 1; k < semicolons && end != std::string_view::npos; ++k) end = params.find(';', end + 1);
    groups.push_back(params.substr(0, end));
    params = end == std::string_view::npos ? std::string_view{} : params.substr(end + 1);
  }
  std::string out;
  int in_sequence = 0;
  for (const std::string_view group : groups) {
    const int count = static_cast<int>(std::count(group.begin(), group.end(), ';')) + 1;
    if (in_sequence > 0 && in_sequence + count > kMaxSgrParameters) out += "m", in_sequence = 0;
    out += in_sequence > 0 ? ";" : "\x1b[";
    out += group;
    in_sequence += count;
  }
  return out.empty() ? out : out + "m";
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

// --- Looks and pens ----------------------------------------------------------------

Renderer::Look Renderer::look_of(const Cell& cell, bool ice) const {
  const auto bg = static_cast<std::int8_t>(cell.bg + (ice && cell.blink ? 8 : 0));
  if (cell.glyph == ' ') return Look{' ', -1, bg, false, true};
  return Look{cell.glyph, static_cast<std::int8_t>(cell.fg), bg, cell.blink && !ice, true};
}

Renderer::Want Renderer::want_for(const Look& look) const {
  const bool blank = look.fg < 0;
  if (!options_.pc_attributes) return Want{look.fg, look.bg, blank ? -1 : static_cast<int>(look.blink)};
  // The blink bit: a bright background under DECSET 33, else blinking. A
  // blank is drawn without it then, so that the bit is known wherever the
  // mode changes.
  const int blink = shown_ice_ ? static_cast<int>(look.bg >= 8) : static_cast<int>(!blank && look.blink);
  return Want{look.fg, look.bg & 7, blink};
}

bool Renderer::pen_draws(const Pen& pen, const Look& look) const { return pen.gives(want_for(look)); }

bool Renderer::erasable(int bg) const {
  // A client keeping the PC attribute byte may or may not erase with the
  // blink bit: bright backgrounds are written, not erased, there.
  return options_.erase_fills_background && (!options_.pc_attributes || bg < 8);
}

std::string Renderer::sgr_parameters(const Pen& from, const Want& want, Pen& result) const {
  const bool pc = options_.pc_attributes;
  const bool indexed = pc || !options_.truecolor;
  auto fg = [&](int c) {
    return pc ? std::to_string(30 + kDosAnsiOrder[static_cast<std::size_t>(c & 7)]) : fg_parameters(c);
  };
  auto bg = [&](int c) {
    return pc ? std::to_string(40 + kDosAnsiOrder[static_cast<std::size_t>(c & 7)]) : bg_parameters(c);
  };
  auto add = [](std::string& params, const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };

  // From SGR 0: everything given.
  std::string reset = "0";
  Pen after_reset{-1, -1, want.blink == 1, true};
  if (pc && want.fg >= 8) add(reset, "1");
  if (want.blink == 1) add(reset, "5");
  if (want.fg >= 0) add(reset, fg(want.fg)), after_reset.fg = want.fg;
  add(reset, bg(want.bg));
  after_reset.bg = want.bg;
  if (!from.attributes_known) {
    result = after_reset;
    return reset;
  }

  // From the pen as it is: only what changes.
  std::string change;
  Pen after = from;
  if (pc) {
    if (want.fg >= 0 && (want.fg >= 8) != (from.fg >= 8)) add(change, want.fg >= 8 ? "1" : "22");
    if (want.blink >= 0 && (want.blink == 1) != from.blink) add(change, want.blink == 1 ? "5" : "25");
    if (want.fg >= 0 && (from.fg < 0 || (from.fg & 7) != (want.fg & 7))) add(change, fg(want.fg));
    if (want.bg != from.bg) add(change, bg(want.bg));
  } else {
    // A bright background given up clears the blink bit a PC client set
    // for it; a bright foreground given up, the bright bit.
    const bool bright_bg_off = indexed && from.bg >= 8 && want.bg < 8;
    const bool blink = want.blink >= 0 ? want.blink == 1 : from.blink && !bright_bg_off;
    bool now = from.blink;
    if ((now && !blink) || bright_bg_off) add(change, "25"), now = false;
    if (blink && !now) add(change, "5");
    if (want.fg >= 0 && want.fg != from.fg) {
      if (indexed && from.fg >= 8 && want.fg < 8) add(change, "22");
      add(change, fg(want.fg));
    }
    if (want.bg != from.bg) add(change, bg(want.bg));
    after.blink = blink;
  }
  if (want.fg >= 0) after.fg = want.fg;
  if (want.blink >= 0) after.blink = want.blink == 1;
  after.bg = want.bg;
  if (sgr_sequences(change).size() <= sgr_sequences(reset).size()) {
    result = after;
    return change;
  }
  result = after_reset;
  return reset;
}

bool Renderer::Pen::gives(const Want& want) const {
  return attributes_known && (want.fg < 0 || fg == want.fg) && bg == want.bg &&
         (want.blink < 0 || static_cast<int>(blink) == want.blink);
}

void Renderer::set_pen(std::string& out, const Want& want) {
  if (pen_.gives(want)) return;
  Pen after;
  const std::string params = sgr_parameters(pen_, want, after);
  if (!params.empty()) out += sgr_sequences(params), ++pens_set_;
  pen_ = after;
}

// --- Cursor motion ----------------------------------------------------------------

// The shortest of: absolute addressing; a relative move up or down, then CR,
// BS, a relative move left or right, or the cells in between written again
// as they are shown when the pen draws them so (a cell the terminal shows
// unknown ends that). Never a line feed.
std::string Renderer::motion(int row0, int column0, int row, int column, const Pen& pen) const {
  std::string best = cup(row, column);
  if (row0 == 0) return best;
  const std::string vertical =
      row == row0 ? "" : row > row0 ? relative(row - row0, 'B') : relative(row0 - row, 'A');
  auto consider = [&](const std::string& horizontal) {
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  };
  // The cells of the target row from `from` up to the target column.
  auto rewrite = [&](int from) {
    std::string fill;
    for (int c = from; c < column; ++c) {
      const Look& look = shown(row, c);
      if (!look.known || !pen_draws(pen, look) || fill.size() >= best.size()) return std::string(best.size(), '?');
      put_glyph(fill, look.glyph);
    }
    return fill;
  };
  if (column0 != 0 && column == column0) consider("");
  if (column0 != 0 && column < column0) {
    consider(column0 - column <= 3 ? repeat(column0 - column, '\b') : relative(column0 - column, 'D'));
  }
  if (column0 != 0 && column > column0) {
    consider(relative(column - column0, 'C'));
    consider(rewrite(column0));
  }
  if (column == 1) {
    consider("\r");
  } else {
    consider(std::string(1, '\r').append(relative(column - 1, 'C')));
    consider(std::string(1, '\r').append(rewrite(1)));
  }
  return best;
}

void Renderer::move_to(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  out += motion(cursor_row_, cursor_column_, row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

// The colour goes first where the cells passed are then written again for
// less than the motion over them would cost (blanks in the background the
// new pen has).
void Renderer::move_and_set_pen(std::string& out, int row, int column, const Want& want) {
  if (!(cursor_row_ == row && cursor_column_ == column) && !pen_.gives(want)) {
    Pen after;
    sgr_parameters(pen_, want, after);
    if (motion(cursor_row_, cursor_column_, row, column, after).size() <
        motion(cursor_row_, cursor_column_, row, column).size())
      set_pen(out, want);
  }
  move_to(out, row, column);
  set_pen(out, want);
}

void Renderer::put(std::string& out, int row, int column, const Look& look, Want want) {
  move_and_set_pen(out, row, column, want);
  put_glyph(out, look.glyph);
  shown(row, column) = look;
  // With autowrap off the cursor stays on the last column, or goes on into
  // columns past the model's on a wider terminal: its column is unknown,
  // and its row too on a PC client, which may wrap all the same.
  if (column < kColumns) {
    ++cursor_column_;
  } else {
    cursor_column_ = 0;
    if (options_.pc_attributes) cursor_row_ = 0;
  }
}

// --- Frames ----------------------------------------------------------------------

void Renderer::set_ice_mode(std::string& out, bool ice) {
  if (options_.pc_attributes && ice != ice_mode_on_) {
    out += ice ? "\x1b[?33h" : "\x1b[?33l";
    ice_mode_on_ = ice;
    ice_mode_used_ = ice_mode_used_ || ice;
    // The cells with the blink bit now look otherwise.
    for (Look& look : shown_)
      if (look.known && (look.blink || look.bg >= 8)) look.known = false;
  }
  shown_ice_ = ice;
}

void Renderer::start_full_redraw(std::string& out, const Screen& screen, bool ice) {
  // Autowrap goes off here, once for as long as the program holds the
  // terminal: every frame after this one counts on it.
  out += "\x1b[?7l";
  pen_ = Pen{};
  shown_.assign(static_cast<std::size_t>(screen.rows() * kColumns), Look{});
  if (options_.pc_attributes) {
    // Whatever showed the terminal meanwhile may have set it either way.
    ice_mode_on_ = !ice;
    if (ice || ice_mode_used_) set_ice_mode(out, ice);
    ice_mode_on_ = ice;
  }
  shown_ice_ = ice;
  if (options_.erase_fills_background) {
    // Cleared in the background of the most blanks, which then need nothing.
    std::array<int, 16> blanks{};
    for (int row = 1; row <= screen.rows(); ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Look look = look_of(screen.cell(row, column), ice);
        if (look.fg < 0 && erasable(look.bg)) ++blanks[static_cast<std::size_t>(look.bg)];
      }
    }
    const auto commonest = static_cast<std::int8_t>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
    const Look clear{' ', -1, commonest, false, true};
    shown_.assign(shown_.size(), clear);
    set_pen(out, blank_pen(screen, 1, 0, clear, ice));
  } else {
    out += "\x1b[0m";
    pen_ = Pen{-1, -1, false, true};
  }
  // ED leaves the cursor where it was (ANSI.SYS homes it): homed first
  // only where the first move is shorter from there.
  int first_row = screen.cursor_row(), first_column = screen.cursor_column();
  for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
    if (!(shown_[static_cast<std::size_t>(i)] == look_of(screen.cell(i / kColumns + 1, i % kColumns + 1), ice))) {
      first_row = i / kColumns + 1, first_column = i % kColumns + 1;
      break;
    }
  }
  const bool home = 3 + motion(1, 1, first_row, first_column).size() < cup(first_row, first_column).size();
  out += home ? "\x1b[H\x1b[2J" : "\x1b[2J";
  cursor_row_ = cursor_column_ = home ? 1 : 0;
}

// The pen for a blank: its background, and the foreground of the next
// glyph to be drawn after it in that background (before any other
// background is needed), so that glyph's colour costs no sequence of its
// own; any foreground when there is none.
Renderer::Want Renderer::blank_pen(const Screen& screen, int row, int column, const Look& blank, bool ice) const {
  Want want = want_for(blank);
  for (int r = row, c = column + 1, seen = 0; r <= screen.rows() && seen < 2 * kColumns; ++seen) {
    if (c > kColumns) {
      ++r, c = 1;
      continue;
    }
    const Look look = look_of(screen.cell(r, c), ice);
    if (!(shown(r, c) == look)) {
      if (look.bg != blank.bg) break;
      if (look.fg >= 0) {
        want.fg = look.fg;
        break;
      }
    }
    ++c;
  }
  return want;
}

int Renderer::draw_row(std::string& out, const Screen& screen, int row, bool ice, bool pass_over) {
  std::array<Look, kColumns + 2> want{};
  std::array<bool, kColumns + 2> changed{};
  bool any = false;
  for (int c = 1; c <= kColumns; ++c) {
    want[static_cast<std::size_t>(c)] = look_of(screen.cell(row, c), ice);
    changed[static_cast<std::size_t>(c)] = !(shown(row, c) == want[static_cast<std::size_t>(c)]);
    any = any || changed[static_cast<std::size_t>(c)];
  }
  if (!any) return 0;
  auto at = [&](int c) -> const Look& { return want[static_cast<std::size_t>(c)]; };
  auto differs = [&](int c) { return changed[static_cast<std::size_t>(c)]; };
  std::array<Want, kColumns + 2> pens{};
  if (pass_over)
    for (int c = 1; c <= kColumns; ++c) pens[static_cast<std::size_t>(c)] = want_for(at(c));
  auto pen_gives = [&](int c) { return pen_.gives(pens[static_cast<std::size_t>(c)]); };
  int count = 0;
  int c = 1;
  while (c <= kColumns) {
    if (!differs(c)) {
      ++c;
      continue;
    }
    const Look& look = at(c);
    if (pass_over && !pen_gives(c)) {
      int k = 1;
      while (c + k < kColumns && (!differs(c + k) || !pen_gives(c + k))) ++k;
      while (k > 1 && !differs(c + k - 1)) --k;
      int next = c + k;
      while (next <= kColumns && !differs(next)) ++next;
      if (next <= kColumns && pen_gives(next)) {
        // From the cursor, blanks in the pen are the shortest way past
        // where they are shorter than the motion; from elsewhere the motion
        // goes straight to the next cell.
        if (cursor_row_ == row && cursor_column_ == c &&
            static_cast<std::size_t>(k) < motion(row, c, row, c + k).size()) {
          for (int h = c; h < c + k; ++h) {
            out += ' ';
            shown(row, h) = Look{};
          }
          cursor_column_ = c + k;
        }
        for (int h = c; h < c + k; ++h) count += differs(h) ? 1 : 0;
        c = next;
        continue;
      }
    }
    if (look.fg >= 0 || !erasable(look.bg)) {
      put(out, row, c, look, look.fg >= 0 ? want_for(look) : blank_pen(screen, row, c, look, ice));
      ++count, ++c;
      continue;
    }
    // A run of blanks in one background from here: the changed ones in it
    // are erased or written, whichever is shorter.
    int end = c;
    while (end < kColumns && at(end + 1).fg < 0 && at(end + 1).bg == look.bg) ++end;
    int last = c, run_changed = 0;
    for (int k = c; k <= end; ++k)
      if (differs(k)) last = k, ++run_changed;
    count += run_changed;
    const Want pen = blank_pen(screen, row, last, look, ice);
    move_and_set_pen(out, row, c, pen);
    const int n = last - c + 1;
    int next = last + 1;
    while (next <= kColumns && !differs(next)) ++next;
    if (end == kColumns && n > 3) {
      out += "\x1b[K";  // the row's blank tail
      for (int k = c; k <= kColumns; ++k) shown(row, k) = look;
      break;
    }
    if (options_.erase_characters) {
      const std::string ech = n == 1 ? "\x1b[X" : "\x1b[" + std::to_string(n) + "X";
      std::size_t after_ech = ech.size(), after_spaces = static_cast<std::size_t>(n);
      if (next <= kColumns) {
        after_ech += motion(row, c, row, next).size();
        after_spaces += last < kColumns ? motion(row, last + 1, row, next).size() : 0;
      }
      if (after_ech < after_spaces) {
        out += ech;
        for (int k = c; k <= last; ++k) shown(row, k) = look;
        c = last + 1;
        continue;
      }
    }
    for (int k = c; k <= last; ++k) put(out, row, k, at(k), pen);
    c = last + 1;
  }
  return count;
}

Renderer::RowState Renderer::row_state(int row) const {
  RowState state{pen_, cursor_row_, cursor_column_, {}};
  for (int c = 1; c <= kColumns; ++c) state.cells[static_cast<std::size_t>(c - 1)] = shown(row, c);
  return state;
}

void Renderer::restore(int row, const RowState& state) {
  pen_ = state.pen;
  cursor_row_ = state.cursor_row;
  cursor_column_ = state.cursor_column;
  for (int c = 1; c <= kColumns; ++c) shown(row, c) = state.cells[static_cast<std::size_t>(c - 1)];
}

Renderer::Changes Renderer::draw_changes(std::string& out, const Screen& screen, bool ice, bool full) {
  Changes changes;
  for (int row = 1; row <= screen.rows(); ++row) {
    int n = 0;
    if (full) {
      const RowState before = row_state(row);
      std::string best;
      pens_set_ = 0;
      n = draw_row(best, screen, row, ice);
      RowState best_state = row_state(row);
      // A run passed over saves a pen set and set back: a row drawn with
      // fewer changes of pen has none.
      if (n > 0 && pens_set_ >= 2) {
        restore(row, before);
        std::string tried;
        // Each pass draws with the pen as it comes what the one before passed
        // over, and passes over in its turn what needs another.
        for (int pass = 1; pass < kPasses; ++pass) draw_row(tried, screen, row, ice, true);
        draw_row(tried, screen, row, ice);
        if (tried.size() < best.size()) best = std::move(tried), best_state = row_state(row);
      }
      restore(row, best_state);
      out += best;
    } else {
      n = draw_row(out, screen, row, ice);
    }
    if (n == 0) continue;
    changes.cells += n;
    if (changes.first_row == 0) changes.first_row = row;
    changes.last_row = row;
  }
  return changes;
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
    shown_rows_ = rows;
    start_full_redraw(body, screen, ice);
  } else if (ice != shown_ice_) {
    set_ice_mode(body, ice);
  }
  Changes changes;
  if (cells_may_differ) changes = draw_changes(body, screen, ice, full);
  full_ = false;
  shown_generation_ = screen.generation();

  if (body.empty() && !cursor_moved && !visibility_changed && beeps == 0) return {};

  const bool synchronized = full || changes.cells >= kSyncCells ||
                            (changes.cells > 0 && changes.last_row - changes.first_row + 1 >= kSyncRows);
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
  return out + reset();
}

std::string Renderer::reset() const { return (ice_mode_on_ ? "\x1b[?33l" : "") + reset_sequence(); }

std::string Renderer::full_reset() const {
  return (options_.pc_attributes ? "\x1b[?33l" : "") + reset_sequence() + modes_off();
}

// The cursor's grey is the VGA's light grey, the programs' own text colour.
std::string Renderer::modes_on() const {
  return std::string(options_.bracketed_paste ? "\x1b[?2004h" : "") +
         (options_.cursor_colour ? "\x1b]12;#aaaaaa\x1b\\" : "");
}

std::string Renderer::modes_off() const {
  return std::string(options_.bracketed_paste ? "\x1b[?2004l" : "") + (options_.cursor_colour ? "\x1b]112\x1b\\" : "");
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

std::string Renderer::abandon() const { return "\x1b[0m\r\n" + reset(); }

std::string Renderer::window_size_request(int rows, int columns) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

std::string Renderer::status_display(int type) { return "\x1b[" + std::to_string(type) + "$~"; }

std::string Renderer::status_display_query() { return "\x1bP$q$~\x1b\\"; }

bool Renderer::has_cursor_position_report(std::string_view input) {
  for (std::size_t at = input.find("\x1b["); at != std::string_view::npos; at = input.find("\x1b[", at + 1)) {
    const std::size_t end = input.find_first_not_of("0123456789;", at + 2);
    if (end != std::string_view::npos && end > at + 2 && input[end] == 'R') return true;
  }
  return false;
}

}  // namespace console
