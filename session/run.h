// One run of a program for one caller: the settings read, a fresh folder in
// the program's spool (the screens copied in for appgen), the program
// started there with hang-ups passed on, waited for, and the end: the
// folder removed when no answer came, notify for a finished file, the
// program's own end made the launcher's.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "session/caller.h"
#include "session/settings.h"

namespace session {

struct RunRequest {
  std::string_view program;  // appgen or reqgen
  std::optional<std::filesystem::path> drop_file;  // a socket door's DOOR32.SYS
  Caller caller;
};

// Runs the program as asked; answers the launcher's exit status.
int run_program(const Installation& at, const RunRequest& request);

// As an account's login shell: the program whose spool the account owns,
// on the terminal, every argument ignored.
int run_as_login_shell(const Installation& at);

// Whether the program can run here: it needs its controlling terminal (it
// opens /dev/tty), not only standard streams on a terminal (`su -c` starts
// its command in a session of its own, without one). Tells the caller when
// not.
bool on_a_terminal(std::string_view program);

}  // namespace session
