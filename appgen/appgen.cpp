// appgen's main sequence, from the intro to the credit lines.
#include "appgen/appgen.h"

#include <string>
#include <string_view>

#include "appgen/application_file.h"
#include "appgen/notices.h"
#include "appgen/personal_information.h"
#include "appgen/personal_statement.h"
#include "appgen/questionnaires.h"
#include "appgen/screen_file.h"
#include "console/console.h"
#include "console/exit_status.h"

namespace appgen {
namespace {

// The two credit lines, the first followed by a line end.
constexpr std::string_view kCreditLines[] = {
    "appgen - VExL membership application generator, by the VExL developers",
    "Revision 2026-12-22",
};

}  // namespace

int run() {
  ProgramState state;
  switch (start_application_file(state)) {
    case ApplicationFile::Start::InUse: return stop_for_other_run();
    case ApplicationFile::Start::Failed: return stop_for_unsaved_answers(*state.file.fault());
    case ApplicationFile::Start::Open: break;
  }
  // A stop from outside still leaves every answer typed so far on disk.
  const console::StopCleanup kept([&file = state.file] { file.keep_on_stop(); });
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
