// The Windows console device (see console_device.h).
#include "console_device.h"

#include <algorithm>
#include <vector>

#include "stop_signals.h"
#include "wide.h"
#include "win_stops.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace console {
namespace {

// The console as the run found it, put back at its end and by a crash.
struct Found {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  UINT input_code_page = 0;
  UINT output_code_page = 0;
};
Found g_found;

void put_back_found() {
  ::SetConsoleMode(g_found.in, g_found.in_mode);
  ::SetConsoleMode(g_found.out, g_found.out_mode);
  if (g_found.input_code_page != 0) ::SetConsoleCP(g_found.input_code_page);
  if (g_found.output_code_page != 0) ::SetConsoleOutputCP(g_found.output_code_page);
}

// Output: VT sequences interpreted, a line feed only a line feed (the
// renderer never relies on the automatic return).
constexpr DWORD kOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
// Input: key records, one at a time, no echo and no line editing; Ctrl-C
// and Ctrl-Break go to the stop handler; the window's size changes come as
// records; quick edit off, so that a click does not hold the program.
constexpr DWORD kInputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

constexpr std::size_t kRecordsAtOnce = 128;

HANDLE open_console(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

void write_console(HANDLE out, std::string_view bytes) {
  const std::wstring text = win::widen(bytes);
  std::wstring_view rest = text;
  while (!rest.empty()) {
    const DWORD chunk = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
    DWORD written = 0;
    if (!::WriteConsoleW(out, rest.data(), chunk, &written, nullptr) || written == 0) return;  // the console is gone
    rest.remove_prefix(written);
  }
}

}  // namespace

LinkOptions console_options_from_environment(Micros pause_unit, bool door) {
  LinkOptions options = link_options_from_environment(pause_unit, door, false, "UTF-8");
  options.charset = Charset::Utf8;
  options.term = nullptr;
  options.asks_window_size = false;
  options.hides_status_display = false;
  return options;
}

// --- Opening and closing --------------------------------------------------------

Outcome<std::unique_ptr<ConsoleDevice>> ConsoleDevice::open(const LinkOptions& options) {
  using Opened = Outcome<std::unique_ptr<ConsoleDevice>>;
  const HANDLE in = open_console(L"CONIN$");
  const HANDLE out = open_console(L"CONOUT$");
  DWORD in_mode = 0, out_mode = 0;
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &in_mode) ||
      !::GetConsoleMode(out, &out_mode)) {
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    return Opened::failure("this program runs in a console window (Windows Terminal, or the Command Prompt)");
  }
  // Asked once here, so that a console without VT is told before anything
  // is shown: the mode is put back at once.
  if (!::SetConsoleMode(out, out_mode | kOutputMode)) {
    ::CloseHandle(in);
    ::CloseHandle(out);
    return Opened::failure("this console cannot show colour text screens (Windows 10 or later is needed)");
  }
  ::SetConsoleMode(out, out_mode);
  return std::unique_ptr<ConsoleDevice>(new ConsoleDevice(in, out, options));
}

ConsoleDevice::ConsoleDevice(HANDLE in, HANDLE out, const LinkOptions& options)
    : LinkDevice(options, "Please enlarge the window."),
      in_(in),
      out_(out),
      timer_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {
  if (timer_ == nullptr) timer_ = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
  DWORD mode = 0;
  stdout_is_console_ = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

ConsoleDevice::~ConsoleDevice() {
  if (taken_) {
    write_console(out_, presenter().full_reset());
    close_link();
  }
  if (timer_ != nullptr) ::CloseHandle(timer_);
  ::CloseHandle(in_);
  ::CloseHandle(out_);
}

void ConsoleDevice::open_link() {
  measure_overshoot();
  take_modes();
  stop_signals::set_crash_output(out_);
  query_size();
}

void ConsoleDevice::take_modes() {
  g_found = Found{in_, out_, 0, 0, ::GetConsoleCP(), ::GetConsoleOutputCP()};
  ::GetConsoleMode(in_, &g_found.in_mode);
  ::GetConsoleMode(out_, &g_found.out_mode);
  taken_ = true;
  ::SetConsoleMode(out_, g_found.out_mode | kOutputMode);
  ::SetConsoleMode(in_, kInputMode);
  ::SetConsoleCP(CP_UTF8);
  ::SetConsoleOutputCP(CP_UTF8);
}

stop_signals::CrashRestore ConsoleDevice::crash_restore() { return put_back_found; }

void ConsoleDevice::close_link() {
  if (!taken_) return;
  put_back_found();
  taken_ = false;
}

// --- Bytes out ------------------------------------------------------------------------

void ConsoleDevice::send(std::string_view bytes) {
  if (!bytes.empty() && !lost_) write_console(out_, bytes);
}

void ConsoleDevice::write_stdout(std::string_view bytes) {
  const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// --- The window -----------------------------------------------------------------------

// The rows and columns of the window (not of its buffer, which may be
// thousands of rows tall in the classic console).
void ConsoleDevice::query_size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(out_, &info)) {
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > 0 && columns > 0) {
      presenter().set_size(rows, columns);
      return;
    }
  }
  presenter().set_size(0, 0);  // a console that does not say is taken to fit
}

// The classic console tells of a change of its buffer, not of its window
// (whose rows may change within a tall buffer): the window is looked at
// again now and then as well, and a change is redrawn.
void ConsoleDevice::window_events() {
  constexpr Micros kWindowLook = 250'000;
  const bool told = stop_signals::take_resize();
  if (!told && now() - size_looked_ < kWindowLook) return;
  size_looked_ = now();
  const int rows = presenter().rows(), columns = presenter().columns();
  query_size();
  if (told || presenter().rows() != rows || presenter().columns() != columns) presenter().redraw();
}

// --- Input --------------------------------------------------------------------------

void ConsoleDevice::read_records(std::string& input) {
  INPUT_RECORD records[kRecordsAtOnce];
  for (;;) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(in_, &waiting)) {
      lost_ = true;
      stop_signals::record_stop(StopReason::HangUp);
      return;
    }
    if (waiting == 0) return;
    DWORD read = 0;
    if (!::ReadConsoleInputW(in_, records, kRecordsAtOnce, &read)) {
      lost_ = true;
      stop_signals::record_stop(StopReason::HangUp);
      return;
    }
    for (DWORD i = 0; i < read; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        keys_.feed(win::KeyRecord{k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode,
                                  static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState},
                   input);
      } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        stop_signals::request_resize();
      }
    }
  }
}

// How late a timer wait ends, the longest of a few short ones: where the
// system's timer has no finer grain than its tick (a millisecond, or more
// without a high-resolution timer), a pause of one unit would last a tick,
// and pauses would fall behind as they add up.
void ConsoleDevice::measure_overshoot() {
  constexpr int kTries = 5;
  constexpr Micros kMaxOvershoot = 20'000;
  Micros longest = 0;
  for (int i = 0; i < kTries && timer_ != nullptr; ++i) {
    const Micros start = Clock{}.now();
    LARGE_INTEGER due{};
    due.QuadPart = -10;  // a microsecond
    if (!::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) break;
    ::WaitForSingleObject(timer_, INFINITE);
    longest = std::max(longest, Clock{}.now() - start);
  }
  overshoot_ = std::min(longest, kMaxOvershoot);
}

// The wait: the input, the stop event and, for a deadline, the timer, set
// in 100 ns steps to end the system's tick before the deadline; the rest
// of the time the input and the stop are looked at without sleeping, so
// that a pause ends on time however short it is.
bool ConsoleDevice::wait_for(std::optional<Micros> timeout) {
  HANDLE handles[3] = {in_, stop_signals::wake_event(), timer_};
  if (!timeout) return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  const Micros start = Clock{}.now();
  const Micros sleep = *timeout - overshoot_;
  if (sleep > 0 && timer_ != nullptr) {
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(sleep) * 10;  // relative, in 100 ns
    if (::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      const DWORD woke = ::WaitForMultipleObjects(3, handles, FALSE, INFINITE);
      if (woke != WAIT_OBJECT_0 + 2) {
        ::CancelWaitableTimer(timer_);
        return woke == WAIT_OBJECT_0;  // input, or a stop
      }
    }
  } else if (sleep > 0) {
    const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(sleep / 1000));
    if (woke != WAIT_TIMEOUT) return woke == WAIT_OBJECT_0;
  }
  // The input and the stop looked at every so often while the clock runs
  // out (a look costs more than the clock, a great deal more under wine).
  constexpr Micros kLookEvery = 200;
  for (Micros looked = -kLookEvery;;) {
    const Micros now = Clock{}.now() - start;
    if (now >= *timeout) return false;
    if (now - looked >= kLookEvery) {
      looked = now;
      const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, 0);
      if (woke != WAIT_TIMEOUT) return woke == WAIT_OBJECT_0;
    }
    ::SwitchToThread();
  }
}

void ConsoleDevice::receive(std::optional<Micros> timeout, std::string& input) {
  if (lost_) return;
  stop_signals::rearm_wake();
  if (stop_signals::stop() != StopReason::None) return;
  if (wait_for(timeout)) read_records(input);
}

}  // namespace console
