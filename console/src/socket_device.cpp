// The socket device (see socket_device.h).
//
// A stop signal's handler only records it, and interrupts whatever blocking
// call the program is in (no SA_RESTART). The device's own waits hold the
// stop signals off from their last look at the record until ppoll lets them
// in, so that none is missed between the two.
#include "socket_device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "size_notice.h"

namespace console {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Ignored for the run: a write past the file-size limit fails with EFBIG,
// which the program handles, and the socket is written with MSG_NOSIGNAL.
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};
struct sigaction g_saved_actions[std::size(kStopSignals) + std::size(kIgnoredSignals)];

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void on_door_stop_signal(int sig) {
  if (g_stop_signal == 0) g_stop_signal = sig;
}

timespec to_timespec(Micros us) {
  us = std::max<Micros>(us, 0);
  return timespec{static_cast<time_t>(us / 1'000'000), static_cast<long>((us % 1'000'000) * 1000)};
}

// A write that makes no progress for this long finds the client gone.
constexpr Micros kStalledWrite = 60'000'000;

}  // namespace

SocketDevice::SocketDevice(int fd, Micros pause_unit, std::optional<Micros> time_left)
    : fd_(fd), pause_unit_(pause_unit), time_left_(time_left), renderer_(render_options({.socket_door = true})) {}

SocketDevice::~SocketDevice() {
  remove_handlers();
  if (fd_ >= 0) ::close(fd_);
}

// --- Start and end ---------------------------------------------------------------

void SocketDevice::install_handlers() {
  ::sigprocmask(SIG_SETMASK, nullptr, &wait_mask_);
  std::size_t saved = 0;
  for (int sig : kStopSignals) {
    ::sigaction(sig, nullptr, &g_saved_actions[saved++]);
    // A signal the door was started with ignored stays ignored.
    if (g_saved_actions[saved - 1].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_door_stop_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigdelset(&wait_mask_, sig);
  }
  for (int sig : kIgnoredSignals) {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, &g_saved_actions[saved++]);
  }
  started_ = true;
}

void SocketDevice::remove_handlers() {
  if (!started_) return;
  std::size_t saved = 0;
  for (int sig : kStopSignals) ::sigaction(sig, &g_saved_actions[saved++], nullptr);
  for (int sig : kIgnoredSignals) ::sigaction(sig, &g_saved_actions[saved++], nullptr);
  started_ = false;
}

// ppoll that a stop signal ends: false, with nothing ready, once one has
// come (before the call or during it).
bool SocketDevice::poll_or_stop(pollfd& p, const timespec* timeout) {
  const sigset_t stops = stop_signal_set();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &stops, &old);
  int ready = 0;
  if (g_stop_signal == 0) ready = ::ppoll(&p, 1, timeout, started_ ? &wait_mask_ : &old);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return ready > 0 && g_stop_signal == 0;
}

void SocketDevice::start() {
  g_stop_signal = 0;
  install_handlers();
  if (time_left_) time_end_ = now() + *time_left_;
  send_raw(telnet::request_window_size());
  // The answer, WILL NAWS and the size or WONT NAWS, comes at once from a
  // client that has it; keys typed meanwhile are kept for the program.
  const Micros end = now() + kSizeWait;
  while (!lost_ && g_stop_signal == 0 && !size_ && naws_ != telnet::NawsAnswer::Wont) {
    const Micros left = end - now();
    if (left <= 0) break;
    receive(left, early_input_);
  }
}

int SocketDevice::stop_signal() const { return g_stop_signal; }

void SocketDevice::finish() {
  if (!lost_ && screen_ != nullptr && !timed_out_) {
    present();
    const int rows = size_ ? std::min(size_->rows, screen_->rows()) : screen_->rows();
    if (fits()) send_frame(renderer_.leave(*screen_, rows));
    else send_frame("\x1b[0m\r\n" + Renderer::reset_sequence());
  }
  remove_handlers();
  // Closed, never shut down: the BBS still holds the connection.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SocketDevice::say(std::string_view text) {
  send_frame(text);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// --- Bytes out -----------------------------------------------------------------------

bool SocketDevice::send_raw(std::string_view bytes) {
  Micros stalled_since = now();
  while (!lost_ && !bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalled_since = now();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A client that reads slowly is waited for; a stop signal or a client
      // that reads nothing for a minute ends the wait.
      if (g_stop_signal != 0) return false;
      if (now() - stalled_since > kStalledWrite) {
        lost_ = true;
        return false;
      }
      pollfd p{fd_, POLLOUT, 0};
      const timespec slice = to_timespec(100'000);
      poll_or_stop(p, &slice);
    } else {
      lost_ = true;  // reset, or closed by the client
    }
  }
  return !lost_;
}

void SocketDevice::present() {
  if (screen_ == nullptr || lost_ || timed_out_) return;
  if (!fits()) {
    show_size_notice();
    return;
  }
  if (notice_shown_) {
    notice_shown_ = false;
    renderer_.invalidate();
  }
  const std::string frame = renderer_.frame(*screen_, screen_->take_beeps());
  if (!frame.empty()) send_frame(frame);
}

// --- The client's window ---------------------------------------------------------------

bool SocketDevice::fits() const {
  // A client that does not tell its size is taken to fit every screen.
  if (!size_) return true;
  const int rows = screen_ != nullptr ? screen_->rows() : 25;
  return size_->rows >= rows && size_->columns >= kColumns;
}

void SocketDevice::show_size_notice() {
  if (notice_shown_ && notice_size_ == *size_) return;
  const int rows = screen_ != nullptr ? screen_->rows() : 25;
  send_frame(size_notice(kColumns, rows, size_->columns, size_->rows, {"Please enlarge your terminal's window."}));
  notice_shown_ = true;
  notice_size_ = *size_;
  renderer_.invalidate();
}

// The run ends as a hang-up would; the caller is told why on the last row.
void SocketDevice::end_of_time() {
  const int rows = std::min(size_ ? size_->rows : 25, screen_ != nullptr ? screen_->rows() : 25);
  send_frame("\x1b[?2026l\x1b[0m\x1b[?7h\x1b[" + std::to_string(rows) + ";1H\x1b[2K" +
             "Your time on the board is up." + "\x1b[?25h\r\n");
  timed_out_ = true;
}

// --- Time and input --------------------------------------------------------------------

Micros SocketDevice::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void SocketDevice::receive(std::optional<Micros> timeout, std::string& input) {
  pollfd p{fd_, POLLIN, 0};
  const timespec limit = to_timespec(timeout.value_or(0));
  if (!poll_or_stop(p, timeout ? &limit : nullptr)) return;
  if ((p.revents & POLLNVAL) != 0) {
    lost_ = true;
    return;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      lost_ = true;  // the client closed the connection, or it was reset
      return;
    }
    const telnet::Decoded d = telnet_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    input += d.data;
    if (!d.replies.empty()) send_raw(d.replies);
    if (d.naws != telnet::NawsAnswer::None) naws_ = d.naws;
    if (d.size && d.size != size_) {
      size_ = d.size;
      renderer_.invalidate();  // the client's screen may have been redrawn
      notice_shown_ = false;
    }
  }
}

int SocketDevice::wait(WaitFor, std::optional<Micros> deadline, std::string& input) {
  input += early_input_;
  early_input_.clear();
  for (;;) {
    if (g_stop_signal != 0) return g_stop_signal;
    if (lost_ || timed_out_) return SIGHUP;
    if (time_end_ && now() >= *time_end_) {
      present();
      end_of_time();
      return SIGHUP;
    }
    const bool held = notice_shown_;
    if (!fits()) {
      show_size_notice();  // held until the client's window is large enough
    } else {
      present();
      if (held) return 0;  // the program was held: it looks at the time again
    }
    if (fits() && !input.empty()) return 0;
    std::optional<Micros> until = fits() ? deadline : std::nullopt;
    if (time_end_) until = until ? std::min(*until, *time_end_) : *time_end_;
    const bool due = fits() && deadline && now() >= *deadline;
    receive(until ? std::optional<Micros>(*until - now()) : std::nullopt, input);
    if (g_stop_signal != 0 || lost_) continue;
    if (fits() && !input.empty()) return 0;
    if (due || (fits() && deadline && now() >= *deadline)) return 0;
  }
}

}  // namespace console
