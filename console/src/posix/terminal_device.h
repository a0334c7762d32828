// The terminal device: a terminal in raw mode over a pair of descriptors
// (the controlling terminal, /dev/tty, for the programs). Its transport
// only: termios, the window's size and signals, suspend and resume, bytes
// out and key bytes in; the rest is the link device's.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link_device.h"
#include "console/outcome.h"

namespace console {

struct TerminalOptions {
  Micros pause_unit = 1;
  const char* term = nullptr;  // the terminal's name (TERM), for its terminfo entry
  Charset charset = Charset::Utf8;
  bool truecolor = false;
  bool door = false;  // a BBS door: the size notice has a line for the sysop
  int idle_minutes = 0;  // minutes without a key that end the run; 0 never
  // The window asked for the rows the screen needs before the size notice
  // (xterm's window operation, which most desktop terminals act on).
  bool asks_window_size = false;
  // SyncTERM's status line hidden for the run (DECSSDT), put back as found.
  bool hides_status_display = false;
};

// The options that the environment asks for on this terminal, as a door
// (-D) or not: VEXL_CHARSET, TERM and the locale's codeset for the
// character set, COLORTERM for 24-bit colour, VEXL_IDLE_MINUTES; TERM for
// the window-size request (not on the scene's CP437 terminals, BBS clients
// that do not take it) and SyncTERM's status line. A run
// with VEXL_IDLE_MINUTES set is a door too: the sysop's setting of a stdio
// door, whose terminal is a pseudo-terminal of the BBS; unless VEXL_DOOR
// says otherwise (the launcher sets it, 1 or 0, with the idle minutes of
// its settings for every run).
TerminalOptions terminal_options_from_environment(Micros pause_unit, bool door);

class TerminalDevice : public LinkDevice {
 public:
  // Opens the controlling terminal.
  static Outcome<std::unique_ptr<TerminalDevice>> open(const TerminalOptions& options);
  // A terminal on descriptors the caller keeps open for the device's life
  // (`in` and `out` may be one); a test's pseudo-terminal.
  static Outcome<std::unique_ptr<TerminalDevice>> open_on(int in, int out, const TerminalOptions& options);
  ~TerminalDevice() override;

  // Device.
  bool stdout_is_console() const override { return stdout_is_console_; }
  void write_stdout(std::string_view bytes) override;

 private:
  TerminalDevice(int in, int out, bool owned, const TerminalOptions& options);
  void enter_raw_mode();
  void leave_raw_mode();
  void query_size();
  void suspend();
  void read_input(std::string& input);

  // LinkDevice.
  void send(std::string_view bytes) override;
  void receive(std::optional<Micros> timeout, std::string& input) override;
  void open_link() override;
  void close_link() override;
  void window_events() override;
  stop_signals::Setup signal_setup() const override { return {.window = true}; }
  int crash_link() const override { return out_; }
  stop_signals::CrashRestore crash_restore() override;

  int in_;
  int out_;
  bool owned_;
  termios saved_{};
  bool raw_ = false;
  bool stdout_is_console_ = false;
};

}  // namespace console
