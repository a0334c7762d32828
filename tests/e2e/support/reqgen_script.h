// A whole request typed into reqgen on a pty, stage by stage as its
// editors come; shared by the terminal and BBS door tests.
#pragma once

#include <string_view>

#include "pty_harness.h"

namespace e2e {

// The board's name as a UTF-8 terminal types it, and as a CP437 terminal
// does: "Grüne Höhle" both times.
inline constexpr std::string_view kBoardNameUtf8 = "Gr\u00FCne H\u00F6hle";
inline constexpr std::string_view kBoardNameCp437 = "Gr\x81ne H\x94hle";

// Whether the answer editor shows its cursor at the answer's first column
// within the time: keys typed before that are discarded by the persona's
// typing.
bool editor_at(PtyProcess& p, int row, int column, int timeout_ms = 10000);
// The title until the marquee runs, then a key.
void pass_title(PtyProcess& p, int timeout_ms = 10000);
// The five answers of page 1, each once its editor is ready; first an Enter
// on the empty handle, which does nothing (gtest assertions inside).
void answer_first_page(PtyProcess& p, std::string_view board_name = kBoardNameUtf8, int timeout_ms = 10000);
// The ten comment lines, from the first editor on: "Blue and grey", then
// "The end" typed with a cursor key that leaves an empty cell, the rest
// empty.
void answer_comments(PtyProcess& p, int timeout_ms = 10000);

}  // namespace e2e
