// The interview script and its message table.
#include "reqgen/interview.h"

#include "reqgen/answer_editor.h"

namespace reqgen {

RequestAnswers request_answers;

// The message table. Every blank inside a run is the blank glyph 0xFF
// except the ordinary spaces that the persona's text has always had: after
// "i'll"; after "affils" and "writing"; after "included", "else", "you",
// "tell", "us", "or" and "I" in message 13; after "out" and "or" and the
// four of " you have 10 lines" in message 14; all of the farewell's.
// Colours: 7 grey, 13 light magenta, 5 magenta, 8 dark grey, 15 white.
const std::array<Message, kMessages> messages = {{
    // 1: page 1, row 2, columns 14-74; the final comma is untyped.
    {{{"Hey\xFFMan", 7}, {",", 13}, {"\xFFHow\xFF" "are\xFFyou", 7}, {"?", 13},
      {"\xFFI\xFFjust\xFFhave\xFFto\xFF" "ask\xFFyou\xFF" "a\xFF" "few\xFFquestions", 7}, {",", 13}},
     true},
    // 2: row 3, columns 2-52.
    {{{"and\xFFi", 7}, {"'", 13}, {"ll let\xFFya\xFFrun", 7}, {".", 13}, {"\xFF" "First\xFFoff", 7}, {",", 13},
      {"\xFFwhat", 7}, {"'", 13}, {"s\xFFyour\xFFhandle", 7}, {"?", 13}},
     false},
    // 3: row 3, columns 54-72; the final blank is untyped.
    {{{"Ok,\xFFumm...\xFFoh", 7}, {",", 13}, {"\xFFok", 7}, {",", 13}, {"\xFF", 7}}, true},
    // 4: row 4, columns 2-30.
    {{{"What", 7}, {"'", 13}, {"s\xFFthe\xFFname\xFFof\xFFthe\xFF" "board", 7}, {"?", 13}}, false},
    // 5: its blank lands behind the board name; row 4, columns 32-74.
    {{{"\xFFOk", 7}, {",", 13}, {"\xFF" "cool", 7}, {"...\xFF", 13}, {"What\xFF" "are\xFFthe\xFF" "board", 7},
      {"'", 13}, {"s\xFFnumber", 7}, {"(", 5}, {"s", 7}, {")", 5}, {"?", 13}},
     false},
    // 6: row 5, columns 2-39.
    {{{"Ok", 7}, {",", 13}, {"\xFFWho\xFF" "are\xFFthe\xFFSysOp", 7}, {"'", 13}, {"s\xFFof\xFFthe\xFFsystem", 7},
      {"?", 13}},
     false},
    // 7: its blank lands behind the sysops; row 5, columns 41-53.
    {{{"\xFFOk", 7}, {",\xFF", 13}, {"What\xFFkind", 7}}, false},
    // 8: row 5, columns 54-73.
    {{{"\xFFof\xFFwork\xFF" "do\xFFyou\xFFneed", 7}}, false},
    // 9: its blank lands in row 5, column 74; row 6, columns 2-23.
    {{{"\xFF" "done", 7}, {"\xFF(", 5}, {"VGA", 7}, {",\xFF", 13}, {"ANSI", 7}, {",\xFF", 13}, {"LIT", 7},
      {")", 5}, {"?", 13}},
     false},
    // 10: its blank lands behind the kind of art; row 6, columns 25-40.
    {{{"\xFFOk", 7}, {",\xFF", 13}, {"next\xFFpage", 7}, {".", 13}, {".", 5}, {".", 8}}, false},
    // 11: page 2, row 2, columns 17-74.
    {{{"Ok", 7}, {",", 13}, {"\xFF" "Almost\xFF" "finished", 7}, {".", 13}, {".", 5}, {".", 8},
      {"\xFF:", 15}, {">", 13}, {",", 5}, {"\xFFOk", 7}, {",", 13},
      {"\xFF" "for\xFFthis\xFFlast\xFFpart\xFFjust\xFFtel", 7}},
     false},
    // 12: its "l" ends "tell" in row 2, column 75; row 3, columns 3-74.
    {{{"lme\xFFwhat\xFFyou\xFFwant\xFFthe\xFF" "artwork\xFFto\xFFlook\xFFlike", 7}, {",", 13},
      {"\xFF" "and\xFF" "any\xFF" "affils or\xFFwriting you", 7}},
     false},
    // 13: its blank lands in row 3, column 75; row 4, columns 3-71; the
    // final "f" is untyped.
    {{{"\xFFwould\xFFlike\xFFincluded and", 7}, {"/", 13},
      {"or\xFF" "anything\xFF" "else you want\xFFto\xFFtell us or I lef", 7}},
     true},
    // 14: its "t" ends "left" in row 4, column 72; row 5, columns 2-39.
    {{{"t\xFFout or whatever", 7}, {".", 13}, {".", 5}, {".", 8}, {" you have 10 lines", 7}, {".", 13}}, false},
    // 15: its blank lands behind comment line 10; row 6, columns 3-45.
    {{{" Thanks for filling out my app", 7}, {".", 13}, {" Later man", 7}, {".", 13}, {".", 5}, {".", 8}},
     false},
}};

namespace {

void type_message(int number) { type_text(messages[static_cast<std::size_t>(number - 1)]); }

void move_to_chat_cursor() { console::move_cursor(chat_row, chat_column); }

// The chat cursor to the start of the next row; the screen cursor stays.
void next_chat_row(int column) {
  ++chat_row;
  chat_column = column;
}

void run_first_page() {
  RequestAnswers& a = request_answers;
  draw_chat_page(1);
  type_message(1);
  console::spin_pause(495);
  next_chat_row(2);
  move_to_chat_cursor();
  type_message(2);
  console::set_foreground(7);
  drain_keys();
  a.handle = take_answer(1);

  console::set_cursor_visible(false);
  console::spin_pause(495);
  ++chat_column;  // one empty cell after the handle question
  move_to_chat_cursor();
  type_message(3);
  console::spin_pause(495);
  next_chat_row(2);
  move_to_chat_cursor();
  type_message(4);
  console::set_foreground(7);
  drain_keys();
  a.board_name = take_answer(2);

  console::set_cursor_visible(false);
  type_message(5);
  console::set_foreground(7);
  console::set_cursor_visible(true);
  drain_keys();
  a.board_numbers = take_answer(3);

  console::set_cursor_visible(false);
  console::spin_pause(995);
  next_chat_row(2);
  move_to_chat_cursor();
  type_message(6);
  console::set_foreground(7);
  drain_keys();
  console::set_cursor_visible(true);
  a.board_sysops = take_answer(4);

  console::set_cursor_visible(false);
  type_message(7);
  drain_keys();
  type_message(8);
  // Message 9's blank lands at the end of row 5, its text starts in row 6.
  next_chat_row(1);
  type_message(9);
  console::set_foreground(7);
  drain_keys();
  a.art_type = take_answer(5);

  // "Ok, next page..." is typed with the cursor still visible, and it stays
  // behind the last dot through the pause.
  type_message(10);
  console::set_foreground(7);
  drain_keys();
  console::spin_pause(6000);
}

void run_second_page() {
  RequestAnswers& a = request_answers;
  draw_chat_page(2);
  type_message(11);
  next_chat_row(2);  // message 12's "l" ends "tell" on row 2
  type_message(12);
  next_chat_row(2);
  type_message(13);
  console::spin_pause(495);
  ++chat_column;
  move_to_chat_cursor();
  next_chat_row(1);  // message 14's "t" ends "left" on row 4
  type_message(14);
  console::set_foreground(7);
  console::spin_pause(495);
  ++chat_column;
  move_to_chat_cursor();
  next_chat_row(2);

  console::set_cursor_visible(true);
  drain_keys();
  for (std::size_t line = 0; line < a.comment_lines.size(); ++line) {
    a.comment_lines[line] = take_answer(6 + static_cast<int>(line));
    if (line + 1 < a.comment_lines.size()) drain_keys();
  }

  console::set_cursor_visible(false);
  type_message(15);
  console::set_foreground(7);
  drain_keys();
  console::spin_pause(5000);
  console::clear_screen();
  console::spin_pause(1300);
  console::clear_screen();
}

}  // namespace

void run_interview() {
  run_first_page();
  run_second_page();
}

}  // namespace reqgen
