// The terminal device: the controlling terminal (/dev/tty) in raw mode,
// showing the screen model through the renderer, reading key bytes, and
// keeping the terminal safe through signals. The only code that touches the
// terminal's file descriptors and termios.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "renderer.h"

namespace console {

class TerminalDevice : public Device {
 public:
  // Opens the controlling terminal; with none, nullptr and the reason.
  static std::unique_ptr<TerminalDevice> open(Micros pause_unit, std::string& reason);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Raw mode, the signal handlers, and a cleared terminal. Undone by finish().
  void start();
  // The final frame, the cursor to a fresh line below it, and the terminal
  // as it was found (termios, colours, cursor, autowrap, signal handlers).
  void finish();
  // The stop signal recorded since start(), if any (else 0).
  int stop_signal() const override;

  // Device.
  void present() override;
  Micros now() override;
  int wait(WaitFor what, std::optional<Micros> deadline, std::string& input) override;
  Micros pause_unit() const override { return pause_unit_; }
  bool stdout_is_console() const override { return stdout_is_console_; }
  void write_stdout(std::string_view bytes) override;
  InputEncoding input_encoding() const override { return encoding_; }
  int terminal_rows() const override { return terminal_rows_; }

 private:
  TerminalDevice(int fd, Micros pause_unit);
  void enter_raw_mode();
  void leave_raw_mode();
  void install_handlers();
  void remove_handlers();
  void write_frame(std::string_view bytes);
  // The window's size; whether the model fits in it.
  void query_size();
  bool fits() const;
  void show_size_notice();
  // Acts on a resize, a continue or a suspend request recorded by the
  // handlers.
  void handle_window_events();
  void suspend();
  void read_input(std::string& input);
  void prepare_crash_restore();

  int fd_;
  Micros pause_unit_;
  termios saved_{};
  bool raw_ = false;
  bool handlers_ = false;
  bool stdout_is_console_ = false;
  InputEncoding encoding_ = InputEncoding::Utf8;
  Renderer renderer_;
  int terminal_rows_ = 25;
  int terminal_columns_ = 80;
  bool notice_shown_ = false;
  int notice_rows_ = 0;
  int notice_columns_ = 0;
};

}  // namespace console
