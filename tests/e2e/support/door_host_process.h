// The test BBS (door_host) as a process of the test: started in a folder with
// its own arguments and a door's command line, its port read from the first
// line it prints; killed if still there at the end, after `grace_ms` for it
// to end by itself (a door behind the launcher still writes its files after
// the caller has gone).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class DoorHostProcess {
 public:
  DoorHostProcess(const std::filesystem::path& dir, const std::vector<std::string>& host_args,
                  const std::vector<std::string>& door, int grace_ms = 0)
      : grace_ms_(grace_ms) {
    std::vector<std::string> args = {DOOR_HOST_BIN};
    args.insert(args.end(), host_args.begin(), host_args.end());
    args.push_back("--");
    args.insert(args.end(), door.begin(), door.end());
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line is the port.
    std::string line;
    const auto end = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    pollfd p{out[0], POLLIN, 0};
    char ch = 0;
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, ms_left(end)) > 0 && ::read(out[0], &ch, 1) == 1)
      line += ch;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~DoorHostProcess() {
    if (pid_ > 0 && !wait_exit(grace_ms_)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  DoorHostProcess(const DoorHostProcess&) = delete;
  DoorHostProcess& operator=(const DoorHostProcess&) = delete;

  int port() const { return port_; }
  // Whether the host ended within `ms`.
  bool wait_exit(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!reaped_) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
      else if (ms_left(end) == 0) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kStartTimeoutMs = 10000;
  static int ms_left(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
  }

  int grace_ms_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int port_ = 0;
};

}  // namespace e2e
