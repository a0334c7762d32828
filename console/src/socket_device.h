// The socket device: a BBS door's connection, a telnet socket that the BBS
// has connected and hands over. No termios: CP437 frames out with 0xFF
// doubled, telnet taken out of the input, the window size from NAWS (taken
// to fit until the client says), and the loss of the connection as a
// hang-up.
//
// The BBS goes on using the connection after the door: the device changes
// no telnet option, no flag of the socket, and at the end only closes its
// descriptor.
#pragma once

#include <poll.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "renderer.h"
#include "telnet.h"

namespace console {

class SocketDevice : public Device {
 public:
  // How long the start waits for the client's window size.
  static constexpr Micros kSizeWait = 500'000;

  // `fd` is the connected socket; `time_left`, if any, ends the run that
  // long after start().
  SocketDevice(int fd, Micros pause_unit, std::optional<Micros> time_left);
  ~SocketDevice() override;
  SocketDevice(const SocketDevice&) = delete;
  SocketDevice& operator=(const SocketDevice&) = delete;

  // The stop signals' handlers, the request for the window size and a brief
  // wait for it.
  void start();
  // The final frame and the terminal's colours and cursor as a BBS expects
  // them, unless the connection is gone; then the descriptor closed.
  void finish();
  // The stop signal recorded since start(), if any (else 0).
  int stop_signal() const override;
  // Sends one line of plain text, without starting, and closes the
  // descriptor.
  void say(std::string_view text);

  // Device.
  void present() override;
  Micros now() override;
  int wait(WaitFor what, std::optional<Micros> deadline, std::string& input) override;
  Micros pause_unit() const override { return pause_unit_; }
  bool stdout_is_console() const override { return true; }
  void write_stdout(std::string_view) override {}
  InputEncoding input_encoding() const override { return InputEncoding::Cp437; }
  int terminal_rows() const override { return size_ ? size_->rows : 0; }

 private:
  void install_handlers();
  void remove_handlers();
  bool poll_or_stop(pollfd& p, const timespec* timeout);
  // Writes raw bytes (telnet already applied); false once the connection
  // is gone.
  bool send_raw(std::string_view bytes);
  void send_frame(std::string_view frame) { send_raw(telnet::escape(frame)); }
  // Reads what has come, and acts on the telnet in it; typed bytes join
  // `input`. Waits at most `timeout` for the first byte (nullopt: for ever).
  void receive(std::optional<Micros> timeout, std::string& input);
  bool fits() const;
  void show_size_notice();
  void end_of_time();

  int fd_;
  Micros pause_unit_;
  std::optional<Micros> time_left_;
  std::optional<Micros> time_end_;
  Renderer renderer_;
  telnet::Decoder telnet_;
  telnet::NawsAnswer naws_ = telnet::NawsAnswer::None;
  std::optional<telnet::WindowSize> size_;  // none until the client says
  std::string early_input_;  // typed while the start waited for the size
  bool lost_ = false;
  bool timed_out_ = false;
  bool started_ = false;
  bool notice_shown_ = false;
  telnet::WindowSize notice_size_;
  sigset_t wait_mask_{};  // the mask inside the waits: the stop signals let in
};

}  // namespace console
