/*
 * Carries out the reading commands: results go to standard output, complaints through tell_caller,
 * and the return value is the launcher's exit status. list and setting read the settings afresh
 * and give up when those are wrong; show works from its path alone. None of them checks who is
 * asking: main does that before it calls them.
 */
#include "session/inbox_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "session/exit_status.h"
#include "session/inbox.h"
#include "session/session_folder.h"
#include "session/sysop_log.h"

namespace session {

namespace fs = std::filesystem;

int list_command(const Installation& at, const std::vector<std::string_view>& programs) {
  const SettingsRead settings = read_settings(at.settings_file());
  if (!settings) {
    tell_caller(settings.why());
    return exit_status::not_set_up;
  }
  int status = exit_status::done;
  std::vector<fs::path> spools;
  for (std::string_view program : programs) {
    const fs::path& spool = settings->spool(program);
    // Both programs may share one spool. It is walked once, and the test on report->program below
    // picks out the programs asked for, so no folder is listed twice. The order by time holds
    // within a spool, not across two.
    if (std::find(spools.begin(), spools.end(), spool) != spools.end()) continue;
    spools.push_back(spool);
    struct stat info {};
    // session_folders would show a missing spool as an empty one, so it is checked here. The other
    // spool is still listed, and the status stays 1 to the end.
    if (::stat(spool.c_str(), &info) != 0) {
      tell_caller(std::string(program) + "_spool " + spool.string() + ": " + std::strerror(errno));
      status = exit_status::cannot_read;
      continue;
    }
    for (const fs::path& folder : session_folders(spool)) {
      const auto report = read_session_folder(folder);
      if (report && std::find(programs.begin(), programs.end(), report->program) != programs.end())
        std::cout << list_line(*report, folder) << '\n';
    }
  }
  std::cout.flush();
  return status;
}

int show_command(const fs::path& path) {
  const fs::path file = file_to_show(path);
  if (file.empty()) {
    tell_caller("show: " + path.string() + " is no application or request, nor a session folder that holds one");
    return exit_status::cannot_read;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    tell_caller("show: " + file.string() + ": " + std::strerror(errno));
    return exit_status::cannot_read;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string text = cp437_text_as_utf8(bytes);
  // Ends an unfinished last line; an empty file prints nothing at all.
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::cout << text << std::flush;
  return exit_status::done;
}

int setting_command(const Installation& at, std::string_view key) {
  const SettingsRead settings = read_settings(at.settings_file());
  if (!settings) {
    tell_caller(settings.why());
    return exit_status::not_set_up;
  }
  const auto value = setting_text(*settings, key);
  // An unknown key is a wrong argument (2), kept apart from unusable settings (78).
  if (!value) {
    tell_caller("setting: no setting " + std::string(key));
    return exit_status::usage;
  }
  std::cout << *value << '\n' << std::flush;
  return exit_status::done;
}

}  // namespace session
