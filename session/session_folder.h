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

// A fresh folder (mode 0700) made and held for a run, or why there is none
// (for the sysop's log).
using FolderRequest = console::Outcome<HeldFolder>;
FolderRequest make_session_folder(const std::filesystem::path& spool, std::string_view program);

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

// The mark the launcher leaves beside a request its run broke off (the
// program ended before the last answer, its answers so far kept): the file
// alone cannot tell.
inline constexpr std::string_view kBrokenOffMark = ".broken-off";
void mark_broken_off(const std::filesystem::path& folder);

// After a run that gave no answer at all: removes the screen files the
// launcher copied in, an application or request file that holds no
// answer (a full disk leaves one empty), and the folder. Anything else in the folder keeps it.
void remove_if_unanswered(const std::filesystem::path& folder);

// Counting answers in the two files.
int application_answers(std::string_view text);
int request_answers(std::string_view text);

}  // namespace session
