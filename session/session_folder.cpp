#include "session/session_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "appgen/application_format.h"
#include "reqgen/request_file.h"

namespace session {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kApplicationFile = appgen::kWorkingName;
constexpr std::string_view kRequestFile = reqgen::kRequestFileName;

// An application's answers are its entry lines ("  »  Label:  answer") and
// its statement lines ("» answer"), as appgen writes them.
using appgen::kEntryLead;
using appgen::kStatementLead;

// Binary, so that the CR LF ends crlf_lines looks for arrive untouched. A file that cannot be
// opened reads as empty text.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines are views into `text`, which must outlive them. A CR LF at the very end adds no empty
// last line: "a\r\nb\r\n" gives two lines. A bare LF does not split.
std::vector<std::string_view> crlf_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Only spaces are blanks here; the empty string counts as blank, a tab does not.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Close-on-exec matters for the lock: a program started by the run would otherwise inherit the
// descriptor and keep the folder looking live.
int open_folder(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Does not follow links, so a symlink to a regular file is refused. A missing file is simply
// false; nothing is thrown.
bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

// The renamed application in a folder: a regular file whose name ends in
// ".app" (a handle beginning with "." makes it a hidden one).
fs::path finished_application(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The size test passes over a file called just ".app". The match minds case, so VEXL.APP, the
    // unfinished application, is not taken for a finished one.
    if (name.size() > 4 && name.ends_with(".app") && is_regular(entry.path())) return entry.path();
  }
  return {};
}

std::string position_of(std::string_view application) {
  for (const std::string_view line : crlf_lines(application))
    for (const appgen::PositionFormat& position : appgen::kPositionFormats)
      if (line == position.title_line) return std::string(position.code);
  return {};
}

std::string handle_of(std::string_view application) {
  const std::string handle_line =
      std::string(kEntryLead).append(appgen::kHandleFileLabel).append(appgen::kEntrySeparator);
  for (const std::string_view line : crlf_lines(application))
    if (line.starts_with(handle_line)) return std::string(line.substr(handle_line.size()));
  return {};
}

// The request's handle, on its third line after the padded label.
std::string request_handle(std::string_view request) {
  // The size is tested before the third line is touched, so an empty or cut-off request gives "".
  const std::vector<std::string_view> lines = crlf_lines(request);
  const std::string label = reqgen::label_with_blanks(reqgen::kHandleLabel);
  if (lines.size() > 2 && lines[2].starts_with(label)) return std::string(lines[2].substr(label.size()));
  return {};
}

}  // namespace

// Checks the form alone: any eight digits pass as a date. read_session_folder cuts the name at
// fixed places and relies on this check having passed.
bool is_session_folder_name(std::string_view name) {
  const auto digits = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
      if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) return false;
    return true;
  };
  std::size_t at;
  if (name.starts_with("appgen-") || name.starts_with("reqgen-")) at = 7;
  else return false;
  // 7 + 8 + 1 + 6 + 1 + 6 = 29 characters. The length comes first because the tests after it index
  // the name without looking at its size.
  if (name.size() != at + 8 + 1 + 6 + 1 + 6) return false;
  if (!digits(at, 8) || name[at + 8] != '-' || !digits(at + 9, 6) || name[at + 15] != '-') return false;
  for (std::size_t i = at + 16; i < name.size(); ++i)
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
  return true;
}

// Closing the descriptor drops the lock, which ends the run in the eyes of is_live; the folder
// stays on disk.
HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// The -1 keeps the destructor from closing the number again, when it may belong to another file.
// The path stays readable after the release.
void HeldFolder::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The source must lose the descriptor, or its destructor would close it and drop the lock the new
// object is meant to hold.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

// The one way to put a descriptor into a HeldFolder. hold() closes nothing, so it is for a folder
// object that holds none yet.
struct SpoolAccess {
  static void hold(HeldFolder& f, fs::path path, int fd) {
    f.path_ = std::move(path);
    f.fd_ = fd;
  }
};

// A live run holds its folder with an exclusive lock; a look takes a shared
// one for a moment, so that two looks at once never take each other for a
// run.
bool is_live(const fs::path& folder) {
  // A folder that cannot be opened counts as not live. An flock belongs to the opening, not the
  // process, so a process asking about a folder it holds itself also gets true.
  const int fd = open_folder(folder);
  if (fd < 0) return false;
  // Only EWOULDBLOCK means someone holds the exclusive lock; other failures read as not live.
  // errno is read before close can change it.
  const bool live = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return live;
}

FolderRequest make_session_folder(const fs::path& spool, std::string_view program) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string pattern = (spool / (std::string(program) + "-" + stamp + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return FolderRequest::failure(spool.string() + ": " + std::strerror(errno));
  const int fd = open_folder(pattern);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const std::string fault = pattern + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::rmdir(pattern.c_str());
    return FolderRequest::failure(fault);
  }
  HeldFolder folder;
  SpoolAccess::hold(folder, pattern, fd);
  return folder;
}

// A line counts by its lead alone; what follows the lead is not looked at.
int application_answers(std::string_view text) {
  int answers = 0;
  for (const std::string_view line : crlf_lines(text))
    if (line.starts_with(kEntryLead) || line.starts_with(kStatementLead)) ++answers;
  return answers;
}

int request_answers(std::string_view text) {
  const std::vector<std::string_view> lines = crlf_lines(text);
  int answers = 0;
  // Lines 3 to 7: a label, the blanks to its zone, the answer.
  for (std::size_t i = 2; i < lines.size() && i < 7; ++i) {
    // The answer is whatever follows the first "- " in the line. With only spaces after it, or no
    // "- " at all, the line adds nothing.
    const auto dash = lines[i].find("- ");
    if (dash != std::string_view::npos && !blank(lines[i].substr(dash + 2))) ++answers;
  }
  // After "Additional Comments" and its blank line, one comment a line.
  for (std::size_t i = 10; i < lines.size(); ++i)
    if (!blank(lines[i])) ++answers;
  return answers;
}

std::optional<FolderReport> read_session_folder(const fs::path& folder) {
  const std::string name = folder.filename().string();
  if (!is_session_folder_name(name)) return std::nullopt;
  FolderReport r;
  r.program = name.substr(0, 6);
  r.started = name.substr(7, 4) + "-" + name.substr(11, 2) + "-" + name.substr(13, 2) + " " + name.substr(16, 2) +
              ":" + name.substr(18, 2) + ":" + name.substr(20, 2);
  const bool live = is_live(folder);
  if (r.program == "appgen") {
    const fs::path finished = finished_application(folder);
    r.file = !finished.empty() ? finished : (is_regular(folder / kApplicationFile) ? folder / kApplicationFile : fs::path{});
    const std::string text = r.file.empty() ? std::string() : read_all(r.file);
    r.answers = application_answers(text);
    r.handle = handle_of(text);
    r.position = position_of(text);
    if (!finished.empty()) {
      r.state = FolderReport::State::Finished;
      const std::string file_name = finished.filename().string();
      r.position = file_name.substr(file_name.size() - 7, 3);
    } else if (live) {
      r.state = FolderReport::State::Running;
    } else {
      r.state = r.answers > 0 ? FolderReport::State::BrokenOff : FolderReport::State::Empty;
    }
  } else {
    if (is_regular(folder / kRequestFile)) r.file = folder / kRequestFile;
    const std::string text = r.file.empty() ? std::string() : read_all(r.file);
    r.answers = request_answers(text);
    r.handle = request_handle(text);
    if (live) r.state = FolderReport::State::Running;
    else if (r.file.empty() || r.answers == 0) r.state = FolderReport::State::Empty;
    else if (fs::exists(folder / kBrokenOffMark)) r.state = FolderReport::State::BrokenOff;
    else r.state = FolderReport::State::Request;
  }
  return r;
}

void mark_broken_off(const fs::path& folder) {
  const int fd = ::open((folder / kBrokenOffMark).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

void remove_if_unanswered(const fs::path& folder) {
  if (!finished_application(folder).empty()) return;
  const fs::path request = folder / kRequestFile;
  if (is_regular(request)) {
    if (request_answers(read_all(request)) > 0) return;
    ::unlink(request.c_str());
    ::unlink((folder / kBrokenOffMark).c_str());
  }
  const fs::path application = folder / kApplicationFile;
  if (is_regular(application)) {
    if (application_answers(read_all(application)) > 0) return;
    ::unlink(application.c_str());
  }
  for (const std::string_view screen : kScreenFiles) ::unlink((folder / screen).c_str());
  ::rmdir(folder.c_str());  // fails, and keeps the folder, when anything else is in it
}

}  // namespace session
