/*
 * Works out where the launcher's own line to a caller goes and which address that caller has. A
 * Caller is filled once by on_the_terminal or of_the_door; tell and socket_peer then only read it.
 * fd_ at -1 means there is nowhere to write, and tell does nothing. The descriptor is borrowed:
 * nothing here closes it.
 */
#include "session/caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/drop_file.h"

namespace session {

// One write may take only part: of 10 bytes with 4 taken, the loop goes on with the last 6. An
// interrupted write is tried again; any other failure drops the rest, and the function that called
// is not told.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

Caller Caller::on_the_terminal() {
  Caller c;
  if (::isatty(STDOUT_FILENO) != 0) c.fd_ = STDOUT_FILENO;
  return c;
}

Caller Caller::of_the_door(const std::filesystem::path& drop_file) {
  const console::Outcome<console::DropFile> drop = console::read_drop_file(drop_file.string());
  // A local door (comm type 0) runs on the terminal; but WWIV's socket
  // chain, comm type 0 with the caller's socket on line 2 and no terminal,
  // runs on that socket as the program does.
  if (!drop) return on_the_terminal();
  const bool wwiv_socket = console::may_be_socket_door(*drop) && ::isatty(STDIN_FILENO) == 0;
  if (drop->comm_type != console::CommType::Telnet && !wwiv_socket) return on_the_terminal();
  Caller c;
  struct stat info {};
  // A handle that is closed or is no socket leaves fd_ at -1, so tell stays silent and socket_peer
  // gives "".
  if (::fstat(drop->handle, &info) == 0 && S_ISSOCK(info.st_mode)) {
    c.fd_ = drop->handle;
    c.socket_ = true;
    c.relayed_ = console::host_relays_socket(*drop);
  }
  return c;
}

void Caller::tell(std::string_view text) const {
  if (fd_ < 0) return;
  write_all(fd_, socket_ ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\n");
}

std::string Caller::socket_peer() const {
  if (!socket_ || relayed_) return {};
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
    if (ntohl(in->sin_addr.s_addr) == INADDR_LOOPBACK) return {};
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return {};
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  }
  // The buffer starts as zeros, so a peer of another family, such as a Unix socket, gives "".
  return text;
}

bool is_address(std::string_view text) {
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
  const std::string s(text);
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, s.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, s.c_str(), buffer) == 1;
}

std::string ssh_client_address() {
  const char* connection = std::getenv("SSH_CONNECTION");
  if (connection == nullptr) return {};
  const std::string_view text = connection;
  const std::string_view first = text.substr(0, text.find(' '));
  return is_address(first) ? std::string(first) : std::string();
}

}  // namespace session
