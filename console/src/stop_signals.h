// The signals of a program on a device, for every device: the stop
// signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT), a terminal's window signals
// (SIGWINCH, SIGTSTP, SIGCONT), the crash signals, and the two ignored for
// the run (SIGPIPE, SIGXFSZ).
//
// Handlers only record what came, and wake the device's wait through a
// self-pipe: a byte that stays readable until the wait has looked, whatever
// the signal mask, so that no signal between the last look at the record
// and the poll is missed, and any poll (or select, or a thread) can wait on
// it. A crash handler writes the prepared restore bytes to the device's
// descriptor and puts its saved termios back, then lets the signal take its
// default course.
#pragma once

#include <termios.h>

#include <csignal>
#include <optional>
#include <string_view>

#include "console/vocabulary.h"

namespace console::stop_signals {

// What a device takes beside the stop, crash and ignored signals.
struct Setup {
  bool window = false;  // SIGWINCH, SIGTSTP and SIGCONT: a terminal's own
};

// Sets the handlers, the record cleared. A signal the program was started
// with ignored stays ignored (as a shell without job control starts a
// background program), SIGCONT excepted. Stop signals are set without
// SA_RESTART, so that a blocking call of the program (the open of a named
// pipe, a write into a full pipe) ends with EINTR and the program can end.
void install(Setup setup);
// Puts every saved action back, in the exact reverse order of install().
void remove();

// The stop signal recorded since install(), or 0.
int stop();
// Records a stop the device found itself (a hang-up), unless one is there.
void record_stop(int sig);

// Polls `fd` for `events` beside the self-pipe, for at most `timeout` (for
// ever: none). The events that came on `fd`; 0 after the time or a signal.
short poll_with_wake(int fd, short events, std::optional<Micros> timeout);

// Takes the record of a window signal: whether it came since last taken.
bool take_resize();
bool take_suspend();
bool take_continued();
// Asks the next wait to look at the window again (as a resize would).
void request_resize();

// Where a crash writes, and the termios it puts back (none: a socket).
void set_crash_target(int fd, const termios* saved);
// What a crash writes from now on (at most a hundred and some bytes).
void set_crash_restore(std::string_view bytes);

// Holds the stop and window signals off for its scope, so that no frame
// is cut in half by a handler's work.
class Held {
 public:
  Held();
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t old_{};
};

// Ctrl-Z: stops the process by SIGTSTP's own action; returns once it is
// continued.
void suspend_process();

}  // namespace console::stop_signals
