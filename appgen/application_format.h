// The application file's format, as appgen writes it and the launcher reads
// it: the working name, the lines that carry answers, the handle's label
// and each position's title line and code. CP437 text with CR LF line ends.
#pragma once

#include <array>
#include <string_view>

namespace appgen {

// The name the application has while it is written.
inline constexpr const char* kWorkingName = "VEXL.APP";

// An entry line: the lead "  »  ", the label, the separator, the answer.
inline constexpr std::string_view kEntryLead = "  \xAF  ";
inline constexpr std::string_view kEntrySeparator = ":  ";

// The handle's label in the application file (its entry line is
// kEntryLead, this, kEntrySeparator and the handle).
inline constexpr std::string_view kHandleFileLabel = "   Present Handle";

// A personal statement line: this lead, then the line as typed.
inline constexpr std::string_view kStatementLead = "\xAF ";

// A position: the three-letter code the final name carries, and the title
// line the application holds for it.
struct PositionFormat {
  std::string_view code;
  std::string_view title_line;
};

// The ten positions in menu order.
inline constexpr std::array<PositionFormat, 10> kPositionFormats = {{
    {"ans", "-=\xF0 Applying as an ANSi artist \xF0=-"},
    {"vga", "-=\xF0 Applying as a VGA artist \xF0=-"},
    {"rip", "-=\xF0 Applying as a RiP artist \xF0=-"},
    {"asc", "-=\xF0 Applying as a ASCii artist \xF0=-"},
    {"lit", "-=\xF0 Applying as a Lit writer \xF0=-"},
    {"pro", "-=\xF0 Applying as a Programmer \xF0=-"},
    {"mus", "-=\xF0 Applying as a Musician \xF0=-"},
    {"cou", "-=\xF0 Applying as a courier \xF0=-"},
    {"dis", "-=\xF0 Applying as a Distro Site \xF0=-"},
    {"pos", "-=\xF0 Applying for a Position \xF0=-"},
}};

}  // namespace appgen
