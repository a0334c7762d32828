// The screen files appgen shows (intro.ans, close.ans).
#pragma once

#include <string_view>

namespace appgen {

// Copies an ANSI screen file of the current directory to the standard
// output (CR bytes skipped, LF as CR LF, nothing from the first 0x1A on),
// then waits for one key. A file that cannot be read shows nothing. When
// the file's SAUCE record says the art was drawn with iCE colours, the
// screen shows it so (the blink bit as a bright background) until the key.
void show_ansi_file(std::string_view name);

}  // namespace appgen
