// The session folders of a spool: one per run, named after the program and
// the time it started, held (an advisory lock on the folder) for as long as
// its run lives; and what a folder holds once its run has ended.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/outcome.h"

namespace session {

// The screen files the launcher copies into an appgen folder from the
// sysconfdir, and removes again from a folder left without an answer.
inline constexpr std::string_view kScreenFiles[] = {"intro.ans", "close.ans"};

// "appgen-20261224-224001-Xy12Zq": the program, the local date and time
// the run began, six random characters.
bool is_session_folder_name(std::string_view name);

// A session folder made for a run, and held until this object goes.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&&) = delete;
  HeldFolder(const HeldFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool made() const { return fd_ >= 0; }
  // Gives the folder up: another run may now count it as ended.
  void release();

 private:
  friend struct SpoolAccess;
  std::filesystem::path path_;
  int fd_ = -1;
};

// Why the spool gave no folder: the board is full, or what went wrong (for
// the sysop's log).
struct FolderRefusal {
  bool full = false;
  std::string fault;
};
using FolderRequest = console::Outcome<HeldFolder, FolderRefusal>;

// Counts the program's live runs in the spool and, under `max_sessions`,
// makes and holds a fresh folder (mode 0700). Counting and making happen
// under a lock on the spool itself, so that runs starting at once are
// counted one after another.
FolderRequest make_session_folder(const std::filesystem::path& spool, std::string_view program, long max_sessions);

// Whether another process holds the folder for a live run.
bool is_live(const std::filesystem::path& folder);

// What a session folder holds.
struct FolderReport {
  enum class State { Running, Finished, BrokenOff, Request, Empty };
  std::string program;  // appgen or reqgen
  std::string started;  // "2026-12-24 22:40:01"
  State state = State::Empty;
  int answers = 0;
  std::string handle;    // as the file holds it (CP437)
  std::string position;  // appgen's three-letter code, "" when none was chosen
  std::filesystem::path file;  // the application or request; empty when none
};
std::optional<FolderReport> read_session_folder(const std::filesystem::path& folder);

// After a run that gave no answer at all: removes the screen files the
// launcher copied in, an application file that holds no answer, and the
// folder. Anything else in the folder keeps it.
void remove_if_unanswered(const std::filesystem::path& folder);

// Counting answers in the two files.
int application_answers(std::string_view text);
int request_answers(std::string_view text);

}  // namespace session
