// The spine of reqgen: its phases, strictly one after the other.
#include "reqgen/reqgen.h"

#include "reqgen/chat_stage.h"
#include "reqgen/closing_screen.h"
#include "reqgen/interview.h"
#include "reqgen/request_file.h"
#include "reqgen/title_screen.h"

namespace reqgen {

int run() {
  request_answers = RequestAnswers{};
  chat_row = 0;
  chat_column = 0;
  try {
    show_title_screen();
    run_interview();
    write_request_file();
  } catch (const RequestFileFailure& failure) {
    report_request_file_failure(failure);
    return 255;
  }
  show_closing_screen();
  return 0;
}

}  // namespace reqgen
