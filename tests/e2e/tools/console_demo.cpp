// A test tool for the end-to-end tests: a small program on the real console
// that draws a known picture, then does what its first argument says.
//
// The picture (Text80x25, or Vga80x30 with "vga"):
//   row 1          "console demo" in white on blue
//   rows 2-17      one row per foreground f (0-15): for each background b
//                  (0-7) the text "f%Xb%X" at column 1 + 5*b, in f on b
//   rows 19-22     the CP437 glyphs: byte g at row 19 + g/64, column
//                  1 + g%64 (all but BEL, LF and CR, which put_text acts on)
//   row 23         "BLINK" at column 1, red on green, blinking (through the
//                  ANSI interpreter: ESC[5m), with "ice" iCE colours on
//   row 24         the prompt; the cursor stands behind it
//
// With "-D FILE" first, the demo runs as a BBS door from that drop file,
// and the mode follows.
//
// Modes (first argument):
//   key (default)  read one key, show "key=<code>" on row 25, end 0
//   line           read a line, show "line=<text>" on row 25, read a key, end 0
//   pause MS       pause MS milliseconds, end 0
//   poll           poll for a key, without pausing, show
//                  "polled=<code>" on row 25, read a key, end 0
//   status N       read a key, end N
//   vga            the picture in Vga80x30 with "bottom" on row 30, read a key
//   ice            iCE colours on, read a key
//   beep           three beeps, read a key
//   cleanup FILE   a clean-up that writes FILE on a stop, read keys for ever
//   stdout         write_stdout of a line with an ANSI colour, read a key,
//                  write_stdout "after", end 0
//   late-stop      a SIGTERM while no wait is running, then end 0
//   throw          throw an exception out of the program
//   crash          raise SIGSEGV
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/console.h"

namespace {

void draw_picture(bool ice) {
  using namespace console;
  set_foreground(15);
  set_background(1);
  move_cursor(1, 1);
  put_text("console demo");
  for (int f = 0; f < 16; ++f) {
    for (int b = 0; b < 8; ++b) {
      char text[8];
      std::snprintf(text, sizeof text, "f%Xb%X", f, b);
      set_foreground(static_cast<Colour>(f));
      set_background(static_cast<Colour>(b));
      move_cursor(2 + f, 1 + 5 * b);
      put_text(text);
    }
  }
  set_foreground(7);
  set_background(0);
  for (int g = 0; g < 256; ++g) {
    if (g == 0x07 || g == 0x0A || g == 0x0D) continue;
    move_cursor(19 + g / 64, 1 + g % 64);
    put_text(std::string(1, static_cast<char>(g)));
  }
  move_cursor(23, 1);
  write_stdout(ice ? "\x1b[?33h\x1b[5;31;42mBLINK\x1b[0m" : "\x1b[5;31;42mBLINK\x1b[0m");
  set_foreground(7);
  set_background(0);
  move_cursor(24, 1);
  put_text("Press a key: ");
}

void show_on_last_row(const std::string& text) {
  console::set_foreground(14);
  console::set_background(0);
  console::move_cursor(25, 1);
  console::put_text(text);
}

int demo(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "key";
  const std::string arg = argc > 2 ? argv[2] : "";
  if (mode == "vga") console::set_screen_mode(console::ScreenMode::Vga80x30);
  draw_picture(mode == "ice");
  if (mode == "vga") {
    console::move_cursor(30, 1);
    console::put_text("bottom");
    console::read_key();
    return 0;
  }
  if (mode == "line") {
    const std::string line = console::read_line(77);
    show_on_last_row("line=" + line);
    console::read_key();
    return 0;
  }
  if (mode == "pause") {
    console::pause_ms(std::atol(arg.c_str()));
    return 0;
  }
  if (mode == "poll") {
    std::optional<console::Key> key;
    while (!(key = console::poll_key())) {
    }
    show_on_last_row("polled=" + std::to_string(key->code));
    console::read_key();
    return 0;
  }
  if (mode == "status") {
    console::read_key();
    return std::atoi(arg.c_str());
  }
  if (mode == "beep") {
    console::put_text("\a\a\a");
    console::read_key();
    return 0;
  }
  if (mode == "cleanup") {
    console::on_stop([arg] { std::ofstream(arg) << "cleaned up\n"; });
    for (;;) console::read_key();
  }
  if (mode == "stdout") {
    console::write_stdout("plain\n\x1b[31mred\x1b[0m");
    console::read_key();
    console::write_stdout("after");
    return 0;
  }
  if (mode == "late-stop") {
    std::raise(SIGTERM);
    return 0;
  }
  if (mode == "throw") throw std::runtime_error("console_demo: thrown on purpose");
  if (mode == "crash") {
    std::raise(SIGSEGV);
    return 3;
  }
  const int code = console::read_key();
  show_on_last_row("key=" + std::to_string(code));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "-D") {
    const std::string drop_file = argv[2];
    argv[2] = argv[0];
    return console::run_door("console_demo", drop_file, [argc, argv] { return demo(argc - 2, argv + 2); }, 1);
  }
  return console::run_program("console_demo", [argc, argv] { return demo(argc, argv); }, 1);
}
