/*
 * Builds the size notice as a single string, with CR LF before each advice line.
 */
#include "size_notice.h"

namespace console {

std::string size_notice(int needed_columns, int needed_rows, int columns, int rows,
                        const std::vector<std::string_view>& advice) {
  std::string text = "This program needs a terminal of " + std::to_string(needed_columns) + " x " +
                     std::to_string(needed_rows) + "; this one is " + std::to_string(columns) + " x " +
                     std::to_string(rows) + ".";
  for (const std::string_view line : advice) {
    text += "\r\n";
    text += line;
  }
  // Colours are reset before the clear so erased cells take the default background, and autowrap
  // goes on so long lines wrap.
  return "\x1b[?2026h\x1b[0m\x1b[?7h\x1b[H\x1b[2J" + text + "\x1b[?25h\x1b[?2026l";
}

}  // namespace console
