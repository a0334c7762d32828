// The personal information form: the handle and nineteen personal fields,
// and the head of the application file.
#pragma once

#include <string_view>

#include "appgen/application_file.h"

namespace appgen {

// Reveals the form, writes the file's header line and "PERSONAL DATA:",
// takes the handle (which fixes the HandlePrefix) and the other nineteen
// answers, each into the file as it is typed, and clears the screen.
void personal_information_form(ProgramState& state);

}  // namespace appgen
