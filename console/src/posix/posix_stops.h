// What the POSIX transports take of the stop layer beside its shared face
// (stop_signals.h): the wait on a descriptor that a stop wakes, the stop
// and window signals held off for a frame, and Ctrl-Z's suspend.
#pragma once

#include <signal.h>

#include <optional>

#include "stop_signals.h"

namespace console::stop_signals {

// Polls `fd` for `events` beside the self-pipe that every handler writes
// to, for at most `timeout` (for ever: none). The events that came on
// `fd`; 0 after the time or a signal.
short poll_with_wake(int fd, short events, std::optional<Micros> timeout);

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
