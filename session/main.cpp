// vexl-session: runs appgen or reqgen for one caller in a fresh folder of
// the program's spool (over SSH, as a BBS door, or for the web front), and
// lets root read what came in.
//
//   vexl-session [--peer ADDRESS] [--report-fd N] appgen|reqgen
//                                         one run on this terminal
//   vexl-session --door PROGRAM DROPFILE  a socket door: PROGRAM -D DROPFILE
//   vexl-session --door PROGRAM           a stdio door, on the terminal
//   vexl-session list [appgen|reqgen]     the session folders, one a line
//   vexl-session show PATH                an application or request as UTF-8
//   vexl-session setting KEY              one setting's value
//   vexl-session open ... / status        the set-up opened, or checked
//
// As an account's login shell (argv[0] starting with "-", no arguments, or
// "-c COMMAND" from sshd, su or cron), and whenever the real uid is a
// program's own account (it owns that program's spool), every argument that
// does not ask for that program's run is ignored and the program runs: no
// command of the caller's runs, and the inbox is root's alone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "session/exit_status.h"
#include "session/inbox_commands.h"
#include "session/run.h"
#include "session/settings.h"
#include "session/setup_commands.h"
#include "session/sysop_log.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsageText =
    "usage: vexl-session [--peer ADDRESS] [--report-fd N] appgen|reqgen\n"
    "       vexl-session [--report-fd N] --door appgen|reqgen [DROPFILE]\n"
    "       vexl-session list [appgen|reqgen]       (root)\n"
    "       vexl-session show PATH                  (root)\n"
    "       vexl-session setting NAME               (root)\n"
    "       vexl-session open [appgen|reqgen] [--password | --password-stdin | --key FILE] [--web]  (root)\n"
    "       vexl-session status                     (root)\n";

bool is_program(std::string_view s) { return s == "appgen" || s == "reqgen"; }

int usage() {
  std::cerr << "usage: vexl-session appgen|reqgen, --door, list, show, setting, open or status (vexl-session --help)" << std::endl;
  return session::exit_status::usage;
}

// A run the command line asks for.
struct RunWords {
  std::string_view program;
  bool door = false;
  std::optional<fs::path> drop_file;
  std::string peer;
  int report_fd = -1;
};

// `[--peer ADDRESS] [--report-fd N] PROGRAM`, or the same options before
// `--door PROGRAM [DROPFILE]`; nothing for anything else.
std::optional<RunWords> run_words(const std::vector<std::string_view>& args) {
  RunWords w;
  std::size_t i = 0;
  for (; i + 1 < args.size(); i += 2) {
    if (args[i] == "--peer" && session::is_address(args[i + 1]) && w.peer.empty()) {
      w.peer = std::string(args[i + 1]);
    } else if (args[i] == "--report-fd" && w.report_fd < 0) {
      const std::string_view n = args[i + 1];
      int fd = -1;
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), fd);
      if (error != std::errc{} || end != n.data() + n.size() || fd < 3 || ::fcntl(fd, F_GETFD) < 0)
        return std::nullopt;
      w.report_fd = fd;
    } else {
      break;
    }
  }
  const std::vector<std::string_view> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (rest.size() == 1 && is_program(rest[0])) {
    w.program = rest[0];
    return w;
  }
  if (rest.size() >= 2 && rest.size() <= 3 && rest[0] == "--door" && is_program(rest[1])) {
    w.program = rest[1];
    w.door = true;
    if (rest.size() == 3) w.drop_file = fs::path(rest[2]);
    return w;
  }
  return std::nullopt;
}

int run(const session::Installation& at, const RunWords& w) {
  session::RunRequest r{.program = w.program,
                        .way = session::WayIn::Terminal,
                        .drop_file = w.drop_file,
                        .caller = session::Caller::on_the_terminal(),
                        .address = w.peer,
                        .report_fd = w.report_fd};
  if (w.drop_file) {
    r.way = session::WayIn::SocketDoor;
    r.caller = session::Caller::of_the_door(*w.drop_file);
    r.address = r.caller.socket_peer();
    return session::run_program(at, r);
  }
  if (w.door) r.way = session::WayIn::StdioDoor;
  else if (!w.peer.empty()) r.way = session::WayIn::Web;
  else if (!(r.address = session::ssh_client_address()).empty()) r.way = session::WayIn::Ssh;
  if (!session::on_a_terminal(w.program)) return session::exit_status::no_terminal;
  return session::run_program(at, r);
}

// The inbox's commands answer the real root alone.
int inbox(const session::Installation& at, const std::vector<std::string_view>& args) {
  if (::getuid() != 0) {
    session::tell_caller(std::string(args[0]) + ": for root only");
    return session::exit_status::not_root;
  }
  if (args[0] == "list" && args.size() <= 2) {
    if (args.size() == 2 && !is_program(args[1])) return usage();
    if (args.size() == 2) return session::list_command(at, {args[1]});
    return session::list_command(at, {"appgen", "reqgen"});
  }
  if (args.size() == 2 && args[0] == "show") return session::show_command(fs::path(args[1]));
  if (args.size() == 2 && args[0] == "setting") return session::setting_command(at, args[1]);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  session::open_sysop_log();
  const session::Installation at = session::this_installation();
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const bool login_shell = argc < 1 || argv[0][0] == '-' || args.empty() || args[0] == "-c";
  if (login_shell) return session::run_as_login_shell(at, -1);

  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsageText << std::flush;
    return session::exit_status::done;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "vexl-session (VExL) " << VEXL_VERSION << '\n' << std::flush;
    return session::exit_status::done;
  }
  const std::optional<RunWords> words = run_words(args);
  // A program's own account runs its program and nothing else, however it
  // was started (su ACCOUNT ARGS..., a BBS or cron with arguments).
  if (::getuid() != 0) {
    if (const session::SettingsRead settings = session::read_settings(at.settings_file())) {
      if (const auto mine = session::program_of_this_account(*settings)) {
        if (words && words->program == *mine) return run(at, *words);
        return session::run_as_login_shell(at, -1);
      }
    }
  }
  if (words) return run(at, *words);
  if (args[0] == "list" || args[0] == "show" || args[0] == "setting") return inbox(at, args);
  if (session::is_setup_command(args[0])) return session::run_setup_command(at, args);
  return usage();
}
