// The console: the screen, keyboard and pause services of both programs.
//
// The console keeps the whole screen as a model (a grid of CP437 cells, a
// cursor and the current colours). Programs only ever act on the model; the
// device behind it (the real terminal, or the virtual device of the tests)
// shows the model before every wait and at the end. Programs never write to
// the terminal themselves.
//
// All operations act on one program-wide console; rows and columns count
// from 1. Every wait (a pause, a blocking key read) may end the program with
// console::Stopped when a stop arrives (Ctrl-C, a hang-up ...); run_program
// turns that into the end the stop asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/vocabulary.h"

namespace console {

// Thrown out of a wait when a stop arrived (interrupt, terminate, hang-up,
// quit); the clean-up registered with on_stop has already run.
struct Stopped {
  StopReason reason;
};

// --- Screen -----------------------------------------------------------------
void set_screen_mode(ScreenMode mode);  // a change blanks the screen and homes
ScreenMode screen_mode();
// The rows of the terminal the screen is shown on, as last known; 0 when it
// has not said. A program that lays a screen out to the rows there are asks
// here; the model's size stays the mode's.
int terminal_rows();
void clear_screen();  // blanks in the current background, cursor to 1,1
void set_foreground(Colour c);
void set_background(Colour c);
void move_cursor(int row, int column);
void set_cursor_visible(bool visible);
// Each byte replaces the cell at the cursor in the current colours and moves
// the cursor right; past column 80 to column 1 of the next row, below the
// last row the screen scrolls up. CR: column 1. LF: next row, same column.
// BEL: a beep. 0 and 0xFF: an empty cell. Other bytes show their CP437 glyph.
void put_text(std::string_view bytes);
void put_line(std::string_view bytes);  // put_text, then column 1 of the next row

// --- Keys -------------------------------------------------------------------
// The pending key (left by read_number) first, else one queued key press.
std::optional<Key> poll_key();
// As poll_key but waits. read_key returns the character code (Enter 13,
// Backspace 8), or 0 for a key without one; read_key_event the whole key.
std::uint8_t read_key();
Key read_key_event();
// Reads a line with echo at the cursor; Enter ends it (not stored);
// Backspace or the left arrow drops the last character; at most `limit`.
std::string read_line(std::size_t limit);
// Reads a signed number, echoing each key; the key that ends it becomes the
// pending key. No digit: nullopt. Numbers beyond int saturate.
std::optional<int> read_number();

// --- Pauses -----------------------------------------------------------------
void pause_ms(long n);      // n milliseconds; keys pressed meanwhile stay queued
void spin_pause(long n);    // n pause units; reads no keys
// `do spin_pause(n); while (!poll_key());` returning the key that ends it,
// at the same moment, but with one wait for the key instead of a wake-up
// at every pause.
Key pause_until_key(long n);

// --- Standard output --------------------------------------------------------
// On the console's terminal the bytes are played through the ANSI
// interpreter onto the screen (an 80 x 25 DOS screen with ANSI.SYS);
// otherwise they go to standard output unchanged but for LF as CR LF.
// The console's colours are unchanged afterwards.
void write_stdout(std::string_view bytes);
// iCE colours for what write_stdout shows on the console's terminal: the
// blink bit shows as a bright background and nothing blinks, on the whole
// screen, until set otherwise (ESC[?33h and ESC[?33l in the bytes set it
// too). With standard output elsewhere it changes nothing.
void set_stdout_ice_colours(bool on);

// --- Program life -----------------------------------------------------------
// The clean-up that an orderly stop runs before the terminal is restored.
void on_stop(std::function<void()> cleanup);

// A clean-up for a stop during the guard's life: registered with on_stop
// when the guard is made, withdrawn when it goes or at withdraw(), so that
// it never outlives what it refers to.
class StopCleanup {
 public:
  explicit StopCleanup(std::function<void()> cleanup) { on_stop(std::move(cleanup)); }
  ~StopCleanup() { withdraw(); }
  StopCleanup(const StopCleanup&) = delete;
  StopCleanup& operator=(const StopCleanup&) = delete;
  void withdraw() { on_stop({}); }
};

// Ends the program with Stopped, as a wait would, when a stop has arrived.
// A stop interrupts every blocking call (EINTR); a program that makes one
// of its own (opening or reading a file that may be a named pipe) calls
// this when the call was interrupted, and now and then in a long loop that
// never waits.
void end_if_stopped();

// Runs a program on the controlling terminal: raw mode, stops, the final
// frame and the restore. Returns the program's exit status; a stop ends
// the process as the system's own event would (on POSIX its signal). With
// no terminal it says so on standard error in one line and returns 1.
// `pause_unit_us` is the real length of one spin_pause unit.
int run_program(const char* name, const std::function<int()>& body, long pause_unit_us);

// The caller's screen as a door's command line gives it (--rows, --cols),
// for a host that passes it only there.
struct DoorSize {
  int rows = 0;  // 0: not given
  int columns = 0;
};

// Runs a program as a BBS door from a DOOR32.SYS drop file: comm type 0 on
// the terminal as run_program does; comm type 2 on the connected telnet
// socket whose descriptor line 2 names, until the minutes left of line 9
// run out (then as on a hang-up), its size `size` where given. A drop file
// or socket it cannot use: one line on standard error and status 2, the
// socket untouched.
int run_door(const char* name, const std::string& drop_file, const std::function<int()>& body,
             long pause_unit_us, const DoorSize& size = {});

}  // namespace console
