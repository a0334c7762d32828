// The signals of a program on a device (see stop_signals.h and
// posix_stops.h): the POSIX stop layer.
#include "posix_stops.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace console::stop_signals {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake_pipe[2] = {-1, -1};

int g_crash_fd = -1;
CrashRestore g_crash_transport_restore = nullptr;
char g_crash_restore[160];
volatile std::sig_atomic_t g_crash_restore_length = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The stop each of them stands for, in the same order.
constexpr StopReason kStopReasons[] = {StopReason::Interrupt, StopReason::Terminate, StopReason::HangUp,
                                       StopReason::Quit};
static_assert(std::size(kStopSignals) == std::size(kStopReasons));
constexpr int kWindowSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Standard output may be a pipe that closes early, and a socket's far end
// may go: their errors are handled rather than ending the program with the
// terminal raw. A write past the file-size limit fails with EFBIG, which
// the programs handle as a full disk.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction g_saved[std::size(kStopSignals) + std::size(kWindowSignals) + std::size(kCrashSignals) +
                    std::size(kIgnoredSignals)];
std::size_t g_saved_count = 0;
bool g_installed = false;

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
  if (g_crash_fd >= 0) {
    const auto length = static_cast<std::size_t>(g_crash_restore_length);
    // A socket is never waited on here; a terminal is written as a file.
    if (::send(g_crash_fd, g_crash_restore, length, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == ENOTSOCK) {
      [[maybe_unused]] const ssize_t n = ::write(g_crash_fd, g_crash_restore, length);
    }
    if (g_crash_transport_restore != nullptr) g_crash_transport_restore();
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  g_saved[g_saved_count++] = SavedAction{sig, old};
  if (old.sa_handler == SIG_IGN && sig != SIGCONT) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

void drain() {
  if (g_wake_pipe[0] < 0) return;
  char bytes[64];
  while (::read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void install(Setup setup) {
  if (g_installed) return;
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  drain();
  g_stop_signal = 0;
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;
  g_saved_count = 0;
  for (int sig : kStopSignals) handle(sig, on_stop_signal, 0);
  if (setup.window) {
    handle(SIGWINCH, on_resize, SA_RESTART);
    handle(SIGTSTP, on_suspend, SA_RESTART);
    handle(SIGCONT, on_continue, SA_RESTART);
  }
  for (int sig : kCrashSignals) handle(sig, on_crash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  for (int sig : kIgnoredSignals) handle(sig, SIG_IGN, 0);
  g_installed = true;
}

void remove() {
  if (!g_installed) return;
  while (g_saved_count > 0) {
    const SavedAction& saved = g_saved[--g_saved_count];
    ::sigaction(saved.signal, &saved.action, nullptr);
  }
  g_crash_fd = -1;
  g_crash_transport_restore = nullptr;
  g_installed = false;
}

StopReason stop() {
  const int sig = g_stop_signal;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    if (kStopSignals[i] == sig) return kStopReasons[i];
  return StopReason::None;
}

void record_stop(StopReason reason) {
  for (std::size_t i = 0; i < std::size(kStopReasons); ++i)
    if (kStopReasons[i] == reason && g_stop_signal == 0) g_stop_signal = kStopSignals[i];
}

// Ends the process as the stop's signal would have, had it not been caught.
void end_as_stopped(StopReason reason) {
  int sig = 0;
  for (std::size_t i = 0; i < std::size(kStopReasons); ++i)
    if (kStopReasons[i] == reason) sig = kStopSignals[i];
  if (sig == 0) std::_Exit(1);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);  // a signal whose default is not to end
}

short poll_with_wake(int fd, short events, std::optional<Micros> timeout) {
  pollfd fds[2] = {{fd, events, 0}, {g_wake_pipe[0], POLLIN, 0}};
  timespec limit{};
  if (timeout) {
    const Micros us = std::max<Micros>(*timeout, 0);
    limit.tv_sec = static_cast<time_t>(us / 1'000'000);
    limit.tv_nsec = static_cast<long>((us % 1'000'000) * 1000);
  }
  const int ready = ::ppoll(fds, 2, timeout ? &limit : nullptr, nullptr);
  if (ready <= 0) return 0;
  if (fds[1].revents != 0) drain();
  return fds[0].revents;
}

bool take_resize() { return take(g_resized); }
bool take_suspend() { return take(g_suspend); }
bool take_continued() { return take(g_continued); }
void request_resize() { g_resized = 1; }

void set_crash_target(int link, CrashRestore restore) {
  g_crash_restore_length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_crash_transport_restore = restore;
  g_crash_fd = link;
}

// A crash meanwhile writes nothing rather than half a sequence; the fences
// keep the copy between the two stores.
void set_crash_restore(std::string_view bytes) {
  g_crash_restore_length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t n = std::min(bytes.size(), sizeof g_crash_restore);
  std::memcpy(g_crash_restore, bytes.data(), n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_crash_restore_length = static_cast<std::sig_atomic_t>(n);
}

Held::Held() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  for (int sig : kWindowSignals) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

Held::~Held() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void suspend_process() {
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
  g_continued = 0;
  g_resized = 1;
}

}  // namespace console::stop_signals
