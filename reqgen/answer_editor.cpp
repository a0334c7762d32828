// The answer line editor.
//
// The position p is the cell of the next character, column column_offset +
// p. Keys without a character (cursor and function keys, Escape, Alt plus
// a key, Ctrl-N and Ctrl-O) give the byte 0, the same byte the editor
// writes to erase a character from the screen; such a key therefore writes
// an empty cell and moves p on without storing anything, and from then on
// p runs one ahead of the text until Backspace brings them together again.
#include "reqgen/answer_editor.h"

#include <cstdint>

#include "console/console.h"

namespace reqgen {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEraseMarker = 0;

}  // namespace

std::string edit_answer(int row, int column_offset, int limit, bool required) {
  std::string text;
  int p = 1;
  for (;;) {
    console::move_cursor(row, column_offset + p);
    console::set_cursor_visible(true);
    std::uint8_t key = console::read_key();

    if (key == kEnter) {
      if (required && text.empty()) continue;
      return text;
    }
    if (key == kBackspace) {
      if (p == 1) continue;
      p -= 2;
      console::move_cursor(row, column_offset + p + 1);
      if (text.size() > static_cast<std::size_t>(p)) text.resize(static_cast<std::size_t>(p));
      key = kEraseMarker;
    }
    if (p < limit) {
      const char byte = static_cast<char>(key);
      console::put_text(std::string_view(&byte, 1));
      if (key != kEraseMarker) text += byte;
      ++p;
    }
  }
}

std::string take_answer(const AnswerEntry& entry) {
  return edit_answer(entry.row, entry.column_offset, entry.limit, entry.required);
}

}  // namespace reqgen
