// Placeholder: plain text only until the interpreter lands.
#include "console/ansi_interpreter.h"

namespace console {
void AnsiInterpreter::play(Screen& screen, std::string_view bytes) { screen.put_text(bytes); }
}  // namespace console
