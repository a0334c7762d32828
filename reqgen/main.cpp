#include "reqgen/reqgen.h"
#include "console/console.h"
int main() {
  return console::run_program("reqgen", [] { return reqgen::run(); }, REQGEN_PAUSE_UNIT_US);
}
