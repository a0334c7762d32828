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
  LinkOptions link;  // the terminal's transport adds nothing of its own
};

// The codeset of the locale the environment names ("UTF-8", "CP437" ...),
// for the terminal's character set.
std::string locale_codeset();

// Whether standard input is a terminal (a BBS's socket door runs with none).
bool standard_input_is_terminal();

class TerminalDevice : public LinkDevice {
 public:
  // How long a door's end waits for the caller's terminal to answer.
  static constexpr Micros kShownWait = 1'000'000;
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
  // A door's end: waits, bounded, until the caller's terminal has taken
  // every byte sent (see terminal_device.cpp).
  void wait_until_shown();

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
  bool door_ = false;
};

}  // namespace console
