// What the group reads: the list of a spool's session folders, and an
// application or request (CP437 with CR LF) as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_folder.h"

namespace session {

// CP437 text as UTF-8: CR LF (and a lone CR) become LF, every other byte
// its CP437 glyph, so that no byte of an applicant's text reaches the
// reader's terminal as a control.
std::string cp437_text_as_utf8(std::string_view cp437);

// One line of `vexl-session list`, without its LF: start time, program,
// state, handle, position code and path, separated by tabs.
std::string list_line(const FolderReport& report, const std::filesystem::path& folder);

// The session folders of a spool, oldest first.
std::vector<std::filesystem::path> session_folders(const std::filesystem::path& spool);

// The file `show` prints for PATH: the path itself for a file, the
// application or request in it for a session folder; empty when none.
std::filesystem::path file_to_show(const std::filesystem::path& path);

}  // namespace session
