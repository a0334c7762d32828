// Who the caller is to the launcher: where they read the launcher's own
// line (the board is full, the service is not set up), on the terminal or
// the socket of a socket door (never shut down: the BBS goes on with it),
// and their address as far as the way in tells it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace session {

class Caller {
 public:
  // The terminal on standard output, if it is one.
  static Caller on_the_terminal();
  // The socket the drop file names (comm type telnet, its descriptor an
  // open socket); the terminal for a local door or a drop file that names
  // none.
  static Caller of_the_door(const std::filesystem::path& drop_file);

  // One line: LF on a terminal, CR LF around it on a socket.
  void tell(std::string_view text) const;
  // The far end of a door's socket: "" when there is none, when the BBS
  // relays the connection itself (its own end is all the socket shows), or
  // when it is 127.0.0.1 or ::1, this machine's own.
  std::string socket_peer() const;

 private:
  int fd_ = -1;
  bool socket_ = false;
  bool relayed_ = false;
};

// Whether `text` is an IPv4 or IPv6 address.
bool is_address(std::string_view text);

// The SSH client's address, from SSH_CONNECTION (set by sshd); "" when
// there is none.
std::string ssh_client_address();

// Writes all of `bytes` to `fd`, or as much as it takes.
void write_all(int fd, std::string_view bytes);

}  // namespace session
