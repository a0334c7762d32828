// A screen file's final screen as appgen's intro shows it: the text up to
// its first 0x1A, CR bytes dropped and LF as CR LF, played onto an 80 x 25
// screen by the console's ANSI interpreter; iCE colours when its SAUCE
// record asks for them. Shared by the ncurses peer and the byte benchmark.
#pragma once

#include <string>

#include "console/screen.h"

namespace bench {

// Reads `path` (an empty or missing file: a blank screen).
console::Screen final_screen(const std::string& path);

}  // namespace bench
