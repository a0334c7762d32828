// reqgen's entry point: the program on the controlling terminal, with one
// pause unit of REQGEN_PAUSE_UNIT_US microseconds (a build setting).
#include "console/console.h"
#include "reqgen/reqgen.h"

int main() { return console::run_program("reqgen", reqgen::run, REQGEN_PAUSE_UNIT_US); }
