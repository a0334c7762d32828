// The interview: the fixed script of the split screen chat, which types the
// persona's messages and takes every answer into RequestAnswers.
#pragma once

#include <array>
#include <string>

#include "reqgen/chat_stage.h"

namespace reqgen {

// The requester's answers, CP437 bytes, each set once by the interview and
// read once when the request file is written.
struct RequestAnswers {
  std::string handle;
  std::string board_name;
  std::string board_numbers;
  std::string board_sysops;
  std::string art_type;
  std::array<std::string, 10> comment_lines;
};

extern RequestAnswers request_answers;

// The persona's 15 messages, in the order the script types them.
inline constexpr int kMessages = 15;
extern const std::array<Message, kMessages> messages;

// Runs the whole chat, pages 1 and 2; ends with the screen cleared.
void run_interview();

}  // namespace reqgen
