// The answer line editor: one answer typed on a fixed row of the chat
// screen's lower half, with Backspace, ended by Enter.
#pragma once

#include <array>
#include <string>

namespace reqgen {

// Takes one answer on `row`; its first character goes in column
// `column_offset` + 1 and it holds at most `limit` - 1 characters. A
// required answer ignores Enter on an empty line. Returns with the cursor
// visible, just behind the answer.
std::string edit_answer(int row, int column_offset, int limit, bool required);

// One of the interview's calls of the editor.
struct AnswerEntry {
  int row;
  int column_offset;
  int limit;
  bool required;
};

// The interview's 15 calls, in order: handle, board name, board numbers,
// sysops, kind of art, then the ten comment lines.
inline constexpr int kAnswerEntries = 15;
inline constexpr std::array<AnswerEntry, kAnswerEntries> answer_entries = {{
    {15, 13, 45, true},   // handle: columns 14-57
    {16, 3, 45, true},    // board name: 4-47
    {17, 3, 65, true},    // board numbers: 4-67
    {18, 3, 60, true},    // sysops: 4-62
    {19, 3, 30, true},    // kind of art: 4-32
    {9, 18, 57, false},   // comment line 1: 19-74
    {10, 2, 75, false},   // comment lines 2-10: 3-76, rows 10-18
    {11, 2, 75, false},
    {12, 2, 75, false},
    {13, 2, 75, false},
    {14, 2, 75, false},
    {15, 2, 75, false},
    {16, 2, 75, false},
    {17, 2, 75, false},
    {18, 2, 75, false},
}};

// The editor call of entry `number` (1 to 15) of the table.
std::string take_answer(int number);

}  // namespace reqgen
