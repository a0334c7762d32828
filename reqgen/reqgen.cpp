#include "reqgen/reqgen.h"

#include "console/console.h"

namespace reqgen {
int run() {
  console::put_text("reqgen");
  console::read_key();
  return 0;
}
}  // namespace reqgen
