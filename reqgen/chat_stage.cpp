// The chat stage: page layouts, typing effect, discarding of keys.
#include "reqgen/chat_stage.h"

#include <string>

namespace reqgen {

int chat_row = 0;
int chat_column = 0;

namespace {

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
  console::set_foreground(15);
  console::put_text(kHeader);
  console::set_foreground(9);
  console::move_cursor(row, kHeaderXColumn);
  console::put_text("x");
}

// Page 1 comes straight after the title screen, in its 80 x 30 mode.
void draw_first_page(const PageLayout& page) {
  console::clear_screen();
  console::set_screen_mode(console::ScreenMode::Text80x25);
  console::set_foreground(8);
  console::move_cursor(page.divider_row, 1);
  put_divider(page.divider_length);
  put_header(page.divider_row);
  console::set_foreground(15);
  console::move_cursor(kPersonaRow, page.label_column);
  console::set_cursor_visible(false);
  console::put_text(kPersonaLabel);
  console::move_cursor(page.requester_row, page.label_column);
  console::put_text(kRequesterLabel);
  console::move_cursor(kPersonaRow, page.start_column);
  chat_row = kPersonaRow;
  chat_column = page.start_column;
  console::set_foreground(7);
  console::set_cursor_visible(false);
}

void draw_second_page(const PageLayout& page) {
  console::clear_screen();
  console::set_cursor_visible(false);
  console::set_foreground(8);
  console::set_screen_mode(console::ScreenMode::Text80x25);  // in force already
  console::move_cursor(page.divider_row, 1);
  put_divider(page.divider_length);
  put_header(page.divider_row);
  console::move_cursor(kPersonaRow, page.label_column);
  console::set_foreground(15);
  console::put_text(kPersonaLabel);
  console::move_cursor(page.requester_row, page.label_column);
  console::put_text(kRequesterLabel);
  chat_row = kPersonaRow;
  chat_column = page.start_column;
  console::move_cursor(chat_row, chat_column);
  console::set_foreground(7);
}

}  // namespace

void draw_chat_page(int page) {
  if (page == 1) {
    draw_first_page(kPages[0]);
  } else {
    draw_second_page(kPages[1]);
  }
}

void typing_step() {
  console::spin_pause(795);
  drain_keys();
  ++chat_column;
  console::move_cursor(chat_row, chat_column);
}

void drain_keys() {
  while (console::poll_key()) console::spin_pause(100);
}

void type_text(const Message& message) {
  for (std::size_t r = 0; r < message.runs.size(); ++r) {
    const ColourRun& run = message.runs[r];
    console::set_foreground(run.colour);
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      console::put_text(run.text.substr(i, 1));
      const bool last = r + 1 == message.runs.size() && i + 1 == run.text.size();
      if (!(last && message.untyped_last)) typing_step();
    }
  }
}

}  // namespace reqgen
