// The interview: the fixed script of the split screen chat, which types the
// persona's messages and takes every answer into RequestAnswers.
#pragma once

#include <array>
#include <string>

#include "reqgen/answer_editor.h"
#include "reqgen/chat_stage.h"
#include "reqgen/request_file.h"

namespace reqgen {

// The interview's calls of the answer editor, one for each answer.
struct AnswerEntries {
  AnswerEntry handle;
  AnswerEntry board_name;
  AnswerEntry board_numbers;
  AnswerEntry board_sysops;
  AnswerEntry art_type;
  std::array<AnswerEntry, 10> comment_lines;
};
inline constexpr AnswerEntries answer_entries = {
    {15, 13, 45, true},  // handle: columns 14-57
    {16, 3, 45, true},   // board name: 4-47
    {17, 3, 65, true},   // board numbers: 4-67
    {18, 3, 60, true},   // sysops: 4-62
    {19, 3, 30, true},   // kind of art: 4-32
    {{
        {9, 18, 57, false},  // comment line 1: 19-74
        {10, 2, 75, false},  // comment lines 2-10: 3-76, rows 10-18
        {11, 2, 75, false},
        {12, 2, 75, false},
        {13, 2, 75, false},
        {14, 2, 75, false},
        {15, 2, 75, false},
        {16, 2, 75, false},
        {17, 2, 75, false},
        {18, 2, 75, false},
    }},
};

// The persona's 15 messages, in the order the script types them.
inline constexpr int kMessages = 15;
extern const std::array<Message, kMessages> messages;

// Runs the whole chat, pages 1 and 2, into `answers`; ends with the screen
// cleared.
void run_interview(ChatCursor& chat, RequestAnswers& answers);

}  // namespace reqgen
