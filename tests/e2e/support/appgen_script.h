// A whole RiP application typed into appgen on a pty, and the file it must
// leave; shared by the terminal, launcher and SSH tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pty_harness.h"

namespace e2e {

// The third statement line as a UTF-8 terminal types it, and as a CP437
// terminal does: "élève" both times.
inline constexpr std::string_view kAccentedUtf8 = "\xc3\xa9l\xc3\xa8ve";
inline constexpr std::string_view kAccentedCp437 = "\x82l\x8A" "ve";

// Whether the cursor stands at row, column within the time: the field
// there takes keys.
bool cursor_at(PtyProcess& p, int row, int column, int timeout_ms = 10000);

// The answers typed after the handle: the nineteen personal fields, the
// six of the RiP form, the five lines of the statement (the third
// `accented`, the others ASCII).
extern const std::vector<std::string> kPersonalAnswers;
extern const std::vector<std::string> kRipAnswers;
std::vector<std::string> statement_lines(std::string_view accented);

// Types a whole RiP application, from the intro key to the closing key,
// stage by stage as the screens come (gtest assertions inside). The handle
// is typed in the reads given, each a moment (longer than a lone Escape
// waits) after the last.
void type_application(PtyProcess& p, std::string_view accented = kAccentedUtf8, int timeout_ms = 10000,
                      const std::vector<std::string>& handle_reads = {"Ab c\r"});
// What that application leaves in Ab_c_rip.app (for the handle "Ab c").
std::string expected_application(const std::string& handle = "Ab c");

}  // namespace e2e
