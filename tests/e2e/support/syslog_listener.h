// A system log of the test's own: a datagram socket in a scratch folder,
// and the command line that runs a command with that socket as its
// /dev/log, in a mount namespace of its own (the rest of /dev bound in as
// it is), so that what the command logs through syslog(3) comes here and
// nowhere else. Needs root (unshare -m).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace e2e {

// One message as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss IDENT[PID]: TEXT".
struct LogMessage {
  int facility = -1;
  int severity = -1;
  std::string ident;
  std::string text;
};

inline LogMessage parse_log_message(const std::string& raw) {
  LogMessage m;
  const auto close = raw.find('>');
  if (raw.empty() || raw[0] != '<' || close == std::string::npos) return m;
  const int priority = std::stoi(raw.substr(1, close - 1));
  m.facility = priority >> 3;
  m.severity = priority & 7;
  // The time stamp is 15 characters and a blank.
  const std::string rest = raw.substr(std::min(raw.size(), close + 1 + 16));
  const auto colon = rest.find(": ");
  if (colon == std::string::npos) return m;
  m.ident = rest.substr(0, std::min(rest.find('['), colon));
  m.text = rest.substr(colon + 2);
  while (!m.text.empty() && m.text.back() == '\n') m.text.pop_back();
  return m;
}

class SyslogListener {
 public:
  explicit SyslogListener(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder_ / "log").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    std::filesystem::permissions(folder_ / "log", std::filesystem::perms::all);
    test_support::write_file(folder_ / "with-log", kScript);
    std::filesystem::permissions(folder_ / "with-log", std::filesystem::perms::owner_all);
  }
  ~SyslogListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  SyslogListener(const SyslogListener&) = delete;
  SyslogListener& operator=(const SyslogListener&) = delete;

  bool ready() const { return fd_ >= 0; }

  // `command` (a shell command line) with this listener as its /dev/log.
  std::string wrap(const std::string& command) const {
    return "/usr/bin/unshare -m '" + (folder_ / "with-log").string() + "' '" + folder_.string() + "' /bin/sh -c '" +
           escaped(command) + "'";
  }

  // The messages that have come, waiting up to `ms` for one whose text
  // holds `until` ("" waits for nothing more).
  std::vector<LogMessage> messages(const std::string& until = "", int ms = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      drain(0);
      if (until.empty() || holds(until)) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      drain(static_cast<int>(left.count()));
    }
    return got_;
  }
  // Every text, one a line, for a failure's message.
  std::string texts() const {
    std::string all;
    for (const LogMessage& m : got_) all += m.text + "\n";
    return all;
  }

 private:
  static std::string escaped(const std::string& command) {
    std::string out;
    for (char c : command) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
  }
  bool holds(const std::string& text) const {
    for (const LogMessage& m : got_)
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }
  void drain(int ms) {
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got_.push_back(parse_log_message(std::string(buffer, static_cast<std::size_t>(n))));
      ms = 0;
    }
  }

  // A private /dev: a tmpfs with every entry of the real one bound in, and
  // the listener's socket as its log.
  static constexpr const char* kScript =
      "#!/bin/sh\n"
      "set -e\n"
      "dir=$1; shift\n"
      "mount --make-rprivate /\n"
      "d=$dir/dev\n"
      "mkdir -p \"$d\"\n"
      "mount -t tmpfs -o mode=755 tmpfs \"$d\"\n"
      "for e in /dev/* /dev/.[!.]*; do\n"
      "  [ -e \"$e\" ] || [ -L \"$e\" ] || continue\n"
      "  n=${e#/dev/}\n"
      "  [ \"$n\" = log ] && continue\n"
      "  if [ -L \"$e\" ]; then cp -P \"$e\" \"$d/$n\"\n"
      "  elif [ -d \"$e\" ]; then mkdir \"$d/$n\"; mount --rbind \"$e\" \"$d/$n\"\n"
      "  else : > \"$d/$n\"; mount --bind \"$e\" \"$d/$n\"; fi\n"
      "done\n"
      ": > \"$d/log\"\n"
      "mount --bind \"$dir/log\" \"$d/log\"\n"
      "mount --move \"$d\" /dev\n"
      "exec \"$@\"\n";

  std::filesystem::path folder_;
  int fd_ = -1;
  std::vector<LogMessage> got_;
};

}  // namespace e2e
