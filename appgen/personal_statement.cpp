// The personal statement screen and its five lines.
#include "appgen/personal_statement.h"

#include <string>
#include <string_view>

#include "appgen/application_file.h"
#include "appgen/forms.h"
#include "console/console.h"

namespace appgen {
namespace {

namespace colour = console::colour;

// For the screen only: text for the file uses a bare "\n", since append() puts the CR in itself
// and would store this as CR CR LF.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNote[] = {
    "  Take this opportunity to write us a short note of why you should be",
    "  in VExL.  You've got five lines, and there's no turning back.  Good luck.",
};
constexpr int kLines = 5;
// Follows from what is printed above the bars: heading on row 1, note on 3 and 4, rule on 6, and
// each bar's leading line end puts the first on row 8. A longer note must move this too.
constexpr int kFirstBarRow = 8;
// The bar's "  [" fills columns 1 to 3.
constexpr int kFirstShadeColumn = 4;
constexpr std::size_t kShadeWidth = 74;
constexpr std::size_t kRuleWidth = 79;

}  // namespace

void take_personal_statement(ApplicationFile& file) {
  file.append("\n\nPERSONAL STATEMENT:");
  file.end_line();

  console::clear_screen();
  console::set_foreground(colour::red);
  console::put_text("PERSONAL STATEMENT:");
  console::put_text(kLineEnd);
  console::put_text(kLineEnd);

  console::set_foreground(colour::blue);
  for (std::string_view line : kNote) {
    console::put_text(line);
    console::put_text(kLineEnd);
  }
  console::put_text(kLineEnd);

  console::set_foreground(colour::red);
  console::put_text(std::string(kRuleWidth, '-'));
  console::put_text(kLineEnd);

  // The bracket takes its red from the rule on the first pass, and from the end of the previous
  // pass after that.
  for (int bar = 0; bar < kLines; ++bar) {
    console::set_background(colour::black);
    console::put_text(kLineEnd);
    console::put_text("  [");
    console::set_foreground(colour::white);
    console::set_background(colour::blue);
    console::put_text(std::string(kShadeWidth, '\xB0'));
    console::set_background(colour::black);
    console::set_foreground(colour::red);
    console::put_text("]");
  }

  for (int line = 0; line < kLines; ++line) {
    console::set_background(colour::blue);
    console::set_foreground(colour::white);
    console::move_cursor(kFirstBarRow + line, kFirstShadeColumn);
    const std::string text = console::read_line(kAnswerLimit);
    file.append("\n");
    file.append(kStatementLead);
    file.append(text);
    // Throws CannotSave if this line did not reach the disk, so the next is never asked for.
    file.commit();
  }
}

}  // namespace appgen
