// Fuzzes the ANSI interpreter: any byte stream, played whole and in pieces
// of varying size, must leave the same screen, keep the cursor on the grid
// and give the screen back its own colours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/ansi_interpreter.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_screen(const console::Screen& screen) {
  check(screen.cursor_row() >= 1 && screen.cursor_row() <= screen.rows());
  check(screen.cursor_column() >= 1 && screen.cursor_column() <= screen.columns());
  check(screen.foreground() == 14 && screen.background() == 5 && screen.blink());
}

console::Screen fresh_screen(bool tall) {
  console::Screen screen;
  if (tall) screen.set_mode(console::ScreenMode::Vga80x30);
  screen.set_foreground(14);
  screen.set_background(5);
  screen.set_blink(true);
  return screen;
}

}  // namespace

// The first byte chooses the screen height and seeds the piece sizes; the
// rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool tall = (data[0] & 0x80) != 0;
  std::uint32_t seed = data[0] | 1u;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  console::Screen whole = fresh_screen(tall);
  console::AnsiInterpreter whole_ansi;
  whole_ansi.play(whole, bytes);
  check_screen(whole);

  console::Screen pieces = fresh_screen(tall);
  console::AnsiInterpreter pieces_ansi;
  std::size_t at = 0;
  while (at < bytes.size()) {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t length = std::min<std::size_t>((seed >> 24) % 9, bytes.size() - at);
    pieces_ansi.play(pieces, bytes.substr(at, length));
    check_screen(pieces);
    at += length;
  }

  for (int r = 1; r <= whole.rows(); ++r)
    for (int c = 1; c <= whole.columns(); ++c) check(whole.cell(r, c) == pieces.cell(r, c));
  check(whole.cursor_row() == pieces.cursor_row());
  check(whole.cursor_column() == pieces.cursor_column());
  check(whole.ice_colours() == pieces.ice_colours());
  check(whole.take_beeps() == pieces.take_beeps());
  return 0;
}
