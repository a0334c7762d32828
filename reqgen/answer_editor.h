// The answer line editor: one answer typed on a fixed row of the chat
// screen's lower half, with Backspace, ended by Enter.
#pragma once

#include <string>

namespace reqgen {

// Takes one answer on `row`; its first character goes in column
// `column_offset` + 1 and it holds at most `limit` - 1 characters. A
// required answer ignores Enter on an empty line. Returns with the cursor
// visible, just behind the answer.
std::string edit_answer(int row, int column_offset, int limit, bool required);

// One call of the editor: where, how long, whether an answer is required.
struct AnswerEntry {
  int row;
  int column_offset;
  int limit;
  bool required;
};

// The editor call of one entry.
std::string take_answer(const AnswerEntry& entry);

}  // namespace reqgen
