/*
 * Finds a spool's session folders, words each as a line of the list, and picks the file to print
 * for a path. Text in CP437 passes through cp437_text_as_utf8, both for whole files and for the
 * handle in a list line. A spool that cannot be opened gives an empty list rather than an error,
 * so a caller that must tell the two apart has to check first.
 */
#include "session/inbox.h"

#include <algorithm>

#include "console/cp437.h"

namespace session {
namespace fs = std::filesystem;

std::string cp437_text_as_utf8(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size() + cp437.size() / 2);
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(cp437[i]);
    if (byte == '\r') {
      text += '\n';
      // Steps over the LF of a pair, so CR LF gives one line end and not two.
      if (i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
    } else if (byte == '\n') {
      text += '\n';
    } else {
      text += console::cp437::to_utf8(byte);
    }
  }
  return text;
}

namespace {

std::string state_text(const FolderReport& r) {
  switch (r.state) {
    case FolderReport::State::Running: return "running";
    case FolderReport::State::Finished: return "finished";
    case FolderReport::State::BrokenOff:
      return "broken off with " + std::to_string(r.answers) + (r.answers == 1 ? " answer" : " answers");
    case FolderReport::State::Request: return "request";
    case FolderReport::State::Empty: return "no answers";
  }
  return "";
}

// A handle on one line of the list: its glyphs, "-" for none.
std::string handle_text(std::string_view handle) {
  if (handle.empty()) return "-";
  return cp437_text_as_utf8(handle);
}

}  // namespace

std::string list_line(const FolderReport& r, const fs::path& folder) {
  return r.started + "\t" + r.program + "\t" + state_text(r) + "\t" + handle_text(r.handle) + "\t" +
         (r.position.empty() ? "-" : r.position) + "\t" + folder.string();
}

std::vector<fs::path> session_folders(const fs::path& spool) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(spool, error)) {
    const std::string name = entry.path().filename().string();
    if (is_session_folder_name(name) && entry.is_directory(error)) found.push_back(entry.path());
  }
  // By start time (the name after the program), then by name.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    const std::string x = a.filename().string(), y = b.filename().string();
    // Skips the program's six letters and the character after them, so that appgen and reqgen
    // folders in one spool mix by time. substr throws on a name shorter than 7, so the sort relies
    // on the name check in the loop above.
    return std::make_pair(x.substr(7), x) < std::make_pair(y.substr(7), y);
  });
  return found;
}

fs::path file_to_show(const fs::path& given) {
  std::error_code error;
  // A folder as tab completion gives it, with a slash (or more) at its end.
  fs::path path = given;
  while (path.has_parent_path() && !path.has_filename() && path != path.root_path()) path = path.parent_path();
  if (fs::is_regular_file(path, error)) return path;
  if (!fs::is_directory(path, error)) return {};
  if (const auto report = read_session_folder(path)) return report->file;
  return {};
}

}  // namespace session
