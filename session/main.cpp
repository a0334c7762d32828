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
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/inbox.h"
#include "session/session_folder.h"
#include "session/settings.h"
#include "session/setup_commands.h"

namespace {

namespace fs = std::filesystem;
using session::Settings;

// The launcher's own exit statuses; a run's status is the program's.
constexpr int kNoTerminal = 1;
constexpr int kUsage = 2;
constexpr int kBoardFull = 75;  // EX_TEMPFAIL
constexpr int kNotSetUp = 78;   // EX_CONFIG

constexpr std::string_view kNotSetUpText = "This service is not set up yet; please tell the sysop.";
constexpr std::string_view kBoardFullText = "The board is full; try again in a few minutes.";
constexpr std::string_view kUsageText =
    "usage: vexl-session appgen|reqgen\n"
    "       vexl-session --door appgen|reqgen [DROPFILE]\n"
    "       vexl-session list [appgen|reqgen]\n"
    "       vexl-session show PATH\n"
    "       vexl-session setting appgen_spool|reqgen_spool|max_sessions|notify\n";

bool is_program(std::string_view s) { return s == "appgen" || s == "reqgen"; }

// A line for the sysop: on standard error (a door's or the web front's log;
// under SSH the caller's terminal) and in the system log, which is the
// sysop's own under SSH too.
void log_line(const std::string& text) {
  std::cerr << "vexl-session: " << text << std::endl;
  ::syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
}

// A refusal of the caller's own making (a wrong argument, no terminal):
// standard error only.
void tell_caller(const std::string& text) { std::cerr << "vexl-session: " << text << std::endl; }

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Where the applicant reads a line from the launcher: the terminal, or the
// socket of a socket door (never shut down: the BBS goes on with it).
struct Applicant {
  int fd = -1;
  bool socket = false;

  void tell(std::string_view text) const {
    if (fd < 0) return;
    write_all(fd, socket ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\n");
  }
};

Applicant terminal_applicant() {
  Applicant a;
  if (::isatty(STDOUT_FILENO) != 0) a.fd = STDOUT_FILENO;
  return a;
}

// The socket a DOOR32.SYS names: comm type 2 on line 1, the descriptor on
// line 2, when that is an open socket; else the terminal, if there is one.
Applicant door_applicant(const fs::path& drop_file) {
  Applicant a;
  std::ifstream in(drop_file, std::ios::binary);
  std::string type, descriptor;
  std::getline(in, type);
  std::getline(in, descriptor);
  for (std::string* line : {&type, &descriptor})
    if (!line->empty() && line->back() == '\r') line->pop_back();
  if (type != "2" || descriptor.empty() || descriptor.find_first_not_of("0123456789") != std::string::npos ||
      descriptor.size() > 6)
    return terminal_applicant();  // a local door (comm type 0) runs on the terminal
  const int fd = std::stoi(descriptor);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
    a.fd = fd;
    a.socket = true;
  }
  return a;
}

int not_set_up(const Applicant& applicant, const std::string& why) {
  applicant.tell(kNotSetUpText);
  log_line(why);
  return kNotSetUp;
}

bool read_settings_or_tell(const session::Installation& at, const Applicant& applicant, Settings& settings,
                           int& status) {
  session::SettingsRead read = session::read_settings(at.settings_file());
  if (read.fault) {
    status = not_set_up(applicant, *read.fault);
    return false;
  }
  settings = read.settings;
  return true;
}

// A spool the run may use: an existing folder this account can write.
std::optional<std::string> spool_fault(const fs::path& spool, std::string_view program) {
  struct stat info {};
  const std::string key = std::string(program) + "_spool " + spool.string();
  if (::stat(spool.c_str(), &info) != 0) return key + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return key + ": not a folder";
  if (::access(spool.c_str(), W_OK | X_OK) != 0) return key + ": " + std::strerror(errno) + " for this account";
  return std::nullopt;
}

// Copies the sysop's screen files into the folder, each mode 0600; a
// screen the sysop has not put there is skipped (appgen then shows none).
void copy_screens(const fs::path& from, const fs::path& folder) {
  for (const std::string_view name : session::kScreenFiles) {
    std::ifstream in(from / name, std::ios::binary);
    if (!in) continue;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      log_line((folder / name).string() + ": " + std::strerror(errno));
      continue;
    }
    write_all(fd, bytes);
    ::close(fd);
  }
}

// --- The run --------------------------------------------------------------------

volatile sig_atomic_t g_child = 0;

// A hang-up or a stop sent to the launcher goes on to the program, which
// ends as it would have (answers kept); a stopped program is continued to
// take it.
void forward(int sig) {
  const pid_t child = g_child;
  if (child > 0) {
    ::kill(child, sig);
    ::kill(child, SIGCONT);
  }
}

constexpr int kForwarded[] = {SIGHUP, SIGTERM};
// What the terminal sends the whole foreground group: the program's to act
// on. Ctrl-Z in particular: the launcher stops only once the program has
// put the terminal back and stopped (below), never before it, or the shell
// would take the terminal back from under a program still leaving raw mode.
constexpr int kLeftToTheProgram[] = {SIGINT, SIGQUIT, SIGTSTP};

// Runs notify with the file's path as its one argument, not through
// a shell, detached: its own session, no terminal, standard streams on
// /dev/null, and nobody waiting for it.
void notify(const std::string& command, const fs::path& file) {
  const pid_t first = ::fork();
  if (first < 0) {
    log_line(std::string("notify: ") + std::strerror(errno));
    return;
  }
  if (first == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    std::string program = command, path = file.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int run_session(const session::Installation& at, const Settings& settings, std::string_view program,
                const std::optional<fs::path>& drop_file, const Applicant& applicant) {
  ::umask(077);
  // A hang-up from here on waits until the program can take it (or the
  // run ends before one starts): the folder is never left half made.
  sigset_t forwarded, old_mask;
  sigemptyset(&forwarded);
  for (int sig : kForwarded) sigaddset(&forwarded, sig);
  ::sigprocmask(SIG_BLOCK, &forwarded, &old_mask);
  const fs::path& spool = settings.spool(program);
  if (const auto fault = spool_fault(spool, program)) return not_set_up(applicant, *fault);
  session::FolderRequest request = session::make_session_folder(spool, program, settings.max_sessions);
  if (request.result == session::FolderRequest::Result::Full) {
    applicant.tell(kBoardFullText);
    log_line(std::string(program) + ": " + std::to_string(settings.max_sessions) +
             " sessions already running (max_sessions); one more turned away");
    return kBoardFull;
  }
  if (request.result == session::FolderRequest::Result::Failed) return not_set_up(applicant, request.fault);
  const fs::path folder = request.folder.path();
  if (program == "appgen") copy_screens(at.art_dir(), folder);

  const std::string binary = (at.bindir / program).string();
  std::vector<std::string> words{binary};
  if (drop_file) {
    words.push_back("-D");
    words.push_back(fs::absolute(*drop_file).string());
  }

  const pid_t launcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    log_line(std::string("fork: ") + std::strerror(errno));
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    session::remove_if_unanswered(folder);
    return not_set_up(applicant, "cannot start " + binary);
  }
  if (child == 0) {
    // The program ends as a hang-up would if the launcher is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (::getppid() != launcher) ::_exit(129);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    const std::string why = binary + ": " + std::strerror(errno) + "\n";
    write_all(STDERR_FILENO, "vexl-session: " + why);
    ::_exit(127);
  }
  g_child = child;
  struct sigaction sa {};
  sa.sa_handler = forward;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kForwarded) ::sigaction(sig, &sa, nullptr);
  // Ctrl-C, Ctrl-\ and Ctrl-Z reach the program from the terminal itself.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kLeftToTheProgram) ::sigaction(sig, &ignore, nullptr);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);

  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(child, &status, WUNTRACED);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    if (WIFSTOPPED(status)) {
      // Ctrl-Z: the launcher stops with the program, so that a shell that
      // started it gets its terminal back; on `fg` both go on.
      ::raise(SIGSTOP);
      ::kill(child, SIGCONT);
      continue;
    }
    break;
  }
  g_child = 0;

  session::remove_if_unanswered(folder);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !settings.notify.empty()) {
    if (const auto report = session::read_session_folder(folder);
        report && !report->file.empty() &&
        (report->state == session::FolderReport::State::Finished ||
         report->state == session::FolderReport::State::Request))
      notify(settings.notify, report->file);
  }
  if (WIFSIGNALED(status)) {
    // The program's end by a signal is the launcher's too (129 for a
    // hang-up in the shell).
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    request.folder.release();
    ::raise(sig);
    return 128 + sig;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The program needs its controlling terminal (it opens /dev/tty), not only
// standard streams on a terminal: `su -c` starts its command in a session
// of its own, without one.
bool on_a_terminal(std::string_view program) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) ::close(tty);
  if (tty >= 0 && ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0) return true;
  tell_caller(std::string(program) + " needs a terminal (ssh -t)");
  return false;
}

// --- As a login shell ---------------------------------------------------------------

int run_as_login_shell(const session::Installation& at) {
  const Applicant applicant = terminal_applicant();
  Settings settings;
  int status = 0;
  if (!read_settings_or_tell(at, applicant, settings, status)) return status;
  const uid_t me = ::getuid();
  std::vector<std::string_view> mine;
  for (std::string_view program : {"appgen", "reqgen"}) {
    struct stat info {};
    if (::stat(settings.spool(program).c_str(), &info) == 0 && info.st_uid == me) mine.push_back(program);
  }
  if (mine.size() != 1) {
    return not_set_up(applicant, "as a login shell: uid " + std::to_string(me) + " owns " +
                                     (mine.empty() ? "neither spool" : "both spools") + " (appgen_spool " +
                                     settings.appgen_spool.string() + ", reqgen_spool " +
                                     settings.reqgen_spool.string() + "); each account owns one");
  }
  if (!on_a_terminal(mine[0])) return kNoTerminal;
  return run_session(at, settings, mine[0], std::nullopt, applicant);
}

// --- For the group --------------------------------------------------------------------

int list(const session::Installation& at, const std::vector<std::string_view>& programs) {
  const session::SettingsRead read = session::read_settings(at.settings_file());
  if (read.fault) {
    tell_caller(*read.fault);
    return kNotSetUp;
  }
  int status = 0;
  std::vector<fs::path> spools;
  for (std::string_view program : programs) {
    const fs::path& spool = read.settings.spool(program);
    if (std::find(spools.begin(), spools.end(), spool) != spools.end()) continue;
    spools.push_back(spool);
    struct stat info {};
    if (::stat(spool.c_str(), &info) != 0) {
      tell_caller(std::string(program) + "_spool " + spool.string() + ": " + std::strerror(errno));
      status = 1;
      continue;
    }
    if (::getuid() != 0 && ::getuid() != info.st_uid) {
      tell_caller("list: " + spool.string() + " is read by root or its owner (uid " + std::to_string(info.st_uid) + ")");
      status = 1;
      continue;
    }
    for (const fs::path& folder : session::session_folders(spool)) {
      const auto report = session::read_session_folder(folder);
      if (report && std::find(programs.begin(), programs.end(), report->program) != programs.end())
        std::cout << session::list_line(*report, folder) << '\n';
    }
  }
  std::cout.flush();
  return status;
}

int show(const fs::path& path) {
  const fs::path file = session::file_to_show(path);
  if (file.empty()) {
    tell_caller("show: " + path.string() + " is no application or request, nor a session folder that holds one");
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    tell_caller("show: " + file.string() + ": " + std::strerror(errno));
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string text = session::cp437_text_as_utf8(bytes);
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::cout << text << std::flush;
  return 0;
}

int setting(const session::Installation& at, std::string_view key) {
  const session::SettingsRead read = session::read_settings(at.settings_file());
  if (read.fault) {
    tell_caller(*read.fault);
    return kNotSetUp;
  }
  const auto value = session::setting_text(read.settings, key);
  if (!value) {
    tell_caller("setting: no setting " + std::string(key));
    return kUsage;
  }
  std::cout << *value << '\n' << std::flush;
  return 0;
}

int usage() {
  std::cerr << "usage: vexl-session appgen|reqgen, --door, list, show or setting (vexl-session --help)" << std::endl;
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  ::openlog("vexl-session", LOG_PID, LOG_USER);
  const session::Installation at = session::this_installation();
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const bool login_shell = argc < 1 || argv[0][0] == '-' || args.empty() || args[0] == "-c";
  if (login_shell) return run_as_login_shell(at);
  if (session::is_setup_command(args[0])) return session::run_setup_command(at, args);

  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsageText << std::flush;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "vexl-session (VExL) " << VEXL_VERSION << '\n' << std::flush;
    return 0;
  }
  if (args.size() == 1 && is_program(args[0])) {
    if (!on_a_terminal(args[0])) return kNoTerminal;
    const Applicant applicant = terminal_applicant();
    Settings settings;
    int status = 0;
    if (!read_settings_or_tell(at, applicant, settings, status)) return status;
    return run_session(at, settings, args[0], std::nullopt, applicant);
  }
  if ((args.size() == 2 || args.size() == 3) && args[0] == "--door" && is_program(args[1])) {
    std::optional<fs::path> drop_file;
    Applicant applicant;
    if (args.size() == 3) {
      drop_file = fs::path(args[2]);
      applicant = door_applicant(*drop_file);
    } else {
      if (!on_a_terminal(args[1])) return kNoTerminal;
      applicant = terminal_applicant();
    }
    Settings settings;
    int status = 0;
    if (!read_settings_or_tell(at, applicant, settings, status)) return status;
    return run_session(at, settings, args[1], drop_file, applicant);
  }
  if (!args.empty() && args[0] == "list" && args.size() <= 2) {
    if (args.size() == 2 && !is_program(args[1])) return usage();
    if (args.size() == 2) return list(at, {args[1]});
    return list(at, {"appgen", "reqgen"});
  }
  if (args.size() == 2 && args[0] == "show") return show(fs::path(args[1]));
  if (args.size() == 2 && args[0] == "setting") return setting(at, args[1]);
  return usage();
}
