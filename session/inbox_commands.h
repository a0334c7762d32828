// The group's commands: list, show and setting.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "session/settings.h"

namespace session {

// `list [PROGRAM]`: one line for each session folder of the programs'
// spools, oldest first.
int list_command(const Installation& at, const std::vector<std::string_view>& programs);

// `show PATH`: an application or request, or the one in a session folder,
// as UTF-8 text.
int show_command(const std::filesystem::path& path);

// `setting KEY`: one setting's value, its default when the file leaves it out.
int setting_command(const Installation& at, std::string_view key);

}  // namespace session
