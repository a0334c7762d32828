#include "session/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/log_line.h"
#include "session/exit_status.h"
#include "session/run_slots.h"
#include "session/session_folder.h"
#include "session/sysop_log.h"

namespace session {
namespace {

namespace fs = std::filesystem;

// --- The visit as the sysop's log and the report name it ----------------------------

const char* way_text(WayIn way) {
  switch (way) {
    case WayIn::Terminal: return "terminal";
    case WayIn::Ssh: return "ssh";
    case WayIn::Web: return "web";
    case WayIn::SocketDoor: return "door";
    case WayIn::StdioDoor: return "stdio door";
  }
  return "";
}

// "appgen from 203.0.113.9 (ssh)": who a line of the log is about.
std::string visitor(const RunRequest& r) {
  return std::string(r.program) + " from " + (r.address.empty() ? "an unknown address" : r.address) + " (" +
         way_text(r.way) + ")";
}

// How a visit ended, for the log and the report descriptor.
struct End {
  std::string_view word;  // finished, broken-off, no-answers, idle, time-up, ...
  bool saved = false;     // a file with answers is in the folder
};

std::string utc_now() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void report(const RunRequest& r, const End& end, const fs::path& folder = {}) {
  if (r.report_fd < 0) return;
  std::string line = "end=" + std::string(end.word) + " saved=" + (end.saved ? "yes" : "no") + " at=" + utc_now();
  if (end.saved) line += " folder=" + folder.string();
  write_all(r.report_fd, line + "\n");
  ::close(r.report_fd);
}

int not_set_up(const RunRequest& r, const std::string& why) {
  r.caller.tell(kNotSetUpText);
  log_line(visitor(r) + ": not set up: " + why);
  report(r, {.word = "not-set-up", .saved = false});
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
// screen the sysop has not put there is skipped (appgen then shows none),
// and so is one that cannot be written whole (a full disk): no part of a
// screen is left to show.
void copy_screens(const RunRequest& r, const fs::path& from, const fs::path& folder) {
  for (const std::string_view name : kScreenFiles) {
    std::ifstream in(from / name, std::ios::binary);
    if (!in) continue;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fs::path to = folder / name;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      log_line(visitor(r) + ": " + to.string() + ": " + std::strerror(errno));
      continue;
    }
    std::string_view left = bytes;
    int error = 0;
    while (!left.empty()) {
      const ssize_t n = ::write(fd, left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : ENOSPC;
        break;
      }
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(to.c_str());
      log_line(visitor(r) + ": " + to.string() + " not copied: " + std::strerror(error));
    }
  }
}

// --- Signals --------------------------------------------------------------------

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_hung_up = 0;  // a hang-up or stop came to the launcher

// A hang-up or a stop sent to the launcher goes on to the program, which
// ends as it would have (answers kept); a stopped program is continued to
// take it.
void forward(int sig) {
  g_hung_up = 1;
  const pid_t child = g_child;
  if (child > 0) {
    ::kill(child, sig);
    ::kill(child, SIGCONT);
  }
}

// Only there so that the wait wakes when the program stops or ends.
void child_changed(int) {}

constexpr int kForwarded[] = {SIGHUP, SIGTERM};
// What the terminal sends the whole foreground group: the program's to act
// on. Ctrl-Z in particular: the launcher stops only once the program has
// put the terminal back and stopped (below), never before it, or the shell
// would take the terminal back from under a program still leaving raw mode.
constexpr int kLeftToTheProgram[] = {SIGINT, SIGQUIT, SIGTSTP};

// The hang-ups held from here on wait until the program can take them (or
// the run ends before one starts): the folder is never left half made.
// SIGCHLD is held too, and let through only while the launcher waits.
sigset_t hold_hang_ups() {
  sigset_t held, old_mask;
  sigemptyset(&held);
  for (int sig : kForwarded) sigaddset(&held, sig);
  sigaddset(&held, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &held, &old_mask);
  return old_mask;
}

// From the program's start: hang-ups and stops go on to it, the
// terminal's own signals reach it from the terminal, and the held
// hang-ups are let through.
void pass_signals_to(pid_t child, const sigset_t& old_mask) {
  g_child = child;
  struct sigaction sa {};
  sa.sa_handler = forward;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kForwarded) ::sigaction(sig, &sa, nullptr);
  struct sigaction changed {};
  changed.sa_handler = child_changed;
  sigemptyset(&changed.sa_mask);
  ::sigaction(SIGCHLD, &changed, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kLeftToTheProgram) ::sigaction(sig, &ignore, nullptr);
  sigset_t mask = old_mask;
  sigaddset(&mask, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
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

struct Started {
  pid_t pid = -1;
  int err = -1;  // the read end of the program's standard error
};

// Starts the program in the folder, its standard error into a pipe of the
// launcher's, as a child that ends as a hang-up would if the launcher is
// killed.
console::Outcome<Started> spawn(const std::vector<std::string>& words, const fs::path& folder,
                                const sigset_t& old_mask) {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return console::Outcome<Started>::failure(std::string("pipe: ") + std::strerror(errno));
  const pid_t launcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(err[0]);
    ::close(err[1]);
    return console::Outcome<Started>::failure(std::string("fork: ") + std::strerror(error));
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (::getppid() != launcher) ::_exit(129);
    ::dup2(err[1], STDERR_FILENO);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    write_all(STDERR_FILENO, words[0] + ": " + std::strerror(errno) + "\n");
    ::_exit(127);
  }
  ::close(err[1]);
  return Started{.pid = child, .err = err[0]};
}

// The program's lines on standard error, each into the sysop's log; the
// console's note of why the device ended the run is kept for the end.
class ProgramLines {
 public:
  explicit ProgramLines(const RunRequest& r) : r_(r) {}

  void take(std::string_view bytes) {
    pending_.append(bytes);
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      line(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
  }
  void finish() {
    if (!pending_.empty()) line(pending_);
    pending_.clear();
  }
  std::string_view device_end() const { return device_end_; }

 private:
  void line(std::string text) {
    const std::string own = std::string(r_.program) + ": ";
    if (text == own + std::string(console::kIdleEndNote)) device_end_ = "idle";
    if (text == own + std::string(console::kTimeUpNote)) device_end_ = "time-up";
    if (text.starts_with(own)) text.erase(0, own.size());
    log_line(visitor(r_) + ": " + text, device_end_.empty() ? LogLevel::Error : LogLevel::Info);
  }

  const RunRequest& r_;
  std::string pending_;
  std::string_view device_end_;
};

// Reads the program's standard error until it ends, and waits for its end.
// Ctrl-Z: the launcher stops with the program, so that a shell that
// started it gets its terminal back; on `fg` both go on.
int wait_for(const Started& child, const sigset_t& old_mask, ProgramLines& lines) {
  int status = 0;
  int err = child.err;
  sigset_t waiting = old_mask;
  sigdelset(&waiting, SIGCHLD);
  for (;;) {
    const pid_t got = ::waitpid(child.pid, &status, WNOHANG | WUNTRACED);
    if (got == child.pid && WIFSTOPPED(status)) {
      ::raise(SIGSTOP);
      ::kill(child.pid, SIGCONT);
      continue;
    }
    if (got == child.pid || (got < 0 && errno != EINTR)) break;
    pollfd p{err, POLLIN, 0};
    const int ready = ::ppoll(&p, err >= 0 ? 1 : 0, nullptr, &waiting);
    if (ready > 0 && err >= 0) {
      char buffer[4096];
      const ssize_t n = ::read(err, buffer, sizeof buffer);
      if (n > 0) {
        lines.take(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        ::close(err);
        err = -1;
      }
    }
  }
  g_child = 0;
  // What the program wrote before its end.
  if (err >= 0) {
    ::fcntl(err, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(err, buffer, sizeof buffer)) > 0;)
      lines.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    ::close(err);
  }
  lines.finish();
  return status;
}

// Runs notify with the file's path as its one argument, not through a
// shell, detached (its own session, no terminal, standard streams on
// /dev/null) and waited for by a process of its own, which logs a notify
// that cannot run or fails.
void notify(const std::string& command, const fs::path& file) {
  const pid_t first = ::fork();
  if (first < 0) {
    log_line("notify " + command + ": " + std::strerror(errno));
    return;
  }
  if (first == 0) {
    if (::fork() != 0) ::_exit(0);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    int exec_error[2];
    if (::pipe2(exec_error, O_CLOEXEC) != 0) ::_exit(1);
    const pid_t run = ::fork();
    if (run == 0) {
      // notify starts as a program started afresh would: no signal held
      // or ignored by the launcher.
      for (int sig : {SIGHUP, SIGTERM, SIGCHLD, SIGINT, SIGQUIT, SIGTSTP}) ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      std::string program = command, path = file.string();
      char* argv[] = {program.data(), path.data(), nullptr};
      ::execv(argv[0], argv);
      const int error = errno;
      write_all(exec_error[1], std::string_view(reinterpret_cast<const char*>(&error), sizeof error));
      ::_exit(127);
    }
    ::close(exec_error[1]);
    int error = 0;
    const bool not_run = run > 0 && ::read(exec_error[0], &error, sizeof error) == sizeof error;
    int status = 0;
    while (run > 0 && ::waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    if (run < 0) log_line("notify " + command + ": " + std::strerror(errno));
    else if (not_run) log_line("notify " + command + ": cannot run: " + std::strerror(error));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      log_line("notify " + command + " " + file.string() + ": ended with status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
      log_line("notify " + command + " " + file.string() + ": ended by signal " + std::to_string(WTERMSIG(status)));
    ::_exit(0);
  }
  while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// After the program: the folder removed when no answer came, a request
// that ended early marked so; how the visit ended.
End close_the_run(const RunRequest& r, const fs::path& folder, int status, std::string_view device_end) {
  const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!finished && r.program == "reqgen" && fs::exists(folder / "vexLart.req")) mark_broken_off(folder);
  remove_if_unanswered(folder);
  const std::optional<FolderReport> left = read_session_folder(folder);
  const bool saved = left && !left->file.empty() && left->answers > 0;
  const bool whole = saved && (left->state == FolderReport::State::Finished || left->state == FolderReport::State::Request);
  if (!device_end.empty()) return {.word = device_end, .saved = saved};
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return {.word = "failed", .saved = saved};
  if (WIFSIGNALED(status) && !g_hung_up && WTERMSIG(status) != SIGHUP && WTERMSIG(status) != SIGTERM &&
      WTERMSIG(status) != SIGINT && WTERMSIG(status) != SIGQUIT)
    return {.word = "failed", .saved = saved};  // a crash
  if (whole) return {.word = "finished", .saved = true};
  return {.word = saved ? "broken-off" : "no-answers", .saved = saved};
}

std::string status_text(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

bool on_a_terminal(std::string_view program) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) ::close(tty);
  if (tty >= 0 && ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0) return true;
  tell_caller(std::string(program) + " needs a terminal (ssh -t)");
  return false;
}

int run_program(const Installation& at, const RunRequest& r) {
  if (r.report_fd >= 0) ::fcntl(r.report_fd, F_SETFD, FD_CLOEXEC);
  const SettingsRead settings = read_settings(at.settings_file());
  if (!settings) return not_set_up(r, settings.why());
  ::umask(077);
  const sigset_t old_mask = hold_hang_ups();
  const std::string_view program = r.program;
  const fs::path& spool = settings->spool(program);
  if (const auto usable = usable_spool(spool, program); !usable) return not_set_up(r, usable.why());

  std::optional<SlotRequest> slot;
  slot.emplace(take_slot(settings->run_dir, program, r.address,
                         {.max_sessions = settings->max_sessions, .max_per_address = settings->max_per_address}));
  if (!*slot && (*slot).why().why == SlotRefusal::Why::BoardFull) {
    r.caller.tell(kBoardFullText);
    log_line(visitor(r) + ": turned away: the board is full (max_sessions " + std::to_string(settings->max_sessions) +
                 ")",
             LogLevel::Notice);
    report(r, {.word = "board-full", .saved = false});
    return exit_status::board_full;
  }
  if (!*slot && (*slot).why().why == SlotRefusal::Why::AddressFull) {
    r.caller.tell(kAddressFullText);
    log_line(visitor(r) + ": turned away: too many runs from this address (max_per_address " +
                 std::to_string(settings->max_per_address) + ")",
             LogLevel::Notice);
    report(r, {.word = "address-full", .saved = false});
    return exit_status::board_full;
  }
  if (!*slot) return not_set_up(r, (*slot).why().fault);

  std::optional<FolderRequest> held;
  held.emplace(make_session_folder(spool, program));
  if (!*held) return not_set_up(r, (*held).why());
  const fs::path folder = (*held)->path();
  if (program == "appgen") copy_screens(r, at.art_dir(), folder);

  const std::string binary = (at.bindir / program).string();
  std::vector<std::string> words{binary};
  if (r.drop_file) {
    words.push_back("-D");
    words.push_back(fs::absolute(*r.drop_file).string());
  }
  // The sysop's idle minutes for every way in; whether it is a door.
  ::setenv("VEXL_IDLE_MINUTES", std::to_string(settings->idle_minutes).c_str(), 1);
  ::setenv("VEXL_DOOR", r.way == WayIn::SocketDoor || r.way == WayIn::StdioDoor ? "1" : "0", 1);
  const console::Outcome<Started> child = spawn(words, folder, old_mask);
  if (!child) {
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    remove_if_unanswered(folder);
    return not_set_up(r, "cannot start " + binary + ": " + child.why());
  }
  log_line(visitor(r) + ": started in " + folder.string(), LogLevel::Info);
  pass_signals_to(child->pid, old_mask);
  ProgramLines lines(r);
  const int status = wait_for(*child, old_mask, lines);

  // The run is over: its folder and slot are given up before anything
  // else looks at them.
  held.reset();
  slot.reset();
  const End end = close_the_run(r, folder, status, lines.device_end());
  log_line(visitor(r) + ": end=" + std::string(end.word) + " saved=" + (end.saved ? "yes" : "no") + " " +
               status_text(status) + (end.saved ? " in " + folder.string() : " (folder removed)"),
           LogLevel::Info);
  report(r, end, folder);
  if (end.word == "finished" && !settings->notify.empty()) {
    if (const auto left = read_session_folder(folder); left && !left->file.empty()) notify(settings->notify, left->file);
  }
  // The program's end by a signal is the launcher's too.
  if (WIFSIGNALED(status)) end_by_signal(WTERMSIG(status));
  return WIFEXITED(status) ? WEXITSTATUS(status) : exit_status::not_set_up;
}

std::optional<std::string_view> program_of_this_account(const Settings& settings) {
  const uid_t me = ::getuid();
  std::vector<std::string_view> mine;
  for (std::string_view program : {"appgen", "reqgen"}) {
    struct stat info {};
    if (::stat(settings.spool(program).c_str(), &info) == 0 && info.st_uid == me) mine.push_back(program);
  }
  if (mine.size() != 1) return std::nullopt;
  return mine[0];
}

int run_as_login_shell(const Installation& at, int report_fd) {
  RunRequest r{.program = "vexl-session",
               .way = WayIn::Ssh,
               .drop_file = std::nullopt,
               .caller = Caller::on_the_terminal(),
               .address = ssh_client_address(),
               .report_fd = report_fd};
  if (r.address.empty() && std::getenv("SSH_CONNECTION") == nullptr) r.way = WayIn::Terminal;
  const SettingsRead settings = read_settings(at.settings_file());
  if (!settings) return not_set_up(r, settings.why());
  const std::optional<std::string_view> mine = program_of_this_account(*settings);
  if (!mine) {
    const uid_t me = ::getuid();
    int owned = 0;
    for (std::string_view program : {"appgen", "reqgen"}) {
      struct stat info {};
      if (::stat(settings->spool(program).c_str(), &info) == 0 && info.st_uid == me) ++owned;
    }
    return not_set_up(r, "as a login shell: uid " + std::to_string(me) + " owns " +
                             (owned == 0 ? "neither spool" : "both spools") + " (appgen_spool " +
                             settings->appgen_spool.string() + ", reqgen_spool " + settings->reqgen_spool.string() +
                             "); each account owns one");
  }
  r.program = *mine;
  if (!on_a_terminal(r.program)) return exit_status::no_terminal;
  return run_program(at, r);
}

}  // namespace session
