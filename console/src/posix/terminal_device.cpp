// The terminal device: raw mode, the window's size, suspend and resume, and
// the bytes both ways (see terminal_device.h).
#include "terminal_device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "posix_stops.h"

namespace console {
namespace {

// Writes all of `bytes`. With `give_way_to_stop`, a stop signal that
// interrupts a blocked write (standard output into a pipe nobody reads)
// abandons the rest, so that the program can end.
void write_all(int fd, std::string_view bytes, bool give_way_to_stop = false) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (give_way_to_stop && stop_signals::stop() != StopReason::None) return;
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

// The terminal's modes as found and where a crash puts them back: kept
// apart from the device, for the crash handler alone.
termios g_crash_termios{};
int g_crash_termios_fd = -1;

void restore_termios_on_crash() { ::tcsetattr(g_crash_termios_fd, TCSANOW, &g_crash_termios); }

// tcsetattr that a signal does not cut short (TCSADRAIN waits for output).
void set_termios(int fd, int when, const termios& t) {
  while (::tcsetattr(fd, when, &t) != 0 && errno == EINTR) {
  }
}

// Whether `fd` is this process's controlling terminal (/dev/tty itself has
// another device number than the terminal it stands for; the terminal's
// session tells).
bool is_controlling_terminal(int fd) {
  if (::isatty(fd) != 1) return false;
  const pid_t sid = ::tcgetsid(fd);
  return sid != -1 && sid == ::getsid(0);
}

}  // namespace

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

// --- Opening and closing --------------------------------------------------------

Outcome<std::unique_ptr<TerminalDevice>> TerminalDevice::open(const TerminalOptions& options) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Outcome<std::unique_ptr<TerminalDevice>>::failure(std::string("cannot open /dev/tty: ") + std::strerror(errno));
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    const int error = errno;
    ::close(fd);
    return Outcome<std::unique_ptr<TerminalDevice>>::failure(std::string("/dev/tty: ") + std::strerror(error));
  }
  return std::unique_ptr<TerminalDevice>(new TerminalDevice(fd, fd, true, options));
}

Outcome<std::unique_ptr<TerminalDevice>> TerminalDevice::open_on(int in, int out, const TerminalOptions& options) {
  termios t{};
  if (::tcgetattr(in, &t) != 0)
    return Outcome<std::unique_ptr<TerminalDevice>>::failure("descriptor " + std::to_string(in) + ": " + std::strerror(errno));
  return std::unique_ptr<TerminalDevice>(new TerminalDevice(in, out, false, options));
}

TerminalDevice::TerminalDevice(int in, int out, bool owned, const TerminalOptions& options)
    : LinkDevice(options.link, "Please enlarge the window."), in_(in), out_(out), owned_(owned),
      door_(options.link.door) {
  ::tcgetattr(in_, &saved_);
  stdout_is_console_ = is_controlling_terminal(STDOUT_FILENO) && owned_;
}

TerminalDevice::~TerminalDevice() {
  if (raw_) {
    write_all(out_, presenter().full_reset());
    leave_raw_mode();
  }
  if (owned_) {
    ::close(in_);
    if (out_ != in_) ::close(out_);
  }
}

void TerminalDevice::open_link() {
  query_size();
  enter_raw_mode();
}

void TerminalDevice::close_link() {
  if (door_ && raw_) wait_until_shown();
  leave_raw_mode();
}

// A BBS that runs a door on a pseudo-terminal may stop reading it the
// moment the door exits (WWIV does), and whatever it had not read yet is
// lost. Nothing on the door's side tells: TIOCOUTQ and tcdrain() count the
// slave's own queue, which a pseudo-terminal never has (its bytes go
// straight to the master's), and the master is the BBS's. The caller's
// terminal answers a cursor position report only once it has taken every
// byte before the question, through whatever relays them: the answer is
// the receipt, and is read here so that it never reaches the BBS. A
// terminal that never answers costs kShownWait.
void TerminalDevice::wait_until_shown() {
  send(Renderer::cursor_position_query());
  const Micros end = now() + kShownWait;
  std::string got;
  while (stop_signals::stop() != StopReason::HangUp && !Renderer::has_cursor_position_report(got)) {
    const Micros left = end - now();
    if (left <= 0) break;
    receive(poll_time(left), got);
  }
}

stop_signals::CrashRestore TerminalDevice::crash_restore() {
  g_crash_termios = saved_;
  g_crash_termios_fd = out_;
  return restore_termios_on_crash;
}

// --- Terminal modes ----------------------------------------------------------------

// Raw mode: no echo, no line editing, no CR/NL translation, no XON/XOFF;
// the interrupt, quit and suspend keys keep their signals. One byte at a
// time, with all timing done by poll.
void TerminalDevice::enter_raw_mode() {
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  set_termios(in_, TCSADRAIN, raw);
  raw_ = true;
}

void TerminalDevice::leave_raw_mode() {
  if (!raw_) return;
  set_termios(in_, TCSADRAIN, saved_);
  raw_ = false;
}

// --- Bytes out ------------------------------------------------------------------------

// One write per frame, with the stop and window signals held off so that no
// frame is cut in half.
void TerminalDevice::send(std::string_view bytes) {
  if (bytes.empty()) return;
  const stop_signals::Held held;
  write_all(out_, bytes);
}

void TerminalDevice::write_stdout(std::string_view bytes) { write_all(STDOUT_FILENO, bytes, true); }

// --- The window -----------------------------------------------------------------------

void TerminalDevice::query_size() {
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    presenter().set_size(ws.ws_row, ws.ws_col);
  } else {
    presenter().set_size(0, 0);  // a terminal that does not say is taken to fit
  }
}

void TerminalDevice::window_events() {
  if (stop_signals::take_suspend()) suspend();
  if (stop_signals::take_continued()) {
    // Stopped and continued by someone else: the shell may have reset the
    // terminal meanwhile.
    enter_raw_mode();
    take_over_again();
    stop_signals::request_resize();
  }
  if (stop_signals::take_resize()) {
    query_size();
    presenter().redraw();
  }
}

// Ctrl-Z: the terminal as the shell expects it, stopped by the suspend
// signal's own action, and on `fg` raw mode and the whole screen again.
void TerminalDevice::suspend() {
  if (screen_ != nullptr) presenter().leave(*screen_);
  else send(presenter().full_reset());
  leave_raw_mode();
  stop_signals::suspend_process();
  enter_raw_mode();
  take_over_again();
}

// --- Input --------------------------------------------------------------------------

// Reads every byte the terminal has now.
void TerminalDevice::read_input(std::string& input) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n > 0) {
      input.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // End of file or an error: the terminal hung up.
      if (n == 0 || errno != EAGAIN) stop_signals::record_stop(StopReason::HangUp);
      return;
    }
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
  }
}

void TerminalDevice::receive(std::optional<Micros> timeout, std::string& input) {
  const short events = stop_signals::poll_with_wake(in_, POLLIN, timeout);
  if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) read_input(input);
  if ((events & POLLNVAL) != 0) stop_signals::record_stop(StopReason::HangUp);
}

}  // namespace console
