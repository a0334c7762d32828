// reqgen: the request generator.
#pragma once

namespace reqgen {
// The whole program: title screen to closing screen. Returns the exit status.
int run();
}  // namespace reqgen
