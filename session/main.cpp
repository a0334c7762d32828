// vexl-session: runs appgen or reqgen for one applicant in a fresh folder of
// the program's spool (over SSH, as a BBS door, or for the web front), and
// lets the group read what came in.
//
//   vexl-session appgen|reqgen            one run on this terminal
//   vexl-session --door PROGRAM DROPFILE  a socket door: PROGRAM -D DROPFILE
//   vexl-session --door PROGRAM           a stdio door, on the terminal
//   vexl-session list [appgen|reqgen]     the session folders, one a line
//   vexl-session show PATH                an application or request as UTF-8
//   vexl-session setting KEY              one setting's value
//
// As an account's login shell (argv[0] starting with "-", no arguments, or
// "-c COMMAND" from sshd, su or cron) it ignores every argument and runs the
// program whose spool the account owns: no command of the caller's runs.
#include <syslog.h>

#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

#include "session/exit_status.h"
#include "session/inbox_commands.h"
#include "session/run.h"
#include "session/settings.h"
#include "session/setup_commands.h"

namespace {

constexpr std::string_view kUsageText =
    "usage: vexl-session appgen|reqgen\n"
    "       vexl-session --door appgen|reqgen [DROPFILE]\n"
    "       vexl-session list [appgen|reqgen]\n"
    "       vexl-session show PATH\n"
    "       vexl-session setting appgen_spool|reqgen_spool|max_sessions|notify\n";

bool is_program(std::string_view s) { return s == "appgen" || s == "reqgen"; }

int usage() {
  std::cerr << "usage: vexl-session appgen|reqgen, --door, list, show or setting (vexl-session --help)" << std::endl;
  return session::exit_status::usage;
}

}  // namespace

int main(int argc, char** argv) {
  ::openlog("vexl-session", LOG_PID, LOG_USER);
  const session::Installation at = session::this_installation();
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const bool login_shell = argc < 1 || argv[0][0] == '-' || args.empty() || args[0] == "-c";
  if (login_shell) return session::run_as_login_shell(at);
  if (session::is_setup_command(args[0])) return session::run_setup_command(at, args);

  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsageText << std::flush;
    return session::exit_status::done;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "vexl-session (VExL) " << VEXL_VERSION << '\n' << std::flush;
    return session::exit_status::done;
  }
  if (args.size() == 1 && is_program(args[0])) {
    if (!session::on_a_terminal(args[0])) return session::exit_status::no_terminal;
    return session::run_program(at, {.program = args[0], .drop_file = std::nullopt, .caller = session::Caller::on_the_terminal()});
  }
  if ((args.size() == 2 || args.size() == 3) && args[0] == "--door" && is_program(args[1])) {
    if (args.size() == 3)
      return session::run_program(at, {.program = args[1],
                                       .drop_file = std::filesystem::path(args[2]),
                                       .caller = session::Caller::of_the_door(std::filesystem::path(args[2]))});
    if (!session::on_a_terminal(args[1])) return session::exit_status::no_terminal;
    return session::run_program(at, {.program = args[1], .drop_file = std::nullopt, .caller = session::Caller::on_the_terminal()});
  }
  if (!args.empty() && args[0] == "list" && args.size() <= 2) {
    if (args.size() == 2 && !is_program(args[1])) return usage();
    if (args.size() == 2) return session::list_command(at, {args[1]});
    return session::list_command(at, {"appgen", "reqgen"});
  }
  if (args.size() == 2 && args[0] == "show") return session::show_command(std::filesystem::path(args[1]));
  if (args.size() == 2 && args[0] == "setting") return session::setting_command(at, args[1]);
  return usage();
}
