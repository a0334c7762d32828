// One run of a program for one caller: the settings read, a slot among the
// program's live runs (run_slots.h), a fresh folder in its spool (the
// screens copied in for appgen), the program started there with hang-ups
// passed on and its standard error read into the sysop's log, waited for,
// and the end: the folder removed when no answer came, a broken-off request
// marked, notify for a finished file, one line for the sysop and one for
// the report descriptor, and the program's own end made the launcher's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "session/caller.h"
#include "session/settings.h"

namespace session {

// The caller's texts, the only lines of the launcher's a caller reads.
inline constexpr std::string_view kNotSetUpText = "This service is not set up yet; please tell the sysop.";
inline constexpr std::string_view kBoardFullText = "The board is full; try again in a few minutes.";
inline constexpr std::string_view kAddressFullText =
    "Too many sessions from your address at once; please finish one first.";

// The way the caller came in, for the sysop's log.
enum class WayIn { Terminal, Ssh, Web, SocketDoor, StdioDoor };

struct RunRequest {
  std::string_view program;  // appgen or reqgen
  WayIn way = WayIn::Terminal;
  std::optional<std::filesystem::path> drop_file;  // a socket door's DOOR32.SYS
  Caller caller;
  std::string address;  // "" when unknown
  int report_fd = -1;   // where the end line goes; -1 for none
};

// Runs the program as asked; answers the launcher's exit status.
int run_program(const Installation& at, const RunRequest& request);

// The program whose spool this account (the real uid) owns, when it owns
// exactly one: the account is then one of the programs' own.
std::optional<std::string_view> program_of_this_account(const Settings& settings);

// As an account's login shell: the program whose spool the account owns,
// on the terminal, every argument ignored.
int run_as_login_shell(const Installation& at, int report_fd);

// Whether the program can run here: it needs its controlling terminal (it
// opens /dev/tty), not only standard streams on a terminal (`su -c` starts
// its command in a session of its own, without one). Tells the caller when
// not.
bool on_a_terminal(std::string_view program);

}  // namespace session
