#include "session/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/exit_status.h"
#include "session/session_folder.h"
#include "session/sysop_log.h"

namespace session {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotSetUpText = "This service is not set up yet; please tell the sysop.";
constexpr std::string_view kBoardFullText = "The board is full; try again in a few minutes.";

int not_set_up(const Caller& caller, const std::string& why) {
  caller.tell(kNotSetUpText);
  log_line(why);
  return exit_status::not_set_up;
}

// A spool the run may use: an existing folder this account can write.
console::Outcome<void> usable_spool(const fs::path& spool, std::string_view program) {
  struct stat info {};
  const std::string key = std::string(program) + "_spool " + spool.string();
  if (::stat(spool.c_str(), &info) != 0) return console::Outcome<void>::failure(key + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return console::Outcome<void>::failure(key + ": not a folder");
  if (::access(spool.c_str(), W_OK | X_OK) != 0)
    return console::Outcome<void>::failure(key + ": " + std::strerror(errno) + " for this account");
  return console::Outcome<void>::done();
}

// Copies the sysop's screen files into the folder, each mode 0600; a
// screen the sysop has not put there is skipped (appgen then shows none).
void copy_screens(const fs::path& from, const fs::path& folder) {
  for (const std::string_view name : kScreenFiles) {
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

// --- Signals --------------------------------------------------------------------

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

// The hang-ups held from here on wait until the program can take them (or
// the run ends before one starts): the folder is never left half made.
sigset_t hold_hang_ups() {
  sigset_t forwarded, old_mask;
  sigemptyset(&forwarded);
  for (int sig : kForwarded) sigaddset(&forwarded, sig);
  ::sigprocmask(SIG_BLOCK, &forwarded, &old_mask);
  return old_mask;
}

// From the program's start: hang-ups and stops go on to it, the
// terminal's own signals reach it from the terminal, and the held ones
// are let through.
void pass_signals_to(pid_t child, const sigset_t& old_mask) {
  g_child = child;
  struct sigaction sa {};
  sa.sa_handler = forward;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kForwarded) ::sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kLeftToTheProgram) ::sigaction(sig, &ignore, nullptr);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

// Ends the launcher as `sig` would have, had it not been caught (129 for a
// hang-up in the shell).
[[noreturn]] void end_by_signal(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// --- The program ------------------------------------------------------------------

// Starts the program in the folder, as a child that ends as a hang-up
// would if the launcher is killed.
console::Outcome<pid_t> spawn(const std::vector<std::string>& words, const fs::path& folder, const sigset_t& old_mask) {
  const pid_t launcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return console::Outcome<pid_t>::failure(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (::getppid() != launcher) ::_exit(129);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    const std::string why = words[0] + ": " + std::strerror(errno) + "\n";
    write_all(STDERR_FILENO, "vexl-session: " + why);
    ::_exit(127);
  }
  return child;
}

// Waits for the program's end. Ctrl-Z: the launcher stops with the
// program, so that a shell that started it gets its terminal back; on `fg`
// both go on.
int wait_for(pid_t child) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(child, &status, WUNTRACED);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    if (WIFSTOPPED(status)) {
      ::raise(SIGSTOP);
      ::kill(child, SIGCONT);
      continue;
    }
    break;
  }
  g_child = 0;
  return status;
}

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

// After the program: the folder removed when no answer came, notify for a
// finished file.
void close_the_run(const Settings& settings, const fs::path& folder, int status) {
  remove_if_unanswered(folder);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !settings.notify.empty()) {
    if (const auto report = read_session_folder(folder);
        report && !report->file.empty() &&
        (report->state == FolderReport::State::Finished || report->state == FolderReport::State::Request))
      notify(settings.notify, report->file);
  }
}

}  // namespace

bool on_a_terminal(std::string_view program) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) ::close(tty);
  if (tty >= 0 && ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0) return true;
  tell_caller(std::string(program) + " needs a terminal (ssh -t)");
  return false;
}

int run_program(const Installation& at, const RunRequest& request) {
  const Caller& caller = request.caller;
  const SettingsRead settings = read_settings(at.settings_file());
  if (!settings) return not_set_up(caller, settings.why());
  ::umask(077);
  const sigset_t old_mask = hold_hang_ups();
  const std::string_view program = request.program;
  const fs::path& spool = settings->spool(program);
  if (const auto usable = usable_spool(spool, program); !usable) return not_set_up(caller, usable.why());
  FolderRequest held = make_session_folder(spool, program, settings->max_sessions);
  if (!held && held.why().full) {
    caller.tell(kBoardFullText);
    log_line(std::string(program) + ": " + std::to_string(settings->max_sessions) +
             " sessions already running (max_sessions); one more turned away");
    return exit_status::board_full;
  }
  if (!held) return not_set_up(caller, held.why().fault);
  const fs::path folder = held->path();
  if (program == "appgen") copy_screens(at.art_dir(), folder);

  const std::string binary = (at.bindir / program).string();
  std::vector<std::string> words{binary};
  if (request.drop_file) {
    words.push_back("-D");
    words.push_back(fs::absolute(*request.drop_file).string());
  }
  const console::Outcome<pid_t> child = spawn(words, folder, old_mask);
  if (!child) {
    log_line(child.why());
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    remove_if_unanswered(folder);
    return not_set_up(caller, "cannot start " + binary);
  }
  pass_signals_to(*child, old_mask);
  const int status = wait_for(*child);
  close_the_run(*settings, folder, status);
  if (WIFSIGNALED(status)) {
    // The program's end by a signal is the launcher's too.
    held->release();
    end_by_signal(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : exit_status::not_set_up;
}

int run_as_login_shell(const Installation& at) {
  const Caller caller = Caller::on_the_terminal();
  const SettingsRead settings = read_settings(at.settings_file());
  if (!settings) return not_set_up(caller, settings.why());
  const uid_t me = ::getuid();
  std::vector<std::string_view> mine;
  for (std::string_view program : {"appgen", "reqgen"}) {
    struct stat info {};
    if (::stat(settings->spool(program).c_str(), &info) == 0 && info.st_uid == me) mine.push_back(program);
  }
  if (mine.size() != 1) {
    return not_set_up(caller, "as a login shell: uid " + std::to_string(me) + " owns " +
                                  (mine.empty() ? "neither spool" : "both spools") + " (appgen_spool " +
                                  settings->appgen_spool.string() + ", reqgen_spool " +
                                  settings->reqgen_spool.string() + "); each account owns one");
  }
  if (!on_a_terminal(mine[0])) return exit_status::no_terminal;
  return run_program(at, RunRequest{.program = mine[0], .drop_file = std::nullopt, .caller = caller});
}

}  // namespace session
