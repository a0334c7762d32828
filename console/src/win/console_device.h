// The Windows console device: the console of the process (CONIN$ and
// CONOUT$) in Windows Terminal or the classic console, as a link. Its
// transport only: the console's modes (VT output, no quick edit, UTF-8 code
// pages) taken over and put back, the frame written as UTF-16, key events
// read and turned into the bytes a terminal would have sent, the window's
// size from its rectangle, and waits that a stop ends; the rest is the link
// device's, as for the POSIX transports.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/outcome.h"
#include "key_records.h"
#include "link_device.h"

namespace console {

// The run's options as the environment asks for them (COLORTERM,
// VEXL_IDLE_MINUTES; a run with VEXL_IDLE_MINUTES set is a door's, as on
// POSIX), for the console: UTF-8 both ways whatever VEXL_CHARSET says,
// since the device sets the console's code pages to UTF-8 and writes
// UTF-16; no terminfo entry, no window-size request, no status line.
LinkOptions console_options_from_environment(Micros pause_unit, bool door);

class ConsoleDevice : public LinkDevice {
 public:
  // Opens the process's console. Fails, with a sentence, where there is no
  // console or where it cannot interpret VT sequences (before Windows 10).
  static Outcome<std::unique_ptr<ConsoleDevice>> open(const LinkOptions& options);
  ~ConsoleDevice() override;

  // Device.
  bool stdout_is_console() const override { return stdout_is_console_; }
  void write_stdout(std::string_view bytes) override;

 private:
  ConsoleDevice(HANDLE in, HANDLE out, const LinkOptions& options);
  void take_modes();
  void query_size();
  // Reads every input record there is now.
  void read_records(std::string& input);
  // Waits on the input, the stop event and the timer for at most `timeout`;
  // whether input has come.
  bool wait_for(std::optional<Micros> timeout);
  // What one timer wait overshoots by here (the system's tick), measured.
  void measure_overshoot();

  // LinkDevice.
  void send(std::string_view bytes) override;
  void receive(std::optional<Micros> timeout, std::string& input) override;
  void open_link() override;
  void close_link() override;
  void window_events() override;
  bool lost() const override { return lost_; }
  // A crash writes to the console output itself (win_stops.h); the modes
  // and code pages found are put back.
  int crash_link() const override { return -1; }
  stop_signals::CrashRestore crash_restore() override;

  HANDLE in_;
  HANDLE out_;
  HANDLE timer_;  // a high-resolution waitable timer where the system has one
  Micros overshoot_ = 0;    // how late a timer wait ends: the last of a wait is looked at, not slept
  Micros size_looked_ = 0;  // when the window's size was last asked
  win::KeyRecordDecoder keys_;
  bool taken_ = false;
  bool stdout_is_console_ = false;
  bool lost_ = false;
};

}  // namespace console
