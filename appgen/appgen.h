// appgen: the application generator.
#pragma once

namespace appgen {
// The whole program: intro screen to credit lines. Returns the exit status.
int run();
}  // namespace appgen
