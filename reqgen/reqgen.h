// reqgen: the request generator.
//
// The program runs its phases once each, in this order: the title screen
// (logo, title reveal, marquee), the interview on the split screen chat, the
// request file "vexLart.req", the closing screen. A failure of the request
// file ends it early with a report and exit status 255; a stop before the
// file is written (a hang-up, the time up, Ctrl-C) still writes the
// answers given so far.
#pragma once

#include "reqgen/chat_stage.h"
#include "reqgen/interview.h"

namespace reqgen {

// reqgen's whole state: the chat cursor and the answers.
struct ProgramState {
  ChatCursor chat;
  RequestAnswers request_answers;
};

// The whole program, title screen to closing screen, on a fresh state of
// its own. Returns the exit status: 0 after the closing screen's key, 255
// after a request-file failure. It may run many times in one process.
int run();
// The same on `state`, which a test may read afterwards.
int run_on(ProgramState& state);

}  // namespace reqgen
