// The peer for a screen's bytes: a plain ncurses program that shows a
// screen file's final screen (as appgen's intro shows it) with mvadd_wch
// for every cell and one refresh, then waits for a key.
//   bench_ncurses_screen FILE [16|24]
// 16: the sixteen colours as colour pairs (TERM=xterm-256color);
// 24: the exact VGA palette as direct colours (TERM=xterm-direct).
#include <curses.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "screen_file.h"

namespace {

// The ANSI index each DOS colour shows as, and the VGA palette.
constexpr std::array<int, 16> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr std::array<int, 16> kVga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_ncurses_screen FILE [16|24]\n");
    return 2;
  }
  const bool direct = argc > 2 && std::string(argv[2]) == "24";
  const console::Screen screen = bench::final_screen(argv[1]);
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  start_color();
  // One pair for each foreground and background the screen shows.
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      const int pair = 1 + fg * 16 + bg;
      if (direct) {
        init_extended_pair(pair, kVga[static_cast<std::size_t>(fg)], kVga[static_cast<std::size_t>(bg)]);
      } else {
        init_extended_pair(pair, kAnsiIndex[static_cast<std::size_t>(fg)], kAnsiIndex[static_cast<std::size_t>(bg)]);
      }
    }
  }
  const bool ice = screen.ice_colours();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const console::Cell& cell = screen.cell(row, column);
      const int bg = cell.bg + (ice && cell.blink ? 8 : 0);
      int pair = 1 + cell.fg * 16 + bg;
      wchar_t text[2] = {static_cast<wchar_t>(console::cp437::to_unicode(cell.glyph)), 0};
      cchar_t c;
      setcchar(&c, text, cell.blink && !ice ? A_BLINK : A_NORMAL, 0, &pair);
      mvadd_wch(row - 1, column - 1, &c);
    }
  }
  // The cursor as appgen leaves it at the key wait.
  curs_set(screen.cursor_visible() ? 1 : 0);
  move(screen.cursor_row() - 1, screen.cursor_column() - 1);
  refresh();
  getch();
  endwin();
  return 0;
}
