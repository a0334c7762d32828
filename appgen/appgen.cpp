#include "appgen/appgen.h"

#include "console/console.h"

namespace appgen {
int run() {
  console::put_text("appgen");
  console::read_key();
  return 0;
}
}  // namespace appgen
