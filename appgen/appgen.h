// appgen: the application generator.
#pragma once

#include <string_view>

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

// Copies an ANSI screen file of the current directory to the standard
// output (CR bytes skipped, LF as CR LF, nothing from the first 0x1A on),
// then waits for one key. A file that cannot be read shows nothing. When
// the file's SAUCE record says the art was drawn with iCE colours, the
// screen shows it so (the blink bit as a bright background) until the key.
void show_ansi_file(std::string_view name);

}  // namespace appgen
