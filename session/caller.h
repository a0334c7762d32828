// Where the caller reads a line from the launcher itself (the board is full,
// the service is not set up): the terminal, or the socket of a socket door
// (never shut down: the BBS goes on with it).
#pragma once

#include <filesystem>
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

 private:
  int fd_ = -1;
  bool socket_ = false;
};

// Writes all of `bytes` to `fd`, or as much as it takes.
void write_all(int fd, std::string_view bytes);

}  // namespace session
