// The request file "vexLart.req": the answers it holds, its format, its
// writing, and the report that ends the program when the file cannot be
// written.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/durable_file.h"

namespace reqgen {

inline constexpr const char* kRequestFileName = "vexLart.req";

// The handle's label on its line of the request file.
inline constexpr std::string_view kHandleLabel = " Handle- ";
// A label with the blanks that bring its answer to the start of the next
// 14-column zone: 14 - (length mod 14) of them, 1 to 14.
inline std::string label_with_blanks(std::string_view label) {
  constexpr std::size_t kZone = 14;
  std::string text(label);
  text.append(kZone - label.size() % kZone, ' ');
  return text;
}

// The requester's answers, CP437 bytes, each set once by the interview and
// read when the request file is written.
struct RequestAnswers {
  std::string handle;
  std::string board_name;
  std::string board_numbers;
  std::string board_sysops;
  std::string art_type;
  std::array<std::string, 10> comment_lines;
};

// Why the request file could not be written: the text the requester is
// shown, where the program stopped, and the call that failed.
struct RequestFileFailure {
  std::string text;        // e.g. "Disk full"
  std::string stopped_at;  // e.g. " while writing vexLart.req"
  console::FileError error;
};

// The 20 lines of the request file, each ending CR LF, from the answers.
std::string request_file_text(const RequestAnswers& answers);

// Writes "vexLart.req" in the current directory, replacing any file of that
// name, and puts it on the disk. Throws RequestFileFailure when the file
// cannot be created, written or closed.
void write_request_file(const RequestAnswers& answers);

// Whether any answer holds a character yet.
bool any_answer_given(const RequestAnswers& answers);

// The answers given so far, for a run that ends before its request file is
// written (a hang-up, the time up, a stop): written as
// write_request_file does, the lines not yet answered empty, when at least
// one answer holds a character; never waiting, and leaving the file alone
// while another run holds it. A failure gets one line in the sysop's log.
void keep_answers_given(const RequestAnswers& answers);

// The failure report at the cursor, and the short delay after it; the
// caller then drops the keys typed meanwhile and waits for one.
void show_request_file_failure(const RequestFileFailure& failure);
// The failure's line for the sysop's log.
std::string failure_log_line(const RequestFileFailure& failure);

// The text shown for a failure, by the call that failed (the open and the
// lock create the file) and the kind of refusal it met.
std::string failure_text(console::FileStep step, console::FileProblem problem);

}  // namespace reqgen
