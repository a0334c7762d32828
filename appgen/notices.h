// The notices that end a run of appgen before its application is finished.
#pragma once

#include "console/durable_file.h"

namespace appgen {

// Another run holds "VEXL.APP": says so in place of the intro, and after a
// key answers the status file_in_use.
int stop_for_other_run();

// The answers cannot be saved: one line for the sysop's log, the cause on
// the screen, and after a key the status cannot_save.
int stop_for_unsaved_answers(const console::FileError& error);

}  // namespace appgen
