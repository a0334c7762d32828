// The socket device: a BBS door's connection, a telnet socket that the BBS
// has connected and hands over. Its transport only: CP437 frames out with
// 0xFF doubled, telnet taken out of the input, the window size from NAWS
// (taken to fit until the client says), and the loss of the connection as
// a hang-up; the rest is the link device's.
//
// The BBS goes on using the connection after the door: the device changes
// no telnet option, no flag of the socket, and at the end only closes its
// descriptor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link_device.h"
#include "console/outcome.h"
#include "telnet.h"

namespace console {

// A descriptor found to be an open, connected stream socket.
struct DoorSocket {
  int fd;
};

struct SocketOptions {
  // The run's options (the board's time left for the caller among them),
  // as link_options_from_environment gives them for a socket door.
  LinkOptions link;
  // A plain byte stream, not telnet: the host relays the connection and
  // does the telnet itself (no request sent, no IAC decoded, 0xFF as it is).
  bool plain_stream = false;
  // The caller's screen as the door's command line gives it; 0: not given
  // (then NAWS tells on telnet, and a plain stream is 80 x 25).
  int rows = 0;
  int columns = 0;
};

class SocketDevice : public LinkDevice {
 public:
  // How long the start waits for the client's window size.
  static constexpr Micros kSizeWait = 500'000;
  // How long the end waits for the caller to take what the door wrote last.
  static constexpr Micros kSentWait = 2'000'000;

  // Takes over the socket, checked once before (check_door_socket).
  static std::unique_ptr<SocketDevice> open(DoorSocket socket, const SocketOptions& options);
  ~SocketDevice() override;

  // Device.
  bool stdout_is_console() const override { return true; }
  void write_stdout(std::string_view) override {}

 private:
  SocketDevice(int fd, const SocketOptions& options);
  // Writes bytes as they go on the wire; false once the connection is gone.
  bool send_raw(std::string_view bytes);

  // LinkDevice.
  void send(std::string_view bytes) override { send_raw(wire(bytes)); }
  std::string wire(std::string_view bytes) const override {
    return plain_stream_ ? std::string(bytes) : telnet::escape(bytes);
  }
  void receive(std::optional<Micros> timeout, std::string& input) override;
  void open_link() override;
  void close_link() override;
  // Waits, at most kSentWait, until the socket's send queue is empty.
  void wait_until_sent();
  bool lost() const override { return lost_; }
  int crash_link() const override { return fd_; }

  int fd_;
  telnet::Decoder telnet_;
  telnet::NawsAnswer naws_ = telnet::NawsAnswer::None;
  bool lost_ = false;
  bool plain_stream_ = false;
};

// Whether `fd` is an open, connected stream socket; the reason names the
// descriptor when it is not. The one check of a door's socket.
Outcome<DoorSocket> check_door_socket(int fd);

// A caller whose terminal shows plain text only: `program`'s one line that
// says so, on the connection (telnet or a plain stream), which is then
// closed.
void refuse_plain_text(DoorSocket socket, std::string_view program, bool plain_stream);

}  // namespace console
