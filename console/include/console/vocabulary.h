// The words every layer of the console shares, and the programs with it:
// screen modes, the sixteen DOS colours, keys, microseconds, and the byte
// classes of a control sequence. It includes nothing of the console, so
// every other header can include it without reaching up the layers.
#pragma once

#include <array>
#include <cstdint>

namespace console {

// Text80x25: the text screen, 80 x 25, with its cursor. Vga80x30: the
// 640 x 480 graphics screen, whose text grid is 80 x 30 and which shows no
// cursor. Vga80x25 to Vga80x29: that graphics screen on a terminal of fewer
// rows, cut to the rows it has.
enum class ScreenMode { Text80x25, Vga80x30, Vga80x25, Vga80x26, Vga80x27, Vga80x28, Vga80x29 };

// The rows of a mode's text grid; every mode has 80 columns.
constexpr int screen_rows(ScreenMode mode) {
  switch (mode) {
    case ScreenMode::Text80x25: return 25;
    case ScreenMode::Vga80x30: return 30;
    case ScreenMode::Vga80x25: return 25;
    case ScreenMode::Vga80x26: return 26;
    case ScreenMode::Vga80x27: return 27;
    case ScreenMode::Vga80x28: return 28;
    case ScreenMode::Vga80x29: return 29;
  }
  return 25;
}

// A palette index in DOS order: 0-15 for foregrounds, 0-7 for backgrounds.
using Colour = std::uint8_t;

// The sixteen colours by name. The bright half (8-15) is the dark half with
// the intensity bit (8) set.
namespace colour {
inline constexpr Colour black = 0;
inline constexpr Colour blue = 1;
inline constexpr Colour green = 2;
inline constexpr Colour cyan = 3;
inline constexpr Colour red = 4;
inline constexpr Colour magenta = 5;
inline constexpr Colour brown = 6;
inline constexpr Colour grey = 7;
inline constexpr Colour dark_grey = 8;
inline constexpr Colour light_blue = 9;
inline constexpr Colour light_green = 10;
inline constexpr Colour light_cyan = 11;
inline constexpr Colour light_red = 12;
inline constexpr Colour light_magenta = 13;
inline constexpr Colour yellow = 14;
inline constexpr Colour white = 15;
inline constexpr Colour bright = 8;  // the intensity bit
}  // namespace colour

// DOS order (black, blue, green, cyan, red, magenta, brown, grey) and ANSI
// order (black, red, green, yellow, blue, magenta, cyan, white) differ by
// swapping blue with red and cyan with brown, so one table maps either way.
inline constexpr std::array<std::uint8_t, 8> kDosAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// Which key was pressed. Keys with a character are KeyName::Character;
// the others carry their name and the character code 0.
//
// The bytes that change what a terminal does with the text after them are
// never a key's character, so that no answer can carry them into a file
// that someone later shows on a terminal: the Escape key is a named key
// without a character, and Ctrl-N and Ctrl-O (SO and SI, which switch a
// terminal's character set) are keys without one.
enum class KeyName : std::uint8_t {
  Character,
  Up, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown, Begin,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Escape,  // the Escape key by itself (a lone ESC that timed out)
  Alt,     // Alt plus a key (ESC and a byte)
  Other,   // any other sequence, used up whole, a character CP437 lacks, SO or SI
};

struct Key {
  std::uint8_t code = 0;  // CP437 character code; 0 for a key without one
  KeyName name = KeyName::Character;
  friend bool operator==(const Key&, const Key&) = default;
};

using Micros = std::int64_t;  // a point on a monotonic clock, microseconds

// Why a run ends before the program has ended it, in the words of every
// platform: the interrupt key (Ctrl-C), a request to terminate, the far
// side gone (a hang-up; the board's time up, the idle end and a console
// window closed are one too), the quit key. None: no stop. Each
// platform's stop layer maps its own events (signals, console control
// events) to these and back; every stop keeps the answers given so far.
enum class StopReason : std::uint8_t { None, Interrupt, Terminate, HangUp, Quit };

// The character set a terminal speaks, both ways: what the screen's glyphs
// are sent as, and how typed bytes are read. UTF-8, or raw CP437 bytes for
// the scene's own terminals.
enum class Charset { Utf8, Cp437 };

// The control sequence grammar, ESC [ parameters, intermediates, one final
// byte: the classes of the bytes after the ESC [.
constexpr bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace console
