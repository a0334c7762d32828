// A small BBS for the door tests: accepts one telnet connection on
// 127.0.0.1, greets it as BBS software does (echo and suppress-go-ahead on,
// the window size asked for and eaten), writes door32.sys naming the
// accepted socket, and runs the door with the socket inherited. When the
// door has ended it goes on using the connection, as a board does.
//
//   door_host [--minutes N] [--emulation N] [--quiet] -- PROGRAM ARGS...
//
// It prints the port it listens on as the first line of its standard output.
// --quiet skips the greeting. "door-pid" in the current folder holds the
// door's process id; after the door, "door-status" holds "exit N" or
// "signal N"; the board sends "Back at the board."
// and echoes the first key it gets as "Key: X", then closes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kAcceptWaitMs = 20000;
constexpr int kGreetingReadMs = 300;
constexpr int kKeyWaitMs = 10000;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(3);
}

void send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads until nothing more comes for `ms` milliseconds.
std::string read_for(int fd, int ms) {
  std::string got;
  char buf[512];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, ms) > 0) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace

int main(int argc, char** argv) {
  long minutes = 60;
  long emulation = 1;
  bool greet = true;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) minutes = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--emulation") == 0 && i + 1 < argc) emulation = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--quiet") == 0) greet = false;
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: door_host [--minutes N] [--emulation N] [--quiet] -- PROGRAM ARGS...\n");
    return 2;
  }
  char** door = argv + i + 1;

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
  if (::listen(listener, 1) != 0) fail("listen");
  socklen_t length = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  std::printf("%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, kAcceptWaitMs) <= 0) {
    std::fprintf(stderr, "door_host: no connection\n");
    return 3;
  }
  const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) fail("accept");
  ::close(listener);

  if (greet) {
    // IAC WILL ECHO, IAC WILL SGA, IAC DO SGA, IAC DO NAWS; the answers,
    // the window size among them, are eaten here as at a board's login.
    send_all(client, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x1f");
    read_for(client, kGreetingReadMs);
  }

  {
    std::ofstream drop("door32.sys", std::ios::binary);
    drop << "2\r\n" << client << "\r\n38400\r\nTest Board 1.0\r\n7\r\nAnn Example\r\nAnnie\r\n"
         << "100\r\n" << minutes << "\r\n" << emulation << "\r\n1\r\n";
  }

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::fcntl(client, F_SETFD, 0);  // the door inherits the socket
    ::execv(door[0], door);
    std::perror("exec");
    std::_Exit(127);
  }
  {
    std::ofstream out("door-pid");
    out << pid;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  {
    std::ofstream out("door-status");
    if (WIFEXITED(status)) out << "exit " << WEXITSTATUS(status);
    else out << "signal " << WTERMSIG(status);
  }

  // The board goes on with the same connection.
  send_all(client, "\r\nBack at the board.\r\n");
  pollfd key{client, POLLIN, 0};
  std::string got;
  char buf[64];
  while (got.find_first_not_of('\0') == std::string::npos && ::poll(&key, 1, kKeyWaitMs) > 0) {
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) break;
    for (ssize_t k = 0; k < n; ++k)
      if (static_cast<unsigned char>(buf[k]) < 0x80 && buf[k] >= 0x20) got += buf[k];
  }
  if (!got.empty()) send_all(client, "Key: " + got.substr(0, 1) + "\r\n");
  ::close(client);
  return 0;
}
