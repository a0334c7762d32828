// The ANSI interpreter: plays a byte stream onto the screen model as an
// 80-column DOS screen with ANSI.SYS would show it.
#pragma once

#include <array>
#include <cstdint>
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
  // Control sequences are read as ESC [ parameters (0x30-0x3F),
  // intermediates (0x20-0x2F) and a final byte (0x40-0x7E). Only the numbers
  // are kept, so a sequence of any length needs no more memory than this.
  enum class State : std::uint8_t { Text, Escape, Csi };
  static constexpr int kMaxParameters = 16;
  // Larger numbers are held at this cap. Every number acted on is a count
  // or position that the screen clamps long before, or a colour or mode
  // code below 100, so the cap changes no result; it keeps value * 10 +
  // digit far from overflow however many digits a sequence brings.
  static constexpr int kMaxParameterValue = 9999;

  void take_byte(Screen& screen, std::uint8_t b);
  void take_text_byte(Screen& screen, std::uint8_t b);
  void take_csi_byte(Screen& screen, std::uint8_t b);
  void take_parameter_byte(std::uint8_t b);
  void start_sequence();
  void perform(Screen& screen, std::uint8_t final_byte);
  int parameter(int index) const;      // 0 when missing
  int count_parameter(int index) const;  // missing or 0 as 1
  void move_by(Screen& screen, int rows, int columns);
  void erase_display(Screen& screen, int how);
  void erase_line(Screen& screen, int how);
  void erase_cells(Screen& screen, int row, int first_column, int last_column);
  void select_graphic_rendition();
  void set_modes(Screen& screen, bool on);
  Colour shown_foreground() const;
  Colour shown_background() const;
  void apply_colours(Screen& screen) const;

  // Parser state kept between calls.
  State state_ = State::Text;
  std::uint8_t private_marker_ = 0;  // '<', '=', '>' or '?' leading the parameters
  bool seen_parameter_ = false;
  bool seen_intermediate_ = false;
  bool unusable_ = false;  // well formed, but not a form acted on (':' or a late marker)
  int parameter_count_ = 0;  // fields started; those past kMaxParameters are dropped
  std::array<int, kMaxParameters> parameters_{};
  // Attributes of the stream. fg_ and bg_ are 0-7 in DOS order; bold makes
  // the foreground bright.
  Colour fg_ = colour::grey;
  Colour bg_ = colour::black;
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  bool wrap_ = true;
  int saved_row_ = 1;
  int saved_column_ = 1;
};

}  // namespace console
