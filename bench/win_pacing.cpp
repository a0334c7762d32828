// How closely pauses keep time on the Windows console device: bench_win_pacing.exe
// [unit_us], run in a console window (or under wine in a terminal).
//
// 1. Through the console: 2000 pauses of one unit (150 µs by default, the
//    persona's pace), then 40 pauses of 795 units (a typed character), on
//    the console device, as reqgen makes them; the time they took against
//    the time they ask for.
// 2. The waits themselves, outside the console: 1000 waits of one unit on
//    the high-resolution waitable timer the device uses, and on a plain
//    wait's millisecond timeout, each from its own start (no deadline to
//    catch up with): what one short wait really lasts.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Run {
  long count;
  long units;
  double took_ms = 0;
};

// One wait of `us` on `timer` (or, with none, on a millisecond timeout).
void one_wait(HANDLE timer, long us) {
  if (timer == nullptr) {
    ::WaitForSingleObject(::GetCurrentProcess(), static_cast<DWORD>((us + 999) / 1000));
    return;
  }
  LARGE_INTEGER due{};
  due.QuadPart = -static_cast<LONGLONG>(us) * 10;
  ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  ::WaitForSingleObject(timer, INFINITE);
}

double per_wait_us(HANDLE timer, long us, int waits) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < waits; ++i) one_wait(timer, us);
  return ms_since(start) * 1000.0 / waits;
}

}  // namespace

int main(int argc, char** argv) {
  const long unit_us = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 150;
  Run runs[] = {{2000, 1}, {40, 795}};
  const int status = console::run_program(
      "bench_win_pacing",
      [&] {
        console::put_text("Timing pauses...");
        for (Run& r : runs) {
          const Clock::time_point start = Clock::now();
          for (long i = 0; i < r.count; ++i) console::spin_pause(r.units);
          r.took_ms = ms_since(start);
        }
        return 0;
      },
      unit_us);
  if (status != 0) return status;
  std::printf("pause unit %ld us\n", unit_us);
  for (const Run& r : runs) {
    const double asked = static_cast<double>(r.count * r.units * unit_us) / 1000.0;
    std::printf("console: %ld pauses of %ld units: asked %.1f ms, took %.1f ms (%+.1f %%)\n", r.count, r.units,
                asked, r.took_ms, (r.took_ms - asked) * 100.0 / asked);
  }
  const HANDLE high = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                               TIMER_ALL_ACCESS);
  const HANDLE plain = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
  if (high != nullptr) std::printf("one wait of %ld us, high-resolution timer: %.0f us\n", unit_us, per_wait_us(high, unit_us, 1000));
  else std::printf("no high-resolution timer here\n");
  std::printf("one wait of %ld us, plain timer: %.0f us\n", unit_us, per_wait_us(plain, unit_us, 1000));
  std::printf("one wait of %ld us, millisecond timeout: %.0f us\n", unit_us, per_wait_us(nullptr, unit_us, 200));
  return 0;
}
