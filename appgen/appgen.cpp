// appgen's main sequence and the ANSI screen files.
#include "appgen/appgen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <string>

#include "appgen/application_file.h"
#include "appgen/personal_information.h"
#include "appgen/personal_statement.h"
#include "appgen/questionnaires.h"
#include "appgen/sauce_record.h"
#include "console/console.h"
#include "console/durable_file.h"
#include "console/exit_status.h"
#include "console/log_line.h"

namespace appgen {
namespace {

constexpr char kEndOfText = '\x1A';

// The two credit lines, the first followed by a line end.
constexpr std::string_view kCreditLines[] = {
    "appgen - VExL membership application generator, by the VExL developers",
    "Revision 2026-12-22",
};

// What a second run in the same folder shows in place of the intro, in the
// colours of the forms: a light red headline, grey words, a white prompt.
struct NoticeLine {
  int row;
  console::Colour colour;
  std::string_view text;
};
constexpr NoticeLine kInUseNotice[] = {
    {2, console::colour::light_red, "Another application is being taken in this folder right now."},
    {4, console::colour::grey, "Its answers go to VEXL.APP, and the appgen taking them is still running."},
    {5, console::colour::grey, "This run stops here, so that it does not touch that applicant's answers."},
    {6, console::colour::grey, "Finish the other application first, or start appgen in a folder of its own."},
    {8, console::colour::white, "Press any key."},
};

void show_notice(std::span<const NoticeLine> notice) {
  console::set_background(console::colour::black);
  console::clear_screen();
  for (const NoticeLine& line : notice) {
    console::move_cursor(line.row, 3);
    console::set_foreground(line.colour);
    console::put_text(line.text);
  }
}

int stop_for_other_run() {
  show_notice(kInUseNotice);
  console::read_key();
  return console::exit_status::file_in_use;
}

// What the applicant is told when the answers cannot be saved: the cause,
// by the kind of refusal the call that failed met.
struct Cause {
  console::FileProblem problem;
  std::string_view text;
};
constexpr Cause kCauses[] = {
    {console::FileProblem::DiskFull, "the disk is full."},
    {console::FileProblem::TooLarge, "the file may grow no larger."},
    {console::FileProblem::NoAccess, "this folder cannot be written."},
    {console::FileProblem::ReadOnly, "this folder cannot be written."},
    {console::FileProblem::DeviceFault, "the disk reports a fault."},
    {console::FileProblem::TooManyFiles, "too many files are open."},
};
constexpr std::string_view kNotAFile = "VEXL.APP in this folder is not a file.";
constexpr std::string_view kFileRefused = "VEXL.APP in this folder cannot be written.";
constexpr std::string_view kOtherCause = "the file cannot be written.";

std::string_view cause_of(const console::FileError& error) {
  if (error.not_a_file) return kNotAFile;
  // A folder that is written to but holds a VEXL.APP that is not.
  if (error.problem() == console::FileProblem::NoAccess && error.step == console::FileStep::Open &&
      console::directory_is_writable())
    return kFileRefused;
  for (const Cause& cause : kCauses)
    if (cause.problem == error.problem()) return cause.text;
  return kOtherCause;
}

// The pause before the notice's key wait, in which keys still typed (or a
// key still held) after the last answer are dropped rather than taken for
// the answer to the notice.
constexpr long kNoticeDelayMs = 500;

// The answers cannot be saved: the sysop's log gets one line, the applicant
// a notice in the colours of the forms, and after a key the run ends.
int stop_for_unsaved_answers(const console::FileError& error) {
  console::log_line("appgen: cannot save the answers in VEXL.APP: " + error.describe());
  const std::string headline = "Your answers cannot be saved: " + std::string(cause_of(error));
  const NoticeLine notice[] = {
      {2, console::colour::light_red, headline},
      {4, console::colour::grey, "This run stops here, so that nothing more is typed in vain."},
      {5, console::colour::grey, "Please tell the sysop."},
      {7, console::colour::white, "Press any key."},
  };
  show_notice(notice);
  console::pause_ms(kNoticeDelayMs);
  while (console::poll_key()) {
  }
  console::read_key();
  return console::exit_status::cannot_save;
}

// Opens a screen file for reading. A named pipe waits here for its writer;
// a stop signal ends that wait and the program.
int open_for_reading(const std::string& name) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
    console::end_if_stopped();
  }
}

// An open file descriptor, closed when it goes.
class ReadFile {
 public:
  explicit ReadFile(const std::string& name) : fd_(open_for_reading(name)) {}
  ~ReadFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  bool is_open() const { return fd_ >= 0; }
  // Up to `size` bytes into `buffer`; 0 at the end or on an error.
  std::size_t read(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) {
        console::end_if_stopped();
        continue;
      }
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }
  // The last `size` bytes of a regular file, read without moving on from
  // where read() stands; fewer when the file is shorter, none when it is
  // not a regular file or cannot be read.
  std::string last_bytes(std::size_t size) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const auto file_size = static_cast<std::size_t>(st.st_size);
    std::string bytes(std::min(size, file_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto offset = static_cast<off_t>(file_size - bytes.size() + done);
      const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      done += static_cast<std::size_t>(n);
    }
    return bytes;
  }

 private:
  int fd_;
};

// The file's text as it goes to the standard output, chunk by chunk: CR
// bytes dropped, everything from the first end-of-text mark on dropped. LF
// goes as it is; write_stdout puts the CR before it.
void copy_text(ReadFile& file) {
  std::array<char, 4096> chunk{};
  std::string text;
  for (;;) {
    // A file without end (a device, a pipe that never closes) still ends
    // with the program when it is stopped.
    console::end_if_stopped();
    const std::size_t n = file.read(chunk.data(), chunk.size());
    if (n == 0) return;
    text.clear();
    bool ended = false;
    for (std::size_t i = 0; i < n && !ended; ++i) {
      if (chunk[i] == kEndOfText) {
        ended = true;
      } else if (chunk[i] != '\r') {
        text += chunk[i];
      }
    }
    if (!text.empty()) console::write_stdout(text);
    if (ended) return;
  }
}

// Whether the file's SAUCE record says the art was drawn with iCE colours.
bool drawn_with_ice_colours(const ReadFile& file) {
  const std::optional<SauceRecord> record = read_sauce_record(file.last_bytes(kSauceRecordSize));
  return record && wants_ice_colours(*record);
}

// Withdraws the stop clean-up, which refers to the program's state, before
// that state goes.
struct StopCleanupWithdrawn {
  StopCleanupWithdrawn() = default;
  ~StopCleanupWithdrawn() { console::on_stop({}); }
  StopCleanupWithdrawn(const StopCleanupWithdrawn&) = delete;
  StopCleanupWithdrawn& operator=(const StopCleanupWithdrawn&) = delete;
};

}  // namespace

// Art drawn with iCE colours is shown with them until its key is pressed;
// the forms that follow are drawn without.
void show_ansi_file(std::string_view name) {
  ReadFile file{std::string(name)};
  const bool ice_colours = file.is_open() && drawn_with_ice_colours(file);
  if (ice_colours) console::set_stdout_ice_colours(true);
  if (file.is_open()) copy_text(file);
  console::read_key();
  if (ice_colours) console::set_stdout_ice_colours(false);
}

int run() {
  ProgramState state;
  const StopCleanupWithdrawn withdrawn;
  switch (start_application_file(state)) {
    case ApplicationFile::Start::InUse: return stop_for_other_run();
    case ApplicationFile::Start::Failed: return stop_for_unsaved_answers(*state.file.fault());
    case ApplicationFile::Start::Open: break;
  }
  try {
    console::set_background(console::colour::black);
    show_ansi_file("intro.ans");
    personal_information_form(state);
    choose_position(state);
    take_personal_statement(state.file);
    finish_application_file(state);
  } catch (const CannotSave& cannot) {
    return stop_for_unsaved_answers(cannot.error);
  }
  show_ansi_file("close.ans");
  console::set_foreground(console::colour::white);
  console::set_background(console::colour::black);
  console::clear_screen();
  console::write_stdout(std::string(kCreditLines[0]) + "\n");
  console::write_stdout(kCreditLines[1]);
  return console::exit_status::finished;
}

}  // namespace appgen
