// The interview script and its message table.
#include "reqgen/interview.h"

#include "reqgen/pacing.h"

namespace reqgen {

// The message table. Every blank inside a run is the blank glyph 0xFF
// except the ordinary spaces that the persona's text has always had: after
// "i'll"; after "affils" and "writing"; after "included", "else", "you",
// "tell", "us", "or" and "I" in message 13; after "out" and "or" and the
// four of " you have 10 lines" in message 14; all of the farewell's.
// Colours: grey text, light magenta punctuation, magenta and dark grey for
// the fading dots and brackets, white for the ":" of the smiley.
namespace {
using namespace console::colour;
}  // namespace

const std::array<Message, kMessages> messages = {{
    // 1: page 1, row 2, columns 14-74; the final comma is untyped.
    {{{"Hey\xFFMan", grey}, {",", light_magenta}, {"\xFFHow\xFF" "are\xFFyou", grey}, {"?", light_magenta},
      {"\xFFI\xFFjust\xFFhave\xFFto\xFF" "ask\xFFyou\xFF" "a\xFF" "few\xFFquestions", grey}, {",", light_magenta}},
     true},
    // 2: row 3, columns 2-52.
    {{{"and\xFFi", grey}, {"'", light_magenta}, {"ll let\xFFya\xFFrun", grey}, {".", light_magenta}, {"\xFF" "First\xFFoff", grey}, {",", light_magenta},
      {"\xFFwhat", grey}, {"'", light_magenta}, {"s\xFFyour\xFFhandle", grey}, {"?", light_magenta}},
     false},
    // 3: row 3, columns 54-72; the final blank is untyped.
    {{{"Ok,\xFFumm...\xFFoh", grey}, {",", light_magenta}, {"\xFFok", grey}, {",", light_magenta}, {"\xFF", grey}}, true},
    // 4: row 4, columns 2-30.
    {{{"What", grey}, {"'", light_magenta}, {"s\xFFthe\xFFname\xFFof\xFFthe\xFF" "board", grey}, {"?", light_magenta}}, false},
    // 5: its blank lands behind the board name; row 4, columns 32-74.
    {{{"\xFFOk", grey}, {",", light_magenta}, {"\xFF" "cool", grey}, {"...\xFF", light_magenta}, {"What\xFF" "are\xFFthe\xFF" "board", grey},
      {"'", light_magenta}, {"s\xFFnumber", grey}, {"(", magenta}, {"s", grey}, {")", magenta}, {"?", light_magenta}},
     false},
    // 6: row 5, columns 2-39.
    {{{"Ok", grey}, {",", light_magenta}, {"\xFFWho\xFF" "are\xFFthe\xFFSysOp", grey}, {"'", light_magenta}, {"s\xFFof\xFFthe\xFFsystem", grey},
      {"?", light_magenta}},
     false},
    // 7: its blank lands behind the sysops; row 5, columns 41-53.
    {{{"\xFFOk", grey}, {",\xFF", light_magenta}, {"What\xFFkind", grey}}, false},
    // 8: row 5, columns 54-73.
    {{{"\xFFof\xFFwork\xFF" "do\xFFyou\xFFneed", grey}}, false},
    // 9: its blank lands in row 5, column 74; row 6, columns 2-23.
    {{{"\xFF" "done", grey}, {"\xFF(", magenta}, {"VGA", grey}, {",\xFF", light_magenta}, {"ANSI", grey}, {",\xFF", light_magenta}, {"LIT", grey},
      {")", magenta}, {"?", light_magenta}},
     false},
    // 10: its blank lands behind the kind of art; row 6, columns 25-40.
    {{{"\xFFOk", grey}, {",\xFF", light_magenta}, {"next\xFFpage", grey}, {".", light_magenta}, {".", magenta}, {".", dark_grey}}, false},
    // 11: page 2, row 2, columns 17-74.
    {{{"Ok", grey}, {",", light_magenta}, {"\xFF" "Almost\xFF" "finished", grey}, {".", light_magenta}, {".", magenta}, {".", dark_grey},
      {"\xFF:", white}, {">", light_magenta}, {",", magenta}, {"\xFFOk", grey}, {",", light_magenta},
      {"\xFF" "for\xFFthis\xFFlast\xFFpart\xFFjust\xFFtel", grey}},
     false},
    // 12: its "l" ends "tell" in row 2, column 75; row 3, columns 3-74.
    {{{"lme\xFFwhat\xFFyou\xFFwant\xFFthe\xFF" "artwork\xFFto\xFFlook\xFFlike", grey}, {",", light_magenta},
      {"\xFF" "and\xFF" "any\xFF" "affils or\xFFwriting you", grey}},
     false},
    // 13: its blank lands in row 3, column 75; row 4, columns 3-71; the
    // final "f" is untyped.
    {{{"\xFFwould\xFFlike\xFFincluded and", grey}, {"/", light_magenta},
      {"or\xFF" "anything\xFF" "else you want\xFFto\xFFtell us or I lef", grey}},
     true},
    // 14: its "t" ends "left" in row 4, column 72; row 5, columns 2-39.
    {{{"t\xFFout or whatever", grey}, {".", light_magenta}, {".", magenta}, {".", dark_grey}, {" you have 10 lines", grey}, {".", light_magenta}}, false},
    // 15: its blank lands behind comment line 10; row 6, columns 3-45.
    {{{" Thanks for filling out my app", grey}, {".", light_magenta}, {" Later man", grey}, {".", light_magenta}, {".", magenta}, {".", dark_grey}},
     false},
}};

namespace {

// The script over the chat cursor and the answers it fills.
class Script {
 public:
  Script(ChatCursor& chat, RequestAnswers& answers) : chat_(chat), answers_(answers) {}
  void run_first_page();
  void run_second_page();

 private:
  void type_message(int number) { type_text(chat_, messages[static_cast<std::size_t>(number - 1)]); }
  void move_to_chat_cursor() { console::move_cursor(chat_.chat_row, chat_.chat_column); }
  // The chat cursor one column on, past an empty cell.
  void skip_chat_column() { ++chat_.chat_column; }
  // The chat cursor to the start of the next row; the screen cursor stays.
  void next_chat_row(int column) {
    ++chat_.chat_row;
    chat_.chat_column = column;
  }

  ChatCursor& chat_;
  RequestAnswers& answers_;
};

void Script::run_first_page() {
  draw_chat_page(chat_, 1);
  type_message(1);
  console::spin_pause(kBetweenMessagesPause);
  next_chat_row(2);
  move_to_chat_cursor();
  type_message(2);
  console::set_foreground(console::colour::grey);
  drain_keys();
  answers_.handle = take_answer(answer_entries.handle);

  console::set_cursor_visible(false);
  console::spin_pause(kBetweenMessagesPause);
  skip_chat_column();  // one empty cell after the handle question
  move_to_chat_cursor();
  type_message(3);
  console::spin_pause(kBetweenMessagesPause);
  next_chat_row(2);
  move_to_chat_cursor();
  type_message(4);
  console::set_foreground(console::colour::grey);
  drain_keys();
  answers_.board_name = take_answer(answer_entries.board_name);

  console::set_cursor_visible(false);
  type_message(5);
  console::set_foreground(console::colour::grey);
  console::set_cursor_visible(true);
  drain_keys();
  answers_.board_numbers = take_answer(answer_entries.board_numbers);

  console::set_cursor_visible(false);
  console::spin_pause(kAfterBoardNumbersPause);
  next_chat_row(2);
  move_to_chat_cursor();
  type_message(6);
  console::set_foreground(console::colour::grey);
  drain_keys();
  console::set_cursor_visible(true);
  answers_.board_sysops = take_answer(answer_entries.board_sysops);

  console::set_cursor_visible(false);
  type_message(7);
  drain_keys();
  type_message(8);
  // Message 9's blank lands at the end of row 5, its text starts in row 6.
  next_chat_row(1);
  type_message(9);
  console::set_foreground(console::colour::grey);
  drain_keys();
  answers_.art_type = take_answer(answer_entries.art_type);

  // "Ok, next page..." is typed with the cursor still visible, and it stays
  // behind the last dot through the pause.
  type_message(10);
  console::set_foreground(console::colour::grey);
  drain_keys();
  console::spin_pause(kNextPagePause);
}

void Script::run_second_page() {
  draw_chat_page(chat_, 2);
  type_message(11);
  next_chat_row(2);  // message 12's "l" ends "tell" on row 2
  type_message(12);
  next_chat_row(2);
  type_message(13);
  console::spin_pause(kBetweenMessagesPause);
  skip_chat_column();
  move_to_chat_cursor();
  next_chat_row(1);  // message 14's "t" ends "left" on row 4
  type_message(14);
  console::set_foreground(console::colour::grey);
  console::spin_pause(kBetweenMessagesPause);
  skip_chat_column();
  move_to_chat_cursor();
  next_chat_row(2);

  console::set_cursor_visible(true);
  drain_keys();
  for (std::size_t line = 0; line < answers_.comment_lines.size(); ++line) {
    answers_.comment_lines[line] = take_answer(answer_entries.comment_lines[line]);
    if (line + 1 < answers_.comment_lines.size()) drain_keys();
  }

  console::set_cursor_visible(false);
  type_message(15);
  console::set_foreground(console::colour::grey);
  drain_keys();
  console::spin_pause(kFarewellPause);
  console::clear_screen();
  console::spin_pause(kEmptyScreenPause);
  console::clear_screen();
}

}  // namespace

void run_interview(ChatCursor& chat, RequestAnswers& answers) {
  Script script(chat, answers);
  script.run_first_page();
  script.run_second_page();
}

}  // namespace reqgen
