// What the Windows console device takes of the stop layer beside its
// shared face (stop_signals.h): the event a stop sets, which its waits wait
// on beside the input, and where a crash writes.
#pragma once

#include <windows.h>

#include "stop_signals.h"

namespace console::stop_signals {

// Set while a stop (or a requested resize) is unread; a wait that has
// looked at both clears it with rearm_wake() before it waits again.
HANDLE wake_event();
void rearm_wake();
// The console output a crash writes its restore bytes to.
void set_crash_output(HANDLE out);
// The exit status of a run that `reason` ended: the one a POSIX shell
// shows for the same stop (Ctrl-C: 130).
int exit_status_of(StopReason reason);

}  // namespace console::stop_signals
