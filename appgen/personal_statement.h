// The personal statement: five free lines typed into shaded bars.
#pragma once

#include <string_view>

#include "appgen/application_file.h"

namespace appgen {

// Writes the statement heading to the application file, draws the note and
// the five bars, and takes the five lines, each into the file as typed.
// Leaves the console white on blue.
void take_personal_statement(ApplicationFile& file);

}  // namespace appgen
