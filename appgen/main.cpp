// appgen's entry point: the application generator on the terminal.
#include "appgen/appgen.h"
#include "console/console.h"

int main() { return console::run_program("appgen", appgen::run, 1); }
