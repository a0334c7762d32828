// appgen: the application generator.
#pragma once

namespace appgen {

// The whole program, from the intro screen to the credit lines: creates
// "VEXL.APP", takes the personal information, the position and its
// questionnaire and the personal statement, gives the file its final name
// and shows the closing screen. Returns the exit status (the table in
// console/exit_status.h): finished; file_in_use when another run holds
// "VEXL.APP"; cannot_save when the answers cannot be saved, after the
// applicant was told so and pressed a key. It may be run again in the same
// process; each run starts afresh.
int run();

}  // namespace appgen
