// The stops of a program on a device, for every device: the stops the
// user or the system asks for (on POSIX the signals SIGINT, SIGTERM,
// SIGHUP and SIGQUIT), a terminal's window events (a resize, a suspend and
// its continue), the crash restore, and what the run ignores. Each
// platform's folder defines it: posix/stop_signals.cpp with signal
// handlers; the mapping between its own events and StopReason is there
// alone.
//
// Handlers only record what came, and wake the device's wait, so that no
// stop between the last look at the record and the wait is missed. A crash
// writes the prepared restore bytes to the device's link and runs the
// transport's own restore (a terminal's modes put back), then lets the
// crash take its default course.
#pragma once

#include <string_view>

#include "console/vocabulary.h"

namespace console::stop_signals {

// What a device takes beside the stops, the crashes and the ignored.
struct Setup {
  bool window = false;  // a terminal's own: resize, suspend and continue
};

// Sets the handlers, the record cleared. A stop the program was started
// with ignored stays ignored (as a shell without job control starts a
// background program). A stop interrupts a blocking call of the program
// (the open of a named pipe, a write into a full pipe), so that the
// program can end.
void install(Setup setup);
// Puts every saved handler back, in the exact reverse order of install().
void remove();

// The stop recorded since install(), or StopReason::None.
StopReason stop();
// Records a stop the device found itself (a hang-up), unless one is there.
void record_stop(StopReason reason);

// Ends the process as the stop would have, had it not been caught (on
// POSIX: by its signal, or 128 and the signal's number).
[[noreturn]] void end_as_stopped(StopReason reason);

// Takes the record of a window event: whether it came since last taken.
bool take_resize();
bool take_suspend();
bool take_continued();
// Asks the next wait to look at the window again (as a resize would).
void request_resize();

// What a transport does on a crash after the restore bytes are written (a
// terminal's modes put back); async-signal-safe.
using CrashRestore = void (*)();
// Where a crash writes (the transport's descriptor or handle; -1: nowhere),
// and the transport's own restore (none: a socket).
void set_crash_target(int link, CrashRestore restore);
// What a crash writes from now on (at most a hundred and some bytes).
void set_crash_restore(std::string_view bytes);

}  // namespace console::stop_signals
