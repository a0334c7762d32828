// appgen's entry point: the application generator on the terminal.
#include "appgen/appgen.h"
#include "console/console.h"

// appgen pauses in milliseconds only and never in pause units, so the unit's
// length is never used; 1 µs is a placeholder.
constexpr long kUnusedPauseUnitUs = 1;

int main() { return console::run_program("appgen", appgen::run, kUnusedPauseUnitUs); }
