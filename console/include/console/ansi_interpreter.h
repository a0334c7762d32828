// The ANSI interpreter: plays a byte stream onto the screen model as an
// 80-column DOS screen with ANSI.SYS would show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace console {

class AnsiInterpreter {
 public:
  // Plays bytes onto `screen` from its cursor, in the interpreter's own
  // colours (grey on black until a stream sets others). The screen's current
  // colours are the same afterwards; its cursor stands where the text left
  // it. A sequence cut between two calls is continued by the next call.
  void play(Screen& screen, std::string_view bytes);

 private:
  // Parser state kept between calls.
  enum class State : std::uint8_t { Text, Escape, Csi };
  State state_ = State::Text;
  std::string sequence_;  // bytes of the sequence being read, after ESC
  // Attributes of the stream.
  Colour fg_ = 7;
  Colour bg_ = 0;
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  bool wrap_ = true;
  int saved_row_ = 1;
  int saved_column_ = 1;
};

}  // namespace console
