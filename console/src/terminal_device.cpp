// The terminal device: raw mode, frames, key bytes, the window's size, and
// the signals that stop, suspend, resize or crash the program.
//
// Signal handlers only record what happened (and wake the wait through a
// self-pipe); the waits act on it. The one exception is a crash signal,
// whose handler writes a prepared restore string and the saved termios,
// then lets the signal take its default course.
#include "terminal_device.h"

#include "console/charset.h"
#include "size_notice.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace console {
namespace {

// --- What the signal handlers share -------------------------------------------

volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake_pipe[2] = {-1, -1};
int g_tty_fd = -1;
termios g_saved_termios{};
// What a crash writes: the leave sequence of the last frame.
char g_crash_restore[96];
volatile std::sig_atomic_t g_crash_restore_length = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kWindowSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction g_saved_actions[std::size(kStopSignals) + std::size(kCrashSignals) + std::size(kWindowSignals) + 2];
std::size_t g_saved_count = 0;

void wake() {
  const int saved_errno = errno;
  const char byte = 0;
  if (g_wake_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

extern "C" void on_stop_signal(int sig) {
  if (g_stop_signal == 0) g_stop_signal = sig;
  wake();
}
extern "C" void on_resize(int) {
  g_resized = 1;
  wake();
}
extern "C" void on_suspend(int) {
  g_suspend = 1;
  wake();
}
extern "C" void on_continue(int) {
  g_continued = 1;
  wake();
}
extern "C" void on_crash(int sig) {
  if (g_tty_fd >= 0) {
    [[maybe_unused]] const ssize_t n =
        ::write(g_tty_fd, g_crash_restore, static_cast<std::size_t>(g_crash_restore_length));
    ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_termios);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// What a crash writes from now on. A crash meanwhile writes nothing rather
// than half a sequence; the fences keep the copy between the two stores.
void set_crash_restore(std::string_view bytes) {
  g_crash_restore_length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t n = std::min(bytes.size(), sizeof g_crash_restore);
  std::memcpy(g_crash_restore, bytes.data(), n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_crash_restore_length = static_cast<std::sig_atomic_t>(n);
}

sigset_t frame_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  for (int sig : kWindowSignals) sigaddset(&set, sig);
  return set;
}

// Sets a handler unless the program was started with the signal ignored
// (as a shell without job control starts a background program).
void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  g_saved_actions[g_saved_count++] = SavedAction{sig, old};
  if (old.sa_handler == SIG_IGN && sig != SIGCONT) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

// Writes all of `bytes`. With `give_way_to_stop`, a stop signal that
// interrupts a blocked write (standard output into a pipe nobody reads)
// abandons the rest, so that the program can end.
void write_all(int fd, std::string_view bytes, bool give_way_to_stop = false) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (give_way_to_stop && g_stop_signal != 0) return;
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

// tcsetattr that a signal does not cut short (TCSADRAIN waits for output).
void set_termios(int fd, int when, const termios& t) {
  while (::tcsetattr(fd, when, &t) != 0 && errno == EINTR) {
  }
}

// The codeset of the locale the environment names ("UTF-8", "CP437" ...).
std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

bool announces_truecolor() {
  const char* v = std::getenv("COLORTERM");
  return v != nullptr && (std::strcmp(v, "truecolor") == 0 || std::strcmp(v, "24bit") == 0);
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

// --- Opening and closing --------------------------------------------------------

std::unique_ptr<TerminalDevice> TerminalDevice::open(Micros pause_unit, std::string& reason) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::string("cannot open /dev/tty: ") + std::strerror(errno);
    return nullptr;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    reason = std::string("/dev/tty: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TerminalDevice>(new TerminalDevice(fd, pause_unit));
}

TerminalDevice::TerminalDevice(int fd, Micros pause_unit)
    : fd_(fd),
      pause_unit_(pause_unit),
      encoding_(choose_charset(std::getenv("VEXL_CHARSET"), std::getenv("TERM"), locale_codeset())),
      renderer_(render_options({.term = std::getenv("TERM"), .cp437 = encoding_ == InputEncoding::Cp437, .truecolor = announces_truecolor()})) {
  ::tcgetattr(fd_, &saved_);
  stdout_is_console_ = is_controlling_terminal(STDOUT_FILENO);
}

TerminalDevice::~TerminalDevice() {
  if (raw_) {
    write_all(fd_, Renderer::reset_sequence());
    leave_raw_mode();
  }
  remove_handlers();
  for (int& p : g_wake_pipe) {
    if (p >= 0) ::close(p);
    p = -1;
  }
  ::close(fd_);
}

void TerminalDevice::start() {
  if (g_wake_pipe[0] < 0) ::pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC);
  g_stop_signal = 0;
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;
  query_size();
  set_crash_restore(Renderer::reset_sequence());
  // Handlers first, so that no signal can find the terminal raw without
  // them; finish() undoes the two in the reverse order.
  install_handlers();
  enter_raw_mode();
}

int TerminalDevice::stop_signal() const { return g_stop_signal; }

void TerminalDevice::finish() {
  if (screen_ != nullptr) {
    present();
    write_frame(fits() ? renderer_.leave(*screen_, terminal_rows_)
                       : "\x1b[0m\r\n" + Renderer::reset_sequence());
  }
  leave_raw_mode();
  remove_handlers();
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
  set_termios(fd_, TCSADRAIN, raw);
  raw_ = true;
}

void TerminalDevice::leave_raw_mode() {
  if (!raw_) return;
  set_termios(fd_, TCSADRAIN, saved_);
  raw_ = false;
}

void TerminalDevice::install_handlers() {
  if (handlers_) return;
  g_saved_termios = saved_;
  g_tty_fd = fd_;
  g_saved_count = 0;
  // No SA_RESTART for a stop: every blocking call the program makes (the
  // open of a named pipe, a write into a full pipe) ends with EINTR, and
  // the program ends rather than waiting on.
  for (int sig : kStopSignals) handle(sig, on_stop_signal, 0);
  handle(SIGWINCH, on_resize, SA_RESTART);
  handle(SIGTSTP, on_suspend, SA_RESTART);
  handle(SIGCONT, on_continue, SA_RESTART);
  for (int sig : kCrashSignals) handle(sig, on_crash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  // Standard output may be a pipe that closes early; its errors are ignored
  // rather than ending the program with the terminal raw.
  handle(SIGPIPE, SIG_IGN, 0);
  // A write past the file-size limit fails with EFBIG, which the program
  // handles as a full disk, rather than ending it with the terminal raw.
  handle(SIGXFSZ, SIG_IGN, 0);
  handlers_ = true;
}

void TerminalDevice::remove_handlers() {
  if (!handlers_) return;
  // In the reverse order of their setting.
  while (g_saved_count > 0) {
    const SavedAction& saved = g_saved_actions[--g_saved_count];
    ::sigaction(saved.signal, &saved.action, nullptr);
  }
  g_tty_fd = -1;
  handlers_ = false;
}

// --- Frames --------------------------------------------------------------------------

// One write per frame, with the stop and window signals held off so that no
// frame is cut in half.
void TerminalDevice::write_frame(std::string_view bytes) {
  if (bytes.empty()) return;
  const sigset_t block = frame_signals();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &block, &old);
  write_all(fd_, bytes);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalDevice::prepare_crash_restore() {
  set_crash_restore(renderer_.leave(*screen_, terminal_rows_));
}

void TerminalDevice::present() {
  if (screen_ == nullptr) return;
  handle_window_events();
  if (!fits()) {
    show_size_notice();
    return;
  }
  if (notice_shown_) {
    notice_shown_ = false;
    renderer_.invalidate();
  }
  const std::string frame = renderer_.frame(*screen_, screen_->take_beeps());
  if (frame.empty()) return;
  write_frame(frame);
  prepare_crash_restore();
}

// --- The window -----------------------------------------------------------------------

void TerminalDevice::query_size() {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    terminal_rows_ = ws.ws_row;
    terminal_columns_ = ws.ws_col;
  } else {
    terminal_rows_ = 25;  // a terminal that does not say is taken to fit
    terminal_columns_ = kColumns;
  }
}

bool TerminalDevice::fits() const {
  const int rows = screen_ != nullptr ? screen_->rows() : 25;
  return terminal_rows_ >= rows && terminal_columns_ >= kColumns;
}

void TerminalDevice::show_size_notice() {
  if (notice_shown_ && notice_rows_ == terminal_rows_ && notice_columns_ == terminal_columns_) return;
  const int rows = screen_ != nullptr ? screen_->rows() : 25;
  // A BBS that runs its stdio doors on a pseudo-terminal of fixed size is
  // mended only by its sysop.
  const std::string sysop = "In a BBS door: the sysop sets the door's terminal to " + std::to_string(kColumns) +
                            " x " + std::to_string(rows) + ".";
  write_frame(size_notice(kColumns, rows, terminal_columns_, terminal_rows_, {"Please enlarge the window.", sysop}));
  notice_shown_ = true;
  notice_rows_ = terminal_rows_;
  notice_columns_ = terminal_columns_;
  renderer_.invalidate();
}

void TerminalDevice::handle_window_events() {
  if (g_suspend != 0) {
    g_suspend = 0;
    suspend();
  }
  if (g_continued != 0) {
    // Stopped and continued by someone else: the shell may have reset the
    // terminal meanwhile.
    g_continued = 0;
    enter_raw_mode();
    g_resized = 1;
  }
  if (g_resized != 0) {
    g_resized = 0;
    query_size();
    renderer_.invalidate();
    notice_shown_ = false;
  }
}

// Ctrl-Z: the terminal as the shell expects it, stopped by the suspend
// signal's own action, and on `fg` raw mode and the whole screen again.
void TerminalDevice::suspend() {
  if (screen_ != nullptr && fits()) write_frame(renderer_.leave(*screen_, terminal_rows_));
  else write_frame(Renderer::reset_sequence());
  leave_raw_mode();

  struct sigaction ours {}, dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  std::raise(SIGTSTP);
  // Continued.
  ::sigaction(SIGTSTP, &ours, nullptr);
  enter_raw_mode();
  g_continued = 0;
  g_resized = 1;
}

// --- Time and input --------------------------------------------------------------------

Micros TerminalDevice::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// Reads every byte the terminal has now.
void TerminalDevice::read_input(std::string& input) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      input.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // End of file or an error: the terminal hung up.
      if (n == 0 || errno != EAGAIN) {
        if (g_stop_signal == 0) g_stop_signal = SIGHUP;
      }
      return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
  }
}

int TerminalDevice::wait(WaitFor, std::optional<Micros> deadline, std::string& input) {
  for (;;) {
    if (g_stop_signal != 0) return g_stop_signal;
    const bool held = notice_shown_;
    handle_window_events();
    if (!fits()) {
      // The program is held until the window is large enough; keys typed
      // meanwhile are kept for it.
      show_size_notice();
    } else {
      present();                // a full redraw after a resize or a resume
      if (held) return 0;       // the program was held: it looks at the time again
    }
    const bool timed = fits() && deadline.has_value();
    timespec timeout{};
    bool due = false;
    if (timed) {
      // A deadline already passed still reads what has come (poll_key).
      const Micros left = std::max<Micros>(*deadline - now(), 0);
      due = left == 0;
      timeout.tv_sec = static_cast<time_t>(left / 1'000'000);
      timeout.tv_nsec = static_cast<long>((left % 1'000'000) * 1000);
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int ready = ::ppoll(fds, 2, timed ? &timeout : nullptr, nullptr);
    if (ready < 0) continue;  // a signal: looked at above
    if (fds[1].revents != 0) {
      char drain[64];
      while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_input(input);
    if ((fds[0].revents & POLLNVAL) != 0 && g_stop_signal == 0) g_stop_signal = SIGHUP;
    if (fits() && !input.empty() && g_stop_signal == 0) return 0;
    if (due && g_stop_signal == 0) return 0;
  }
}

// --- Standard output ------------------------------------------------------------------------

void TerminalDevice::write_stdout(std::string_view bytes) { write_all(STDOUT_FILENO, bytes, true); }

}  // namespace console
