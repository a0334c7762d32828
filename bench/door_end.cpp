// What a door's end costs, and what it saves: the console demo on a
// pseudo-terminal of this program's, run as a stdio door (VEXL_IDLE_MINUTES
// set: the end waits for the terminal's answer to a cursor position report)
// and as a program of its own terminal (no such wait), ended by a key.
//
//   bench_door_end [RUNS]
//
// Two readers of the pseudo-terminal's master, both of which answer the
// device attributes and the cursor position report as a terminal does:
// - one that reads everything at once until the end of file, as a terminal
//   does: the time from the key to the program's exit;
// - one that passes on at most 64 bytes a millisecond and stops reading
//   the moment the program has exited, as WWIV's stdio doors do: how many
//   of the bytes written after the key it never got.
// Medians of RUNS runs each (21 by default).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double key_to_exit_ms = 0;
  std::size_t after_key = 0;  // bytes got after the key, before the reader stopped
};

// The terminal's answers to the questions in `out` from `looked_at` on,
// each answered once.
std::string answers(const std::string& out, std::size_t& looked_at) {
  struct Question {
    const char* asked;
    const char* answer;
  };
  constexpr Question kQuestions[] = {{"\x1b[c", "\x1b[?62c"}, {"\x1b[>c", "\x1b[>41;390;0c"}, {"\x1b[6n", "\x1b[25;1R"}};
  std::string reply;
  for (std::size_t at = out.find("\x1b[", looked_at); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    for (const Question& q : kQuestions) {
      const std::string asked = q.asked;
      if (out.compare(at, asked.size(), asked) != 0) continue;
      reply += q.answer;
      looked_at = at + asked.size();
    }
  }
  // A question cut at the end is looked at again with its rest.
  looked_at = std::max(looked_at, out.size() > 3 ? out.size() - 3 : 0);
  return reply;
}

Run run_once(bool door, bool stops_at_exit) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::exit(3);
  const std::string slave = ::ptsname(master);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);
    if (fd < 0) std::_Exit(126);
    ::ioctl(fd, TIOCSWINSZ, &ws);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("COLORTERM");
    if (door) ::setenv("VEXL_IDLE_MINUTES", "30", 1);
    else ::unsetenv("VEXL_IDLE_MINUTES");
    ::execl(CONSOLE_DEMO_BIN, CONSOLE_DEMO_BIN, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  std::string out;
  std::size_t looked_at = 0;
  std::size_t at_key = 0;
  Clock::time_point key_time{};
  bool key_sent = false;
  int status = 0;
  bool exited = false;
  for (;;) {
    if (stops_at_exit && key_sent && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(master, buf, stops_at_exit && key_sent ? 64 : sizeof buf);
    if (n <= 0) break;  // the slave closed: the end of file
    out.append(buf, static_cast<std::size_t>(n));
    const std::string reply = answers(out, looked_at);
    if (!reply.empty() && ::write(master, reply.data(), reply.size()) < 0) break;
    if (!key_sent && out.find("Press a key:") != std::string::npos) {
      ::usleep(20'000);  // the picture's last bytes
      for (pollfd more{master, POLLIN, 0}; ::poll(&more, 1, 0) > 0;) {
        const ssize_t m = ::read(master, buf, sizeof buf);
        if (m <= 0) break;
        out.append(buf, static_cast<std::size_t>(m));
      }
      at_key = out.size();
      key_time = Clock::now();
      key_sent = ::write(master, "q", 1) == 1;
    }
    if (stops_at_exit && key_sent) ::usleep(1000);
  }
  if (!exited) ::waitpid(pid, &status, 0);
  const auto exit_time = Clock::now();
  ::close(master);
  Run r;
  r.key_to_exit_ms = std::chrono::duration<double, std::milli>(exit_time - key_time).count();
  r.after_key = out.size() - at_key;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::printf("| The end of the console demo, key to exit (median of %d) | Measured |\n|---|---|\n", runs);
  for (const bool door : {false, true}) {
    std::vector<double> times, whole, got;
    for (int i = 0; i < runs; ++i) {
      const Run full = run_once(door, false);
      times.push_back(full.key_to_exit_ms);
      whole.push_back(static_cast<double>(full.after_key));
      got.push_back(static_cast<double>(run_once(door, true).after_key));
    }
    const char* what = door ? "as a stdio door (waits for the terminal's answer)" : "on a terminal of its own";
    std::printf("| %s, a reader that keeps reading | %.2f ms |\n", what, median(times));
    std::printf("| %s, a reader that stops at exit: bytes after the key | %.0f of %.0f (%.0f lost) |\n", what,
                median(got), median(whole), median(whole) - median(got));
  }
  return 0;
}
