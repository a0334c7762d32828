// The DOOR32.SYS reader and the check of the socket it names.
#include "drop_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace console {
namespace {

// A drop file is a few hundred bytes; anything past this is no drop file.
constexpr std::size_t kMaxDropFile = 4096;
// Lines 1 to 10 are needed; line 11, the node, is not read.
constexpr std::size_t kLinesRead = 10;
// A day and more is no limit a board sets; it is taken as it is up to this.
constexpr long kMaxMinutes = 100'000'000;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole line as a decimal number within [low, high].
std::optional<long> number(std::string_view line, long low, long high) {
  line = trim(line);
  long value = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (line.empty() || ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string quoted(std::string_view line) {
  std::string out = "\"";
  for (const char ch : line.substr(0, 40)) {
    const auto byte = static_cast<unsigned char>(ch);
    out += (byte >= 0x20 && byte < 0x7F) ? ch : '?';
  }
  return out + (line.size() > 40 ? "...\"" : "\"");
}

}  // namespace

std::optional<DropFile> parse_drop_file(std::string_view text, std::string& error) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < kLinesRead) {
    error = "has " + std::to_string(lines.size()) + " lines, a DOOR32.SYS file has 11";
    return std::nullopt;
  }
  DropFile drop;
  const std::optional<long> type = number(lines[0], 0, 2);
  if (!type) {
    error = "line 1: comm type " + quoted(lines[0]) + " is not 0 (local), 1 (serial) or 2 (telnet)";
    return std::nullopt;
  }
  drop.comm_type = static_cast<CommType>(*type);
  if (drop.comm_type == CommType::Serial) {
    error = "line 1: comm type 1 (serial) is not supported; run the door on a telnet socket or locally";
    return std::nullopt;
  }
  if (drop.comm_type == CommType::Telnet) {
    const std::optional<long> handle = number(lines[1], -1, 1 << 30);
    if (!handle) {
      error = "line 2: socket handle " + quoted(lines[1]) + " is not a number";
      return std::nullopt;
    }
    if (*handle < 0) {
      error = "line 2: socket handle " + std::to_string(*handle) +
              ": this BBS passes no socket; set the door up as a stdio door, without -D";
      return std::nullopt;
    }
    drop.handle = static_cast<int>(*handle);
  }
  const std::optional<long> minutes = number(lines[8], 0, kMaxMinutes);
  if (!minutes) {
    error = "line 9: minutes left " + quoted(lines[8]) + " is not a number of minutes";
    return std::nullopt;
  }
  drop.minutes_left = *minutes;
  const std::optional<long> emulation = number(lines[9], 0, 4);
  if (!emulation) {
    error = "line 10: emulation " + quoted(lines[9]) + " is not 0 to 4";
    return std::nullopt;
  }
  drop.emulation = static_cast<int>(*emulation);
  return drop;
}

std::optional<DropFile> read_drop_file(const std::string& path, std::string& error) {
  // Non-blocking, so that a FIFO named by mistake cannot hang the door.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "not a regular file";
    return std::nullopt;
  }
  std::string text;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxDropFile) {
      ::close(fd);
      error = "is larger than " + std::to_string(kMaxDropFile) + " bytes, no DOOR32.SYS file";
      return std::nullopt;
    }
  }
  ::close(fd);
  return parse_drop_file(text, error);
}

bool check_door_socket(int fd, std::string& error) {
  const std::string which = "line 2: descriptor " + std::to_string(fd);
  if (::fcntl(fd, F_GETFD) == -1) {
    error = which + " is not open (a stdio door is started without -D)";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    error = which + " is not a socket (a stdio door is started without -D)";
    return false;
  }
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    error = which + " is not a stream socket";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    error = which + " is not a connected socket: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace console
