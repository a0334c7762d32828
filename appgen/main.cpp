#include "appgen/appgen.h"
#include "console/console.h"
int main() {
  return console::run_program("appgen", [] { return appgen::run(); }, 1);
}
