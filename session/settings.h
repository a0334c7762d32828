// The launcher's settings: one file of `key=value` lines under the
// installation's sysconfdir, read by the launcher alone (nothing a client
// sends or sets can name another file or change a value).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/outcome.h"

namespace session {

struct Settings {
  std::filesystem::path appgen_spool = "/var/spool/vexl/appgen";
  std::filesystem::path reqgen_spool = "/var/spool/vexl/reqgen";
  long max_sessions = 100;
  // Where each live run holds a slot file (under flock), counted by every
  // run of the program whatever account it runs as: the package's
  // /run/vexl, mode 1770, group vexl.
  std::filesystem::path run_dir = "/run/vexl";
  // The most live runs of one program from one caller's address at once.
  long max_per_address = 3;
  // Minutes without a key that end a run as a hang-up (0: never), with a
  // warning a minute before: for every way in.
  long idle_minutes = 10;
  // The path of the program run after a finished run (the whole value,
  // blanks and all: no shell splits it); empty: none.
  std::string notify;

  const std::filesystem::path& spool(std::string_view program) const {
    return program == "reqgen" ? reqgen_spool : appgen_spool;
  }
};

// What reading the settings gives: the settings, or the fault in one line
// ("session.conf line 3: max_sessions is not a whole number from 1 up").
using SettingsRead = console::Outcome<Settings>;

// Parses a settings file's text. Lines are `key=value`, blanks around both
// allowed, the value optionally in one pair of single or double quotes;
// lines that are empty or start with `#` are skipped. An unknown key or a
// line without `=` is a fault; a key not given keeps its default.
SettingsRead parse_settings(std::string_view text, std::string_view file_name);

// Reads the file at `path`; a missing file gives the defaults.
SettingsRead read_settings(const std::filesystem::path& path);

// The value of one key as the file gives it (defaults filled in), or
// nothing for a key that does not exist.
std::optional<std::string> setting_text(const Settings& settings, std::string_view key);

// Where the installation keeps its files, found from the launcher's own
// executable (never from the environment): bin/ beside the programs, and
// the sysconfdir: /etc for an installation under /usr (a prefix whose
// last name is usr: the one above it), <prefix>/etc for any other.
struct Installation {
  std::filesystem::path bindir;
  std::filesystem::path sysconfdir;

  std::filesystem::path settings_file() const { return sysconfdir / "vexl" / "session.conf"; }
  std::filesystem::path art_dir() const { return sysconfdir / "vexl"; }
};
Installation this_installation();

}  // namespace session
