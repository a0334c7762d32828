// The spine of reqgen: its phases, strictly one after the other.
#include "reqgen/reqgen.h"

#include "reqgen/closing_screen.h"
#include "reqgen/request_file.h"
#include "reqgen/title_screen.h"

namespace reqgen {

int run() {
  ProgramState state;
  return run_on(state);
}

int run_on(ProgramState& state) {
  try {
    show_title_screen();
    run_interview(state.chat, state.request_answers);
    write_request_file(state.request_answers);
  } catch (const RequestFileFailure& failure) {
    report_request_file_failure(failure);
    return 255;
  }
  show_closing_screen();
  return 0;
}

}  // namespace reqgen
