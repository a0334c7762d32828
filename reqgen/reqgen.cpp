// The spine of reqgen: its phases, strictly one after the other.
#include "reqgen/reqgen.h"

#include "console/console.h"
#include "console/exit_status.h"
#include "console/log_line.h"
#include "reqgen/chat_stage.h"
#include "reqgen/closing_screen.h"
#include "reqgen/request_file.h"
#include "reqgen/title_screen.h"

namespace reqgen {
namespace {

// The failure report, a line for the sysop's log, the keys typed before
// the report's delay ended dropped, and the wait for one more.
int report_failure(const RequestFileFailure& failure) {
  console::log_line(failure_log_line(failure));
  show_request_file_failure(failure);
  drain_keys();
  console::read_key();
  console::put_line("");
  return console::exit_status::request_not_written;
}

}  // namespace

int run() {
  ProgramState state;
  return run_on(state);
}

int run_on(ProgramState& state) {
  {
    // From the title screen until the request file is written, a run that
    // ends early (a hang-up, the time up, a stop) still keeps the answers
    // given so far; the clean-up goes before the answers do, and once the
    // file is written.
    console::StopCleanup kept([&answers = state.request_answers] { keep_answers_given(answers); });
    try {
      show_title_screen();
      run_interview(state.chat, state.request_answers);
      write_request_file(state.request_answers);
    } catch (const RequestFileFailure& failure) {
      kept.withdraw();
      return report_failure(failure);
    }
  }
  // The keys typed while the file was written.
  drain_keys();
  show_closing_screen();
  return console::exit_status::finished;
}

}  // namespace reqgen
