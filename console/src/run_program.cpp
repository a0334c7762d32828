// Placeholder until the terminal device lands.
#include "console/console.h"

namespace console {
int run_program(const char*, const std::function<int()>& body, long) { return body(); }
}  // namespace console
