// A small BBS for the door tests: accepts one telnet connection on
// 127.0.0.1, greets it as BBS software does (echo and suppress-go-ahead on,
// the window size asked for and eaten), writes door32.sys naming the
// accepted socket, and runs the door with the socket inherited. When the
// door has ended it goes on using the connection, as a board does.
//
//   door_host [--minutes N] [--emulation N] [--quiet] [--relay | --wwiv | --wwiv-stdio] -- PROGRAM ARGS...
//
// --relay does as Synchronet does for a socket door: the door gets not the
// caller's connection but one end of a 127.0.0.1 connection whose other end
// the host relays, the caller's telnet taken out on the way in and 0xFF
// doubled on the way out; door32.sys names the host as Synchronet on line
// 4, with lines ended in LF only.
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
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kAcceptWaitMs = 20000;
constexpr int kGreetingReadMs = 300;
constexpr int kKeyWaitMs = 10000;
// The stdio door's relay: at most this many of the door's bytes a
// millisecond, as a host that relays byte by byte keeps up.
constexpr int kStdioBytesPerMs = 64;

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

// The host's relay: telnet out of the caller's bytes, as the door sees them.
class TelnetStripper {
 public:
  std::string feed(std::string_view in) {
    std::string out;
    for (const char ch : in) {
      const auto b = static_cast<unsigned char>(ch);
      switch (state_) {
        case State::Data:
          if (b == 0xFF) state_ = State::Iac;
          else if (after_cr_ && (b == 0 || b == '\n')) after_cr_ = false;
          else {
            out += ch;
            after_cr_ = b == '\r';
          }
          break;
        case State::Iac:
          if (b == 0xFF) {
            out += ch;
            state_ = State::Data;
          } else if (b >= 0xFB && b <= 0xFE) {
            state_ = State::Option;
          } else if (b == 0xFA) {
            state_ = State::Sub;
          } else {
            state_ = State::Data;
          }
          break;
        case State::Option: state_ = State::Data; break;
        case State::Sub: if (b == 0xFF) state_ = State::SubIac; break;
        case State::SubIac: state_ = b == 0xF0 ? State::Data : State::Sub; break;
      }
    }
    return out;
  }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  State state_ = State::Data;
  bool after_cr_ = false;
};

std::string double_iac(std::string_view in) {
  std::string out;
  for (const char ch : in) {
    out += ch;
    if (static_cast<unsigned char>(ch) == 0xFF) out += ch;
  }
  return out;
}

// A connected pair of TCP sockets on 127.0.0.1.
void loopback_pair(int& a, int& b) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 1) != 0)
    fail("relay listener");
  socklen_t length = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  a = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (a < 0 || ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("relay connect");
  b = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (b < 0) fail("relay accept");
  ::close(listener);
}

// Relays between the caller and the door's end until the door has ended;
// its status.
int relay_until_exit(pid_t pid, int client, int door_end) {
  TelnetStripper stripper;
  int status = 0;
  bool door_open = true;
  for (;;) {
    pollfd p[2] = {{client, POLLIN, 0}, {door_open ? door_end : -1, POLLIN, 0}};
    ::poll(p, 2, 20);
    char buf[4096];
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n > 0) send_all(door_end, stripper.feed(std::string_view(buf, static_cast<std::size_t>(n))));
      else ::shutdown(door_end, SHUT_WR);  // the caller is gone: the door reads its end
    }
    if ((p[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = ::recv(door_end, buf, sizeof buf, 0);
      if (n > 0) send_all(client, double_iac(std::string_view(buf, static_cast<std::size_t>(n))));
      else door_open = false;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  // What the door wrote last.
  if (door_open)
    for (std::string rest; !(rest = read_for(door_end, 50)).empty();) send_all(client, double_iac(rest));
  ::close(door_end);
  return status;
}

// WWIV's stdio door's pseudo-terminal: 80 x 25, 9600 baud, cooked, its
// control characters moved about; the master's end, the slave's name.
int open_stdio_pty(std::string& slave) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("pty");
  slave = ::ptsname(master);
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("pty slave");
  termios t{};
  ::tcgetattr(fd, &t);
  t.c_cc[VINTR] = 0x04;
  t.c_cc[VKILL] = 0x7F;
  t.c_cc[VEOF] = 0x17;
  t.c_cc[VSTART] = 0x03;
  t.c_cc[VSTOP] = 0x1C;
  t.c_cc[VERASE] = _POSIX_VDISABLE;
  t.c_cc[VMIN] = 18;
  t.c_cc[VTIME] = 21;
  ::cfsetspeed(&t, B9600);
  ::tcsetattr(fd, TCSANOW, &t);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ::ioctl(fd, TIOCSWINSZ, &ws);
  ::close(fd);
  return master;
}

// The caller's bytes as WWIV's stdio relay passes them on.
class WwivKeys {
 public:
  std::string feed(std::string_view in) {
    std::string out;
    for (const char ch : in) {
      const auto b = static_cast<unsigned char>(ch);
      if (skip_ > 0) --skip_;
      else if (b == 0xFF) skip_ = 2;
      else if (b != 0x03) out += ch;
    }
    return out;
  }

 private:
  int skip_ = 0;
};

// Relays between the caller and the stdio door's pseudo-terminal until the
// door has exited, then stops at once; its status.
int relay_stdio_until_exit(pid_t pid, int client, int master) {
  WwivKeys keys;
  int status = 0;
  bool exited = false;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    pollfd p[2] = {{client, POLLIN, 0}, {master, POLLIN, 0}};
    ::poll(p, 2, 5);
    char buf[kStdioBytesPerMs];
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;  // a hang-up: the pty closed, the door's SIGHUP
      for (const char ch : keys.feed(std::string_view(buf, static_cast<std::size_t>(n))))
        if (::write(master, &ch, 1) != 1) break;
    }
    if ((p[1].revents & POLLIN) != 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        std::string out;
        for (ssize_t k = 0; k < n; ++k) {
          if (buf[k] == '\n') out += '\r';
          out += buf[k];
        }
        send_all(client, out);
        ::poll(nullptr, 0, 1);
      }
    }
  }
  ::close(master);
  while (!exited && ::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  long minutes = 60;
  long emulation = 1;
  bool greet = true;
  bool relay = false;
  bool wwiv = false;
  bool wwiv_stdio = false;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) minutes = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--emulation") == 0 && i + 1 < argc) emulation = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--quiet") == 0) greet = false;
    else if (std::strcmp(argv[i], "--relay") == 0) relay = true;
    else if (std::strcmp(argv[i], "--wwiv") == 0) wwiv = true;
    else if (std::strcmp(argv[i], "--wwiv-stdio") == 0) wwiv = wwiv_stdio = true;
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr,
                 "usage: door_host [--minutes N] [--emulation N] [--quiet] [--relay | --wwiv | --wwiv-stdio] -- "
                 "PROGRAM ARGS...\n");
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

  if (greet && wwiv) {
    // IAC WILL ECHO, IAC WILL SGA, IAC DONT ECHO, IAC DONT LINEMODE.
    send_all(client, "\xff\xfb\x01\xff\xfb\x03\xff\xfe\x01\xff\xfe\x22");
    read_for(client, kGreetingReadMs);
  } else if (greet) {
    // IAC WILL ECHO, IAC WILL SGA, IAC DO SGA, IAC DO NAWS; the answers,
    // the window size among them, are eaten here as at a board's login.
    send_all(client, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x1f");
    read_for(client, kGreetingReadMs);
  }

  // The descriptor the door is given: the caller's connection, or the
  // door's end of the relay.
  int door_socket = client;
  int relay_end = -1;
  if (relay) loopback_pair(door_socket, relay_end);
  if (wwiv) {
    std::ofstream drop("door32.sys", std::ios::binary);
    drop << "0\n" << client << "\n38400\nWWIV 5.9.0\n7\nAnn Example\nAnnie\n100\n" << minutes * 60 << "\n"
         << emulation << "\n1\n";
  } else {
    const char* eol = relay ? "\n" : "\r\n";
    const char* software = relay ? "Synchronet BBS for Linux Version 3.22a" : "Test Board 1.0";
    std::ofstream drop("door32.sys", std::ios::binary);
    drop << "2" << eol << door_socket << eol << "38400" << eol << software << eol << "7" << eol << "Ann Example"
         << eol << "Annie" << eol << "100" << eol << minutes << eol << emulation << eol << "1" << eol;
  }

  std::string slave;
  const int master = wwiv_stdio ? open_stdio_pty(slave) : -1;
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::fcntl(door_socket, F_SETFD, 0);  // the door inherits the socket
    if (wwiv) {
      // No terminal of the host's; the stdio door's pseudo-terminal is its.
      ::setsid();
      const int in = wwiv_stdio ? ::open(slave.c_str(), O_RDWR) : ::open("/dev/null", O_RDONLY);
      const int out = wwiv_stdio ? in : ::open("door-log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0) std::_Exit(126);
      if (wwiv_stdio) ::ioctl(in, TIOCSCTTY, 0);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execv(door[0], door);
    std::perror("exec");
    std::_Exit(127);
  }
  {
    std::ofstream out("door-pid");
    out << pid;
  }
  int status = 0;
  if (relay) {
    ::close(door_socket);
    status = relay_until_exit(pid, client, relay_end);
  } else if (wwiv_stdio) {
    status = relay_stdio_until_exit(pid, client, master);
  } else {
    while (::waitpid(pid, &status, 0) < 0) {
    }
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
