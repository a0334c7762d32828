// The form reveal and the labelled field entry.
#include "appgen/forms.h"

namespace appgen {
namespace {

// How long each of a reveal's five frames stands.
constexpr long kRevealFrameMs = 105;

}  // namespace

void reveal_form(std::string_view header, console::Colour header_colour,
                 const std::array<console::Colour, 5>& frame_colours, std::span<const LabelRow> label_block,
                 const std::optional<Prompt>& prompt) {
  for (const console::Colour frame_colour : frame_colours) {
    console::clear_screen();
    console::set_foreground(header_colour);
    console::put_text(header);
    console::set_foreground(frame_colour);
    // Each label is placed, not led to by a line break, so that a label on
    // the last row never scrolls the screen.
    for (const LabelRow& label : label_block) {
      console::move_cursor(label.row, 1);
      console::put_text(label.text);
    }
    if (prompt) {
      console::set_foreground(prompt->colour);
      console::move_cursor(prompt->row, 1);
      console::put_text(prompt->text);
    }
    console::pause_ms(kRevealFrameMs);
  }
}

std::string labelled_entry(ApplicationFile& file, std::string_view label, int row, int column) {
  console::move_cursor(row, column);
  std::string answer = console::read_line(kAnswerLimit);
  file.append("\n");
  file.append(kEntryLead);
  file.append(label);
  file.append(kEntrySeparator);
  file.append(answer);
  file.commit();
  return answer;
}

}  // namespace appgen
