// The answer line editor, case by case: what it returns, what the row shows
// and where the cursor is left.
#include "reqgen/answer_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "reqgen/interview.h"
#include "reqgen_test_support.h"

namespace reqgen_test {
namespace {

struct EditorCase {
  const char* name;
  std::string keys;  // terminal bytes, typed as one chunk
  int row, column_offset, limit;
  bool required;
  std::string text;   // the answer returned
  std::string shown;  // the row from column column_offset + 1 on
  int cursor_column;  // where the cursor is left
};

const std::string k44 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQR";

const EditorCase kCases[] = {
    {"typing", "abc\r", 15, 13, 45, true, "abc", "abc", 17},
    {"backspace_on_empty_line", "\x7f\x7f" "ab\r", 16, 3, 45, true, "ab", "ab", 6},
    {"backspace_after_one_character", "a\x7f\r", 9, 18, 57, false, "", "", 19},
    {"backspace_mid_line", "abc\x7f" "d\r", 16, 3, 45, true, "abd", "abd", 7},
    {"enter_on_empty_required_line_is_ignored", "\rx\r", 15, 13, 45, true, "x", "x", 15},
    {"enter_on_empty_comment_line", "\r", 10, 2, 75, false, "", "", 3},
    {"limit_holds_limit_minus_one", "abcdefg\r", 19, 3, 5, true, "abcd", "abcd", 8},
    {"backspace_on_a_full_line", "abcdX\x7f\r", 19, 3, 5, true, "abc", "abc", 7},
    {"forty_fourth_character_of_a_handle", k44 + "+-\r", 15, 13, 45, true, k44, k44, 58},
    {"control_bytes_are_stored", "a\tb\x01\r", 10, 2, 75, false, "a\tb\x01", "a\tb\x01", 7},
    {"utf8_is_stored_as_cp437", "\xC3\xA9t\xC3\xA9\r", 16, 3, 45, true, "\x82t\x82", "\x82t\x82", 7},
    // A key without a character writes an empty cell and moves on, so the
    // position runs one ahead of the text.
    {"cursor_key_leaves_an_empty_cell", "ab\x1b[Ac\r", 17, 3, 65, true, "abc", "ab c", 8},
    {"backspace_then_empties_the_c_only", "ab\x1b[Ac\x7f\r", 17, 3, 65, true, "abc", "ab", 7},
    {"second_backspace_cuts_the_text", "ab\x1b[Ac\x7f\x7f\r", 17, 3, 65, true, "ab", "ab", 6},
    {"function_key_on_empty_required_line", "\x1bOP\rz\r", 18, 3, 60, true, "z", " z", 6},
    {"key_without_character_at_the_limit_is_dropped", "abcd\x1b[B\r", 19, 3, 5, true, "abcd", "abcd", 8},
    // SO and SI are keys without a character too: stored, they would switch
    // the character set of a terminal that shows the file.
    {"shift_out_and_in_leave_empty_cells", "ab\x0e" "c\x0f\r", 17, 3, 65, true, "abc", "ab c", 9},
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

class AnswerEditor : public ::testing::TestWithParam<EditorCase> {};

TEST_P(AnswerEditor, Case) {
  const EditorCase& c = GetParam();
  console::VirtualDevice dev;
  dev.type(c.keys);
  console::Session session(dev);
  console::set_foreground(7);
  const std::string text = reqgen::edit_answer(c.row, c.column_offset, c.limit, c.required);
  EXPECT_EQ(text, c.text);
  const console::Screen& s = session.screen();
  std::string shown = c.shown;
  shown.resize(static_cast<std::size_t>(c.limit), ' ');
  EXPECT_EQ(row_text(s, c.row, c.column_offset + 1, c.column_offset + c.limit), shown);
  EXPECT_EQ(row_text(s, c.row, 1, c.column_offset), std::string(static_cast<std::size_t>(c.column_offset), ' '));
  for (std::size_t i = 0; i < c.shown.size(); ++i)
    if (c.shown[i] != ' ') {
      EXPECT_EQ(s.cell(c.row, c.column_offset + 1 + static_cast<int>(i)).fg, 7);
    }
  EXPECT_EQ(s.cursor_row(), c.row);
  EXPECT_EQ(s.cursor_column(), c.cursor_column);
  EXPECT_TRUE(s.cursor_visible());
}

std::string case_name(const ::testing::TestParamInfo<EditorCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Keys, AnswerEditor, ::testing::ValuesIn(kCases), case_name);

// The interview's fifteen calls: rows, columns and limits.
TEST(AnswerEntries, FifteenCallsInTheirOrder) {
  struct Expected {
    int row, first_column, last_column;
    bool required;
  };
  const Expected expected[] = {
      {15, 14, 57, true}, {16, 4, 47, true}, {17, 4, 67, true}, {18, 4, 62, true}, {19, 4, 32, true},
      {9, 19, 74, false}, {10, 3, 76, false}, {11, 3, 76, false}, {12, 3, 76, false}, {13, 3, 76, false},
      {14, 3, 76, false}, {15, 3, 76, false}, {16, 3, 76, false}, {17, 3, 76, false}, {18, 3, 76, false},
  };
  const auto& entries = reqgen::answer_entries;
  std::vector<reqgen::AnswerEntry> calls = {entries.handle, entries.board_name, entries.board_numbers,
                                            entries.board_sysops, entries.art_type};
  calls.insert(calls.end(), entries.comment_lines.begin(), entries.comment_lines.end());
  ASSERT_EQ(calls.size(), std::size(expected));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const reqgen::AnswerEntry& e = calls[i];
    const Expected& x = expected[i];
    EXPECT_EQ(e.row, x.row) << "call " << i + 1;
    EXPECT_EQ(e.column_offset + 1, x.first_column) << "call " << i + 1;
    EXPECT_EQ(e.column_offset + e.limit - 1, x.last_column) << "call " << i + 1;
    EXPECT_EQ(e.required, x.required) << "call " << i + 1;
  }
}

}  // namespace
}  // namespace reqgen_test
