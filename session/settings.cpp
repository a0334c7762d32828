#include "session/settings.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace session {
namespace {

// Taking off the CR as well lets a file with CR LF ends parse like any other.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The size test keeps a lone quote from matching itself. Quotes that differ or stand at one end
// only stay in the value; blanks inside a pair survive, because trimming came earlier.
std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::optional<long> whole_number(std::string_view value) {
  long n = 0;
  const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (value.empty() || error != std::errc{} || at != value.data() + value.size()) return std::nullopt;
  return n;
}

}  // namespace

SettingsRead parse_settings(std::string_view text, std::string_view file_name) {
  Settings s;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = std::string(file_name) + " line " + std::to_string(number) + ": ";
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      return SettingsRead::failure(where + "not a key=value line");
    }
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = unquoted(trimmed(line.substr(equals + 1)));
    if (key == "appgen_spool" || key == "reqgen_spool" || key == "run_dir") {
      if (value.empty() || value.front() != '/') {
        return SettingsRead::failure(where + std::string(key) + " is not an absolute path");
      }
      (key == "appgen_spool" ? s.appgen_spool : key == "reqgen_spool" ? s.reqgen_spool : s.run_dir) =
          std::filesystem::path(value);
    } else if (key == "max_sessions" || key == "max_per_address") {
      const std::optional<long> n = whole_number(value);
      if (!n || *n < 1) return SettingsRead::failure(where + std::string(key) + " is not a whole number from 1 up");
      (key == "max_sessions" ? s.max_sessions : s.max_per_address) = *n;
    } else if (key == "idle_minutes") {
      const std::optional<long> n = whole_number(value);
      if (!n || (*n != 0 && (*n < 2 || *n > 1440)))
        return SettingsRead::failure(where + "idle_minutes is not 0 (never) or a whole number from 2 to 1440");
      s.idle_minutes = *n;
    } else if (key == "notify") {
      s.notify = std::string(value);
      if (!s.notify.empty() && s.notify.front() != '/') {
        return SettingsRead::failure(where + "notify does not start with an absolute path");
      }
    } else {
      return SettingsRead::failure(where + "unknown setting " + std::string(key));
    }
  }
  return s;
}

SettingsRead read_settings(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return Settings{};
    return SettingsRead::failure(path.string() + ": " + std::strerror(errno));
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_settings(text, path.string());
}

std::optional<std::string> setting_text(const Settings& s, std::string_view key) {
  if (key == "appgen_spool") return s.appgen_spool.string();
  if (key == "reqgen_spool") return s.reqgen_spool.string();
  if (key == "max_sessions") return std::to_string(s.max_sessions);
  if (key == "run_dir") return s.run_dir.string();
  if (key == "max_per_address") return std::to_string(s.max_per_address);
  if (key == "idle_minutes") return std::to_string(s.idle_minutes);
  if (key == "notify") return s.notify;
  return std::nullopt;
}

Installation this_installation() {
  std::error_code error;
  // The kernel's link names the real executable, even when the launcher was started through a
  // symlink.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  Installation where;
  where.bindir = exe.parent_path();
  // /usr/bin gives the prefix /usr and so /etc; /usr/local/bin gives /usr/local, whose last name
  // is not usr, and so /usr/local/etc.
  const std::filesystem::path prefix = where.bindir.parent_path();
  // As the installation put it: beside a prefix called usr (/usr: /etc),
  // else under the prefix.
  where.sysconfdir = prefix.filename() == "usr" ? prefix.parent_path() / "etc" : prefix / "etc";
  return where;
}

}  // namespace session
