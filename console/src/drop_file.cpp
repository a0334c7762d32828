// The DOOR32.SYS reader.
#include "console/drop_file.h"

#include <fcntl.h>
#include <strings.h>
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

Outcome<DropFile> parse_drop_file(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < kLinesRead) {
    return Outcome<DropFile>::failure("has " + std::to_string(lines.size()) + " lines, a DOOR32.SYS file has 11");
  }
  DropFile drop;
  const std::optional<long> type = number(lines[0], 0, 2);
  if (!type) {
    return Outcome<DropFile>::failure("line 1: comm type " + quoted(lines[0]) + " is not 0 (local), 1 (serial) or 2 (telnet)");
  }
  drop.comm_type = static_cast<CommType>(*type);
  if (drop.comm_type == CommType::Serial) {
    return Outcome<DropFile>::failure(
        "line 1: comm type 1 (serial) is not supported; run the door on a telnet socket or locally");
  }
  drop.software = std::string(trim(lines[3]));
  if (drop.comm_type == CommType::Local) {
    // Read only for a host that names a socket there all the same.
    if (host_is_wwiv(drop)) drop.handle = static_cast<int>(number(lines[1], -1, 1 << 30).value_or(-1));
  } else {
    const std::optional<long> handle = number(lines[1], -1, 1 << 30);
    if (!handle) {
      return Outcome<DropFile>::failure("line 2: socket handle " + quoted(lines[1]) + " is not a number");
    }
    if (*handle < 0) {
      return Outcome<DropFile>::failure("line 2: socket handle " + std::to_string(*handle) +
                                        ": this BBS passes no socket; set the door up as a stdio door, without -D");
    }
    drop.handle = static_cast<int>(*handle);
  }
  const bool seconds = host_is_wwiv(drop);
  const std::optional<long> left = number(lines[8], 0, seconds ? kMaxMinutes * 60 : kMaxMinutes);
  if (!left) {
    return Outcome<DropFile>::failure("line 9: " + std::string(seconds ? "seconds" : "minutes") + " left " +
                                      quoted(lines[8]) + " is not a number of " + (seconds ? "seconds" : "minutes"));
  }
  drop.seconds_left = seconds ? *left : *left * 60;
  const std::optional<long> emulation = number(lines[9], 0, 4);
  if (!emulation) {
    return Outcome<DropFile>::failure("line 10: emulation " + quoted(lines[9]) + " is not 0 to 4");
  }
  drop.emulation = static_cast<Emulation>(*emulation);
  return drop;
}

bool host_relays_socket(const DropFile& drop) {
  // "Synchronet BBS for Linux Version 3.22a": its socket doors get a
  // 127.0.0.1 connection to its own relay, which strips the caller's telnet
  // and escapes the door's output itself.
  constexpr std::string_view kRelayingHost = "synchronet";
  return strncasecmp(drop.software.c_str(), kRelayingHost.data(), kRelayingHost.size()) == 0;
}

bool host_is_wwiv(const DropFile& drop) {
  // "WWIV 5.9.0"
  constexpr std::string_view kWwiv = "wwiv";
  return strncasecmp(drop.software.c_str(), kWwiv.data(), kWwiv.size()) == 0 &&
         (drop.software.size() == kWwiv.size() || drop.software[kWwiv.size()] == ' ');
}

bool may_be_socket_door(const DropFile& drop) {
  return drop.comm_type == CommType::Local && host_is_wwiv(drop) && drop.handle >= 0;
}

Outcome<DropFile> read_drop_file(const std::string& path) {
  // Non-blocking, so that a FIFO named by mistake cannot hang the door.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return Outcome<DropFile>::failure(std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Outcome<DropFile>::failure("not a regular file");
  }
  std::string text;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Outcome<DropFile>::failure(std::strerror(error));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxDropFile) {
      ::close(fd);
      return Outcome<DropFile>::failure("is larger than " + std::to_string(kMaxDropFile) + " bytes, no DOOR32.SYS file");
    }
  }
  ::close(fd);
  return parse_drop_file(text);
}

}  // namespace console
