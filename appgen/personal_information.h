// The personal information form: the handle and nineteen personal fields,
// and the head of the application file.
#pragma once

#include <string_view>

#include "appgen/application_file.h"

namespace appgen {

// The handle's label in the application file (its entry line is
// kEntryLead, this, kEntrySeparator and the handle).
inline constexpr std::string_view kHandleFileLabel = "   Present Handle";

// Reveals the form, writes the file's header line and "PERSONAL DATA:",
// takes the handle (which fixes the HandlePrefix) and the other nineteen
// answers, each into the file as it is typed, and clears the screen.
void personal_information_form(ProgramState& state);

}  // namespace appgen
