// The chat stage on its own: the typing effect, the chat cursor kept apart
// from the screen cursor, the discarding of keys, and the message table.
#include "reqgen/chat_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/device.h"
#include "reqgen/interview.h"
#include "reqgen_test_support.h"

namespace reqgen_test {
namespace {

using console::VirtualDevice;

// Keeps the length of each recorded pause, in order, so one vector comparison checks how many
// pauses were made, how long each was and their sequence.
std::vector<long> counts(const VirtualDevice& dev) {
  std::vector<long> c;
  for (const auto& p : dev.pauses()) c.push_back(p.count);
  return c;
}

// From column 14, a and b each pause 795 and advance the chat column to 16. The question mark is
// drawn at 16 without a pause, so the screen cursor ends at 17, one ahead of the chat column.
TEST(TypeText, EachCharacterTakesOneTypingStepButAnUntypedLast) {
  VirtualDevice dev;
  console::Session session(dev);
  reqgen::ChatCursor chat{2, 14};
  console::move_cursor(2, 14);
  reqgen::type_text(chat, reqgen::Message{{{"ab", 7}, {"?", 13}}, true});
  EXPECT_EQ(counts(dev), (std::vector<long>{795, 795}));
  expect_row(session.screen(), 2, {{14, {{"ab", 7}, {"?", 13}}}});
  EXPECT_EQ(chat.chat_column, 16);  // the untyped last does not move it
  EXPECT_EQ(session.screen().cursor_column(), 17);
}

// The chat cursor takes over after the first character: l goes to row 2, column 75 while the chat
// column steps from 1 to 2, then m and e land on row 3 at columns 2 and 3, leaving both cursors at
// column 4.
TEST(TypeText, FirstCharacterLandsAtTheScreenCursorNotTheChatCursor) {
  VirtualDevice dev;
  console::Session session(dev);
  reqgen::ChatCursor chat{3, 1};
  console::move_cursor(2, 75);  // the end of the row above
  reqgen::type_text(chat, reqgen::Message{{{"lme", 7}}, false});
  EXPECT_EQ(session.screen().cell(2, 75).glyph, 'l');
  expect_row(session.screen(), 3, {{2, {{"me", 7}}}});
  EXPECT_EQ(chat.chat_column, 4);
  EXPECT_EQ(session.screen().cursor_row(), 3);
  EXPECT_EQ(session.screen().cursor_column(), 4);
}

// The drain looks for keys again after each pause, so d, which was not yet there at the start, is
// discarded too: four keys, four pauses of 100.
TEST(DrainKeys, EachDiscardedKeyCosts100Units) {
  VirtualDevice dev;
  dev.type_at(0, "abc");
  dev.type_at(150, "d");  // arrives during the drain's own pauses
  console::Session session(dev);
  reqgen::drain_keys();
  EXPECT_EQ(counts(dev), (std::vector<long>{100, 100, 100, 100}));
  EXPECT_FALSE(console::poll_key());
}

// Both keys arrive within the first 795 pause, so their two pauses of 100 fall between the first
// typing step and the second. The typed text is unaffected.
TEST(DrainKeys, KeysDuringTypingAreDiscardedAtTheNextStep) {
  VirtualDevice dev;
  dev.type_at(100, "xy");
  console::Session session(dev);
  reqgen::ChatCursor chat{2, 2};
  console::move_cursor(2, 2);
  reqgen::type_text(chat, reqgen::Message{{{"abc", 7}}, false});
  EXPECT_EQ(counts(dev), (std::vector<long>{795, 100, 100, 795, 795}));
  expect_row(session.screen(), 2, {{2, {{"abc", 7}}}});
}

// The label is 12 characters from column 2, so typing starts at column 14. Drawing the page sets
// the default-constructed chat cursor and the screen cursor to that same place, which the first
// character of a message depends on.
TEST(ChatPage, FirstPageSwitchesTheTitleModeToText) {
  VirtualDevice dev;
  console::Session session(dev);
  console::set_screen_mode(console::ScreenMode::Vga80x30);
  console::put_text("title");
  reqgen::ChatCursor chat;
  reqgen::draw_chat_page(chat, 1);
  const console::Screen& s = session.screen();
  EXPECT_EQ(s.mode(), console::ScreenMode::Text80x25);
  expect_row(s, 1, {});
  expect_row(s, 2, {{2, {{"Vellumcrast-", 15}}}});
  expect_row(s, 15, {{2, {{"Applicant-", 15}}}});
  EXPECT_EQ(s.cell(13, 80).glyph, 0xC4);
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.foreground(), 7);
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_column(), 14);
  EXPECT_EQ(chat.chat_row, 2);
  EXPECT_EQ(chat.chat_column, 14);
}

// Here the label ends at column 14 but typing starts at 17, leaving two columns between them; on
// the first page it follows the label directly.
TEST(ChatPage, SecondPageDividerStopsAtColumn79) {
  VirtualDevice dev;
  console::Session session(dev);
  reqgen::ChatCursor chat;
  reqgen::draw_chat_page(chat, 2);
  const console::Screen& s = session.screen();
  expect_row(s, 7, divider_row(79));
  expect_row(s, 2, {{3, {{"Vellumcrast-", 15}}}});
  expect_row(s, 9, {{3, {{"Applicant-", 15}}}});
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.cursor_column(), 17);
  EXPECT_EQ(chat.chat_column, 17);
}

// The message table: which blanks are ordinary spaces (0x20) and which the
// blank glyph 0xFF, and which messages end untyped. On screen both blanks
// are empty cells, so only the table shows them.
TEST(MessageTable, OrdinarySpacesAndUntypedLasts) {
  struct Expected {
    int spaces;       // ordinary spaces
    int blank_glyphs; // 0xFF
    bool untyped_last;
    std::size_t length;
  };
  // One row per message, in table order. A message added without a row still compiles, but its row
  // is all zeros and the length check fails for any text that is not empty.
  const Expected expected[reqgen::kMessages] = {
      {0, 13, true, 61}, {1, 8, false, 51}, {0, 4, true, 19},  {0, 5, false, 29}, {0, 7, false, 44},
      {0, 7, false, 38}, {0, 3, false, 14}, {0, 5, false, 20}, {0, 4, false, 23}, {0, 3, false, 17},
      {0, 10, false, 58}, {2, 12, false, 73}, {7, 7, true, 70}, {6, 1, false, 39}, {8, 0, false, 44},
  };
  // The colour runs are joined first, so the counts and the length cover the whole message,
  // including an untyped last character.
  for (int m = 0; m < reqgen::kMessages; ++m) {
    std::string text;
    for (const auto& run : reqgen::messages[static_cast<std::size_t>(m)].runs) text += run.text;
    const Expected& x = expected[m];
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), x.spaces) << "message " << m + 1;
    // The character literal matters: where char is signed, a stored 0xFF byte is negative and
    // would never equal the integer 0xFF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\xFF'), x.blank_glyphs) << "message " << m + 1;
    EXPECT_EQ(reqgen::messages[static_cast<std::size_t>(m)].untyped_last, x.untyped_last) << "message " << m + 1;
    EXPECT_EQ(text.size(), x.length) << "message " << m + 1;
  }
  // The ordinary spaces where they stand.
  auto whole = [](int m) {
    // Takes the message number counted from 1, as the failure texts do, and joins the runs so that
    // a phrase is found even across a colour change.
    std::string text;
    for (const auto& run : reqgen::messages[static_cast<std::size_t>(m - 1)].runs) text += run.text;
    return text;
  };
  EXPECT_NE(whole(2).find("ll let"), std::string::npos);
  EXPECT_NE(whole(12).find("affils or\xFFwriting you"), std::string::npos);
  // These three phrases hold 1, 2 and 4 ordinary spaces, which accounts for all 7 in the table's
  // row for message 13.
  EXPECT_NE(whole(13).find("included and"), std::string::npos);
  EXPECT_NE(whole(13).find("else you want"), std::string::npos);
  EXPECT_NE(whole(13).find("tell us or I lef"), std::string::npos);
  EXPECT_NE(whole(14).find("out or whatever"), std::string::npos);
  // The phrase is 19 characters long, so starting at offset 20 it ends exactly at the message's
  // length of 39. Its 4 spaces and the 2 in the phrase above make up the 6 in the table.
  EXPECT_EQ(whole(14).find(" you have 10 lines."), 20u);
}

}  // namespace
}  // namespace reqgen_test
