// The socket device (see socket_device.h).
#include "socket_device.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix_stops.h"

namespace console {
namespace {

// A write that makes no progress for this long finds the client gone.
constexpr Micros kStalledWrite = 60'000'000;
// While a write waits, how often it looks for a stop.
constexpr Micros kWriteSlice = 100'000;

}  // namespace

Outcome<DoorSocket> check_door_socket(int fd) {
  const std::string which = "line 2: descriptor " + std::to_string(fd);
  if (::fcntl(fd, F_GETFD) == -1)
    return Outcome<DoorSocket>::failure(which + " is not open (a stdio door is started without -D)");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
    return Outcome<DoorSocket>::failure(which + " is not a socket (a stdio door is started without -D)");
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    return Outcome<DoorSocket>::failure(which + " is not a stream socket");
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
    return Outcome<DoorSocket>::failure(which + " is not a connected socket: " + std::strerror(errno));
  return DoorSocket{fd};
}

std::unique_ptr<SocketDevice> SocketDevice::open(DoorSocket socket, const SocketOptions& options) {
  return std::unique_ptr<SocketDevice>(new SocketDevice(socket.fd, options));
}

SocketDevice::SocketDevice(int fd, const SocketOptions& options)
    : LinkDevice(options.link, "Please enlarge your terminal's window."), fd_(fd), plain_stream_(options.plain_stream) {
  if (options.rows > 0 && options.columns > 0) presenter().set_size(options.rows, options.columns);
  else if (plain_stream_) presenter().set_size(kFallbackRows, kColumns);
}

SocketDevice::~SocketDevice() {
  if (fd_ >= 0) ::close(fd_);
}

void refuse_plain_text(DoorSocket socket, std::string_view program, bool plain_stream) {
  const int fd = socket.fd;
  std::string line =
      std::string(program) + " draws in ANSI colour: please turn ANSI on in your settings and come back.\r\n";
  if (!plain_stream) line = telnet::escape(line);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);  // closed, never shut down: the BBS still holds the connection
}

// --- Start and end ---------------------------------------------------------------

void SocketDevice::open_link() {
  if (plain_stream_) return;  // the host's relay answers no telnet
  send_raw(telnet::request_window_size());
  // The answer, WILL NAWS and the size or WONT NAWS, comes at once from a
  // client that has it; keys typed meanwhile are kept for the program.
  const Micros end = now() + kSizeWait;
  while (!lost_ && stop_signals::stop() == StopReason::None && presenter().rows() == 0 && naws_ != telnet::NawsAnswer::Wont) {
    const Micros left = end - now();
    if (left <= 0) break;
    receive(poll_time(left), early_input_);
  }
}

// Closed, never shut down: the BBS still holds the connection.
void SocketDevice::close_link() {
  wait_until_sent();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// A board that goes on with the connection sends its own lines after the
// door's; one that relays the door (a local connection) may stop reading it
// as the door exits. Either way the door's last bytes should be on their
// way first: the send queue (SIOCOUTQ: on TCP what the far side has not
// acknowledged, on a Unix socket what it has not read) is let empty, for a
// bounded time, so that a caller who stopped reading cannot hold the end.
// (Counted in real milliseconds: a kernel's queue, whatever clock the
// device keeps.)
void SocketDevice::wait_until_sent() {
  constexpr int kSlices = static_cast<int>(kSentWait / 1000);
  int queued = 0;
  for (int slice = 0; slice < kSlices && !lost_ && fd_ >= 0 && ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0;
       ++slice)
    ::poll(nullptr, 0, 1);
}

// --- Bytes out -----------------------------------------------------------------------

bool SocketDevice::send_raw(std::string_view bytes) {
  Micros stalled_since = now();
  while (!lost_ && fd_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalled_since = now();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A client that reads slowly is waited for; a stop or a client
      // that reads nothing for a minute ends the wait.
      if (stop_signals::stop() != StopReason::None) return false;
      if (now() - stalled_since > kStalledWrite) {
        lost_ = true;
        return false;
      }
      stop_signals::poll_with_wake(fd_, POLLOUT, kWriteSlice);
    } else {
      lost_ = true;  // reset, or closed by the client
    }
  }
  return !lost_;
}

// --- Bytes in ------------------------------------------------------------------------

void SocketDevice::receive(std::optional<Micros> timeout, std::string& input) {
  if (fd_ < 0) return;
  const short events = stop_signals::poll_with_wake(fd_, POLLIN, timeout);
  if ((events & POLLNVAL) != 0) {
    lost_ = true;
    return;
  }
  if (events == 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      lost_ = true;  // the client closed the connection, or it was reset
      return;
    }
    if (plain_stream_) {
      input.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    const telnet::Decoded d = telnet_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    input += d.data;
    if (!d.replies.empty()) send_raw(d.replies);
    if (d.naws != telnet::NawsAnswer::None) naws_ = d.naws;
    if (d.size) presenter().set_size(d.size->rows, d.size->columns);
  }
}

}  // namespace console
