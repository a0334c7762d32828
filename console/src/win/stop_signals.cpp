// The stops of a run on Windows: the console's control events, which the
// system hands to a handler on a thread of its own. The handler records
// the stop and sets an event that every wait of the device waits on beside
// the input; the run then ends as on POSIX, its answers kept and the
// console as found. A close, a logoff and a shutdown end the process as
// soon as the handler returns, so the handler holds the system off until
// the run has ended itself (the process exits from under it).
#include "stop_signals.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "win_stops.h"

namespace console::stop_signals {
namespace {

// How long a close, a logoff or a shutdown waits for the run to end: the
// system ends the process on its own after five seconds.
constexpr DWORD kCloseGrace = 4500;

std::atomic<StopReason> g_stop{StopReason::None};
std::atomic<bool> g_resize{false};
HANDLE g_wake = nullptr;  // manual reset: set while a stop or a resize is unread
std::atomic<bool> g_wake_set{false};  // whether it may be set (spares a reset where it is not)
std::atomic<bool> g_installed{false};

// The crash restore: what is written and the transport's own restore.
HANDLE g_crash_out = INVALID_HANDLE_VALUE;
CrashRestore g_crash_restore = nullptr;
constexpr std::size_t kRestoreMax = 512;
char g_restore[2][kRestoreMax];
std::atomic<int> g_restore_slot{0};
std::atomic<std::size_t> g_restore_length[2] = {0, 0};
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

struct ControlStop {
  DWORD event;
  StopReason reason;
};
// Ctrl-C is the interrupt key; Ctrl-Break, as the quit key, ends a run too.
// Closing the window is the far side gone; a logoff or a shutdown asks the
// program to end.
constexpr ControlStop kControlStops[] = {
    {CTRL_C_EVENT, StopReason::Interrupt},   {CTRL_BREAK_EVENT, StopReason::Quit},
    {CTRL_CLOSE_EVENT, StopReason::HangUp},  {CTRL_LOGOFF_EVENT, StopReason::Terminate},
    {CTRL_SHUTDOWN_EVENT, StopReason::Terminate},
};

BOOL WINAPI on_control(DWORD event) {
  for (const ControlStop& s : kControlStops) {
    if (s.event != event) continue;
    record_stop(s.reason);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(kCloseGrace);
    return TRUE;
  }
  return FALSE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* info) {
  const int slot = g_restore_slot.load();
  if (g_crash_out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(g_crash_out, g_restore[slot], static_cast<DWORD>(g_restore_length[slot].load()), &written, nullptr);
  }
  if (g_crash_restore != nullptr) g_crash_restore();
  return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The status a POSIX shell shows for the same stop (128 and the signal's
// number), so that a script reads a run's end alike on every system.
int exit_status_of(StopReason reason) {
  switch (reason) {
    case StopReason::HangUp: return 128 + 1;
    case StopReason::Interrupt: return 128 + 2;
    case StopReason::Quit: return 128 + 3;
    case StopReason::Terminate: return 128 + 15;
    case StopReason::None: break;
  }
  return 0;
}

void install(Setup) {
  g_stop = StopReason::None;
  g_resize = false;
  if (g_wake == nullptr) g_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(g_wake);
  ::SetConsoleCtrlHandler(on_control, TRUE);
  g_previous_filter = ::SetUnhandledExceptionFilter(on_crash);
  g_installed = true;
}

void remove() {
  if (!g_installed.exchange(false)) return;
  ::SetUnhandledExceptionFilter(g_previous_filter);
  g_previous_filter = nullptr;
  ::SetConsoleCtrlHandler(on_control, FALSE);
}

StopReason stop() { return g_stop.load(); }

void record_stop(StopReason reason) {
  StopReason none = StopReason::None;
  g_stop.compare_exchange_strong(none, reason);
  g_wake_set = true;
  if (g_wake != nullptr) ::SetEvent(g_wake);
}

[[noreturn]] void end_as_stopped(StopReason reason) {
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(exit_status_of(reason)));
}

bool take_resize() { return g_resize.exchange(false); }
bool take_suspend() { return false; }    // a Windows console has no suspend key
bool take_continued() { return false; }

void request_resize() {
  g_resize = true;
  g_wake_set = true;
  if (g_wake != nullptr) ::SetEvent(g_wake);
}

void set_crash_target(int, CrashRestore restore) {
  g_crash_restore = restore;
  if (restore == nullptr) g_crash_out = INVALID_HANDLE_VALUE;
}

void set_crash_restore(std::string_view bytes) {
  // Written into the slot not in use, then made the one in use, so that a
  // crash meanwhile writes the whole of the old or of the new bytes.
  const int next = 1 - g_restore_slot.load();
  const std::size_t n = bytes.size() < kRestoreMax ? bytes.size() : kRestoreMax;
  bytes.copy(g_restore[next], n);
  g_restore_length[next] = n;
  g_restore_slot = next;
}

HANDLE wake_event() {
  if (g_wake == nullptr) g_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return g_wake;
}

void rearm_wake() {
  // The event stays set while a stop is recorded (every wait sees it) or a
  // resize is unread.
  // A stop that comes between the look and the reset sets it again.
  if (g_resize.load() || !g_wake_set.exchange(false)) return;
  ::ResetEvent(g_wake);
  if (g_stop.load() != StopReason::None || g_resize.load()) {
    g_wake_set = true;
    ::SetEvent(g_wake);
  }
}

void set_crash_output(HANDLE out) { g_crash_out = out; }

}  // namespace console::stop_signals
