// The chat stage: page layouts, typing effect, discarding of keys.
#include "reqgen/chat_stage.h"

#include <string>

#include "reqgen/pacing.h"

namespace reqgen {
namespace {

namespace colour = console::colour;

// One page layout. Page 2's divider stops at column 79.
struct PageLayout {
  int divider_row;
  int divider_length;
  int label_column;      // both labels
  int requester_row;
  int start_column;      // of the chat cursor, on row 2
};

constexpr PageLayout kPages[] = {
    {13, 80, 2, 15, 14},
    {7, 79, 3, 9, 17},
};

constexpr int kPersonaRow = 2;
constexpr int kHeaderColumn = 30;
// The header's third character is an ordinary space, overwritten by a
// light blue x.
constexpr std::string_view kHeader = "VE L Split Screen Chat!";
constexpr int kHeaderXColumn = 32;
constexpr std::string_view kPersonaLabel = "Vellumcrast-";
constexpr std::string_view kRequesterLabel = "Applicant-";

void put_divider(int length) { console::put_text(std::string(static_cast<std::size_t>(length), '\xC4')); }

void put_header(int row) {
  console::move_cursor(row, kHeaderColumn);
  console::set_foreground(colour::white);
  console::put_text(kHeader);
  console::set_foreground(colour::light_blue);
  console::move_cursor(row, kHeaderXColumn);
  console::put_text("x");
}

}  // namespace

// Nothing waits while a page is drawn, so no frame ever shows it half done:
// the order of the steps is immaterial, only the finished page is seen.
void draw_chat_page(ChatCursor& chat, int page) {
  const PageLayout& layout = kPages[page == 1 ? 0 : 1];
  // Page 1 comes straight after the title screen and leaves its 80 x 30
  // mode; for page 2 the text mode is in force already and the call
  // changes nothing.
  console::set_screen_mode(console::ScreenMode::Text80x25);
  console::clear_screen();
  console::set_cursor_visible(false);
  console::set_foreground(colour::dark_grey);
  console::move_cursor(layout.divider_row, 1);
  put_divider(layout.divider_length);
  put_header(layout.divider_row);
  console::set_foreground(colour::white);
  console::move_cursor(kPersonaRow, layout.label_column);
  console::put_text(kPersonaLabel);
  console::move_cursor(layout.requester_row, layout.label_column);
  console::put_text(kRequesterLabel);
  chat.chat_row = kPersonaRow;
  chat.chat_column = layout.start_column;
  console::move_cursor(chat.chat_row, chat.chat_column);
  console::set_foreground(colour::grey);
}

void typing_step(ChatCursor& chat) {
  console::spin_pause(kTypingStepPause);
  drain_keys();
  ++chat.chat_column;
  console::move_cursor(chat.chat_row, chat.chat_column);
}

void drain_keys() {
  while (console::poll_key()) console::spin_pause(kDrainPause);
}

void type_text(ChatCursor& chat, const Message& message) {
  for (std::size_t r = 0; r < message.runs.size(); ++r) {
    const ColourRun& run = message.runs[r];
    console::set_foreground(run.colour);
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      console::put_text(run.text.substr(i, 1));
      const bool last = r + 1 == message.runs.size() && i + 1 == run.text.size();
      if (!(last && message.untyped_last)) typing_step(chat);
    }
  }
}

}  // namespace reqgen
