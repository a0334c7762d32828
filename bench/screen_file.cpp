/*
 * Loads a file once and uses its bytes twice: a filtered copy is played as text, and the
 * unfiltered tail is checked for a SAUCE record.
 */
#include "screen_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "appgen/sauce_record.h"
#include "console/ansi_interpreter.h"

namespace bench {

console::Screen final_screen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (const char ch : bytes) {
    if (ch == '\x1a') break;
    // CR LF and a bare LF both come out as one CR LF; a lone CR vanishes.
    if (ch == '\r') continue;
    if (ch == '\n') text += '\r';
    text += ch;
  }
  console::Screen screen;
  // Without the size test, a shorter file would wrap the unsigned subtraction and make substr
  // throw.
  const std::string_view end =
      std::string_view(bytes).substr(bytes.size() > appgen::kSauceRecordSize ? bytes.size() - appgen::kSauceRecordSize : 0);
  const std::optional<appgen::SauceRecord> sauce = appgen::read_sauce_record(end);
  screen.set_ice_colours(sauce && appgen::wants_ice_colours(*sauce));
  console::AnsiInterpreter().play(screen, text);
  return screen;
}

}  // namespace bench
