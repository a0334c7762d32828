// The two notices that end a run before its application is finished:
// another run holds VEXL.APP, and the answers cannot be saved.
#include "appgen/notices.h"

#include <span>
#include <string>

#include "console/console.h"
#include "console/exit_status.h"
#include "console/log_line.h"

namespace appgen {
namespace {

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

}  // namespace

int stop_for_other_run() {
  show_notice(kInUseNotice);
  console::read_key();
  return console::exit_status::file_in_use;
}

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

}  // namespace appgen
